#pragma once
// House ads: a full-screen panel advertising one of the publisher's applications (title, subtitle, icon,
// banner, a download button, a privacy page) whose close button appears after a five-second count-down.
// The panel is the first child of this object.
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Ui.h"

namespace tb {

class LumoAds : public Component {
public:
    static inline LumoAds* instance = nullptr;
    Text* SkipAdsCountDownText = nullptr;
    Text* Heading = nullptr;
    Text* Subtitle = nullptr;
    GameObject* PrivacyPolicyPanel = nullptr;
    GameObject* SkipCountDown = nullptr;
    GameObject* SkipButton = nullptr;
    Image* Icon = nullptr;
    Image* Banner = nullptr;
    std::string AdsDetailsURL;
    std::vector<std::string> AppDetails;

    LumoAds();
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void LoadAd();
    Routine GetAppDetails();
    Routine GetIcon();
    Routine GetBanner();
    // The showing routine; the ad controller runs it as its own.
    Routine CountDown();
    void ButtonMethods(const std::string& MethodName);
    Routine OnClick();

private:
    GameObject* Panel() const { return gameObject()->Child(0); }
    Routine GetPicture(std::string url, Image* into, std::string name);
    std::string iconBase_, bannerBase_;
    bool duplicate_ = false;
};

}  // namespace tb
