#pragma once
// What an ad network draws: a full-screen ad above everything (title, a count-down for rewarded formats,
// a close button, and for skippable videos a skip button), and the banner strip. Both are scene objects
// that survive scene changes; the window draws them like any other UI. Main loop only.
#include <functional>
#include <string>

#include "platform/render/Ui.h"

namespace tb::ads {

class AdOverlay : public Component {
public:
    // `countdown` > 0: the close button appears after that many seconds of real time, and onCountdownDone
    // runs then. `skipAfter` >= 0: a skip button appears after that many seconds.
    static AdOverlay* Open(const std::string& caption, double countdown, double skipAfter);
    static AdOverlay* Current() { return current_; }

    std::function<void()> onCountdownDone;
    std::function<void(bool skipped)> onClose;

    void Update() override;
    void OnDestroy() override;
    // The close (or skip) button.
    void Close(bool skipped);
    double remaining() const { return left_; }

private:
    static inline AdOverlay* current_ = nullptr;
    double left_ = 0, skipLeft_ = -1;
    bool counting_ = false, closed_ = false;
    int shownSeconds_ = -1;
    Text* countText_ = nullptr;
    GameObject* close_ = nullptr;
    GameObject* skip_ = nullptr;
};

// The banner strip: created hidden; Show/Hide switch it.
class BannerStrip {
public:
    static GameObject* Create(const std::string& caption, bool top);
};

}  // namespace tb::ads
