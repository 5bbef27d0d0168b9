#pragma once
// The cross-promotion client: finds the player's rough location, asks the publisher's service which of its
// applications to promote, shows that application's icon in a panel and opens its store page on a tap. The
// panel is put away while a daily run's kicks are played: its corner is the run's HUD.
// The panel is the first child of this object; the icon picture is the first child of the panel.
#include <string>

#include "platform/core/Engine.h"
#include "platform/render/Ui.h"

namespace tb {

enum class platform : int32_t { Android = 0, iOS = 1 };

class CPManager : public Component {
public:
    static inline CPManager* instance = nullptr;
    std::string user_continent, user_country, user_city, user_lon, user_lat;
    std::string cp_url;
    std::string PreIcon_url;
    std::string SelectedIdentifier;
    ::tb::platform Platform = ::tb::platform::Android;
    bool CPAvailable = false;
    // The geolocation service (settings `geolocation_url` and `geolocation_key`); the key never goes to a log.
    std::string geolocationUrl;
    std::string geolocationKey;

    CPManager();
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void LoadPromotion();
    Routine GetLocation(std::string uri);
    Routine UploadCPRequest();
    Routine GetIcon();
    void OnCPIconClick();
    Routine UpdateClick();
    void showCp();
    void HideCp();

    std::string LocationAddress() const;  // with the key
    static std::string LabelOf(const std::string& uri);

private:
    GameObject* Panel() const { return gameObject()->Child(0); }
    Image* IconImage() const;
    Button* IconButton() const;
    bool duplicate_ = false;
    // The panel put away while a daily run's kicks are played (its corner is the run's HUD), and whether
    // it was showing then.
    bool putAway_ = false;
    bool shownBefore_ = false;
};

}  // namespace tb
