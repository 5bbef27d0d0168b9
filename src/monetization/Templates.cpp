#include "monetization/Templates.h"

#include "monetization/CPManager.h"
#include "monetization/LumoAds.h"
#include "platform/core/Log.h"
#include "platform/ui/UiKit.h"

namespace tb {

namespace {
using namespace ui;
constexpr int kHouseOrder = 4000;  // above the game's panels, below a network's own full-screen ad
// Above the scenes' own menus and HUD (0 to 11), below the shade of every panel and pop-up that opens over
// them (the match's panels from 99, the privacy alert from 899, the general pop-up from 949): a modal shade
// dims the icon and takes the taps meant for it, as it does for everything else under it.
constexpr int kIconOrder = 50;

GameObject* CrossPromotion() {
    Engine& e = Engine::Current();
    GameObject* root = e.CreateObject("CrossPromotion");
    root->AddComponent<CPManager>();
    GameObject* panel = Panel(e, root, "CPPanel");
    // The icon stays clear until the promoted application's picture has arrived.
    // In the top-left corner, above the menus' titles and beside the match's first HUD column.
    Image* icon = Picture(e, panel, "CPIcon", kCrossPromotionIconRect, Color{1, 1, 1, 0}, kIconOrder);
    auto* b = icon->gameObject()->AddComponent<Button>();
    b->rect = icon->rect;
    b->order = kIconOrder + 1;
    b->color = Color{1, 1, 1, 0};
    // Live only once an icon shows (the manager switches it): an empty corner opens nothing.
    b->interactable = false;
    b->onClick = [] {
        if (CPManager::instance) CPManager::instance->OnCPIconClick();
    };
    return root;
}

// Filled by position in Portrait and Landscape, so reordering the fields moves the widgets without
// a compile error. Each rectangle is a centre and a size, with y growing upward: {75, 1845, 130,
// 130} covers x 10 to 140 and y 1780 to 1910.
struct Layout {
    UiRect banner, icon, heading, subtitle, download, privacy, countdown, close, policy, policyText, policyClose;
};

GameObject* HouseAds(const Layout& l) {
    Engine& e = Engine::Current();
    GameObject* root = e.CreateObject("LumoAds");
    auto* ads = root->AddComponent<LumoAds>();
    GameObject* panel = Panel(e, root, "LumoAdsPanel", false);
    // A house ad covers the game as a network's ad does: the match waits under it.
    panel->AddComponent<HoldsGame>();
    auto dispatch = [](const char* name) {
        return [name] {
            if (LumoAds::instance) LumoAds::instance->ButtonMethods(name);
        };
    };
    MakeButton(
        e, panel, "LumoAdsBackdrop", {540, 960, 4000, 4000}, "", [] {}, kHouseOrder)
        ->color = Color{0.08f, 0.1f, 0.16f, 0.98f};
    ads->Banner = Picture(e, panel, "LumoBanner", l.banner, Color{1, 1, 1, 0}, kHouseOrder + 1);
    ads->Icon = Picture(e, panel, "LumoIcon", l.icon, Color{1, 1, 1, 0}, kHouseOrder + 2);
    ads->Heading = Label(e, panel, "LumoHeading", l.heading, "Our new game", 72, kHouseOrder + 2);
    ads->Subtitle = Label(e, panel, "LumoSubtitle", l.subtitle, "From the makers of TopBins", 36, kHouseOrder + 2);
    MakeButton(e, panel, "DownloadNow", l.download, "DOWNLOAD NOW", dispatch("DownloadNow"), kHouseOrder + 3)->color =
        Color{0.2f, 0.7f, 0.3f, 1};
    MakeButton(e, panel, "PrivacyPolicy", l.privacy, "Privacy Policy", dispatch("PrivacyPolicy"), kHouseOrder + 3)
        ->color = Color{0.3f, 0.3f, 0.35f, 1};
    ads->SkipCountDown = Panel(e, panel, "SkipCountDown");
    ads->SkipAdsCountDownText =
        Label(e, ads->SkipCountDown, "SkipAdsCountDownText", l.countdown, "5 Sec...", 44, kHouseOrder + 4);
    Button* close = MakeButton(e, panel, "CloseAds", l.close, "X", dispatch("CloseAds"), kHouseOrder + 4);
    close->color = Color{0.8f, 0.2f, 0.2f, 1};
    ads->SkipButton = close->gameObject();
    ads->SkipButton->SetActive(false);
    ads->PrivacyPolicyPanel = Panel(e, panel, "PrivacyPolicyPanel", false);
    Picture(e, ads->PrivacyPolicyPanel, "PrivacyPolicyBackdrop", l.policy, Color{1, 1, 1, 1}, kHouseOrder + 10);
    Label(e, ads->PrivacyPolicyPanel, "PrivacyPolicyText", l.policyText,
          "We show this advertisement without collecting personal data. A tap on the download button is counted "
          "without naming you.",
          40, kHouseOrder + 11)
        ->color = Color{0.1f, 0.1f, 0.1f, 1};
    MakeButton(e, ads->PrivacyPolicyPanel, "ClosePrivacyPolicy", l.policyClose, "Close", dispatch("ClosePrivacyPolicy"),
               kHouseOrder + 12);
    return root;
}

Layout Portrait() {
    return {{540, 1160, 1000, 540}, {540, 720, 260, 260},  {540, 1640, 1000, 110}, {540, 1510, 960, 130},
            {540, 420, 700, 150},   {540, 230, 480, 90},   {960, 1840, 220, 90},   {1000, 1840, 120, 120},
            {540, 960, 900, 1200},  {540, 1060, 800, 800}, {540, 460, 300, 110}};
}
Layout Landscape() {
    return {{240, 1000, 1300, 740}, {1180, 1180, 300, 300}, {1180, 1560, 900, 110}, {1180, 1420, 860, 130},
            {1180, 800, 700, 170},  {1180, 560, 400, 100},  {1560, 1830, 220, 90},  {1620, 1830, 130, 130},
            {540, 960, 1600, 1400}, {540, 1060, 1400, 900}, {540, 380, 300, 110}};
}
}  // namespace

// Names are matched exactly, and an unknown one is logged and gives null, which the caller must
// handle. Each successful call builds a new object, and where an instance already lives the new
// one removes itself as it wakes.
GameObject* InstantiateTemplate(const std::string& resource) {
    if (resource == "CrossPromotion") return CrossPromotion();
    if (resource == "PortraitAds") return HouseAds(Portrait());
    if (resource == "LandscapeAds") return HouseAds(Landscape());
    Debug::LogError("No object template named " + resource);
    return nullptr;
}

}  // namespace tb
