/*
 * Builds a full-screen test ad and a banner strip from UI-kit objects. Open creates the ad and
 * records it as the current one, Update runs its count-down and skip delay, and Close takes it
 * down and passes the outcome to onClose. Callers set the callbacks on the object that Open
 * returns, since they are first needed by a later Update or tap.
 */
#include "platform/ads/AdOverlay.h"

#include <cmath>

#include "platform/core/Time.h"
#include "platform/ui/UiKit.h"

namespace tb::ads {

namespace {
constexpr int kOrder = 5000;  // above every panel of the game
}

AdOverlay* AdOverlay::Open(const std::string& caption, double countdown, double skipAfter) {
    Engine& e = Engine::Current();
    GameObject* root = ui::Panel(e, nullptr, "AdOverlay");
    e.DontDestroyOnLoad(root);
    auto* self = root->AddComponent<AdOverlay>();
    root->AddComponent<HoldsGame>();
    // A full-screen backdrop that also takes every tap meant for what lies below.
    ui::MakeButton(
        e, root, "AdBackdrop", {540, 960, 4000, 4000}, "", [] {}, kOrder)
        ->color = Color{0.05f, 0.05f, 0.1f, 0.96f};
    ui::Label(e, root, "AdTitle", {540, 1100, 1000, 200}, caption, 72, kOrder + 2);
    ui::Label(e, root, "AdBadge", {540, 900, 1000, 100}, "Test Ad", 48, kOrder + 2);
    self->left_ = countdown;
    self->counting_ = countdown > 0;
    self->skipLeft_ = skipAfter;
    if (self->counting_) {
        self->countText_ = ui::Label(e, root, "AdCountDown", {900, 1820, 300, 100}, "", 48, kOrder + 2);
        self->shownSeconds_ = static_cast<int>(std::ceil(countdown));
        self->countText_->SetText(std::to_string(self->shownSeconds_));
    }
    self->close_ =
        ui::MakeButton(
            e, root, "AdCloseButton", {1000, 1840, 120, 120}, "X", [self] { self->Close(false); }, kOrder + 3)
            ->gameObject();
    // Without a count-down the ad can be closed at once, and onCountdownDone does not run for it.
    self->close_->SetActive(!self->counting_);
    if (skipAfter >= 0) {
        self->skip_ =
            ui::MakeButton(
                e, root, "AdSkipButton", {860, 120, 300, 110}, "Skip", [self] { self->Close(true); }, kOrder + 3)
                ->gameObject();
        self->skip_->SetActive(skipAfter == 0);
    }
    current_ = self;
    return self;
}

void AdOverlay::Update() {
    if (closed_) return;
    // Real time, because the count-down must go on while the game is held or its time scale is 0.
    double dt = Time::unscaledDeltaTime;
    if (skip_ && skipLeft_ > 0) {
        skipLeft_ -= dt;
        // A delay that runs out after the count-down shows no skip button, as the close button is
        // there by then.
        if (skipLeft_ <= 0 && counting_) skip_->SetActive(true);
    }
    if (!counting_) return;
    left_ -= dt;
    // Rounded up: 4.2 seconds left reads "5", and the text goes from "1" straight to hidden
    // without showing 0.
    int secs = left_ > 0 ? static_cast<int>(std::ceil(left_)) : 0;
    if (secs != shownSeconds_ && secs > 0) {
        shownSeconds_ = secs;
        countText_->SetText(std::to_string(secs));
    }
    if (left_ <= 0) {
        counting_ = false;
        countText_->gameObject()->SetActive(false);
        if (skip_) skip_->SetActive(false);
        close_->SetActive(true);
        // Called last, with counting_ already false, so it runs once per ad and finds the close
        // button in place.
        if (onCountdownDone) onCountdownDone();
    }
}

void AdOverlay::Close(bool skipped) {
    if (closed_) return;
    closed_ = true;
    gameObject()->SetActive(false);
    Engine::Current().Destroy(gameObject());
    if (current_ == this) current_ = nullptr;
    // The callback runs after current_ is cleared, so it can open another ad without that one
    // being forgotten here.
    auto done = std::move(onClose);
    if (done) done(skipped);
}

void AdOverlay::OnDestroy() {
    // Covers an overlay destroyed without Close; onClose is not called then.
    if (current_ == this) current_ = nullptr;
}

GameObject* BannerStrip::Create(const std::string& caption, bool top) {
    Engine& e = Engine::Current();
    GameObject* root = ui::Panel(e, nullptr, "AdBanner", false);
    e.DontDestroyOnLoad(root);
    // The centre of a strip 150 high: 1845 reaches the top edge at 1920, and 75 reaches the bottom
    // edge at 0.
    float y = top ? 1920 - 75 : 75;
    ui::Picture(e, root, "AdBannerImage", {540, y, 1080, 150}, Color{0.95f, 0.85f, 0.2f, 1}, kOrder - 10);
    ui::Label(e, root, "AdBannerText", {540, y, 1000, 120}, caption, 44, kOrder - 9)->color =
        Color{0.1f, 0.1f, 0.1f, 1};
    return root;
}

}  // namespace tb::ads
