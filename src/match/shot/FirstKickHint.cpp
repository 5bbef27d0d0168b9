#include "match/shot/FirstKickHint.h"

#include <algorithm>
#include <cmath>

#include "match/shot/Kick.h"
#include "platform/core/Time.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/store/Store.h"
#include "shell/StoreKeys.h"

namespace tb {

namespace {
float Ease(float t) { return t * t * (3 - 2 * t); }
}  // namespace

bool FirstKickHint::Wanted(int level) { return level == 1 && !StoreKeys::FirstKickHintShown(); }

void FirstKickHint::Start() {
    running_ = Wanted(StoreKeys::CurrentLevel());
    if (Hand) Hand->gameObject()->SetActive(false);
    if (running_) Kick::EventShoot.Add(this, "FirstKickHint", [this] { Kicked(); });
}

void FirstKickHint::OnDestroy() { Kick::EventShoot.Remove(this, "FirstKickHint"); }

void FirstKickHint::Kicked() {
    if (!running_) return;
    running_ = false;
    if (Hand) Hand->gameObject()->SetActive(false);
    PlayerPrefs::SetInt(StoreKeys::kFirstKickHintShown, 1);
    PlayerPrefs::Save();
    Kick::EventShoot.Remove(this, "FirstKickHint");
}

void FirstKickHint::Update() {
    if (!running_ || !Hand) return;
    // The hand shows while the turn waits for the swipe: the ball on its spot, the pitch taking the pointer.
    Kick* k = Kick::share;
    const bool live = k && k->_isShooting && !k->_isShoot && k->_enableTouch && k->_ball && Camera::main();
    if (Hand->gameObject()->activeSelf() != live) Hand->gameObject()->SetActive(live);
    if (!live) {
        clock_ = 0;
        return;
    }
    // Real time: the hint keeps its pace whatever the game clock does.
    clock_ += Time::unscaledDeltaTime;
    Place(std::fmod(clock_, period) / period);
}

void FirstKickHint::Place(float phase) {
    Camera* cam = Camera::main();
    const Vector3 ballScreen = cam->WorldToScreenPoint(Kick::share->_ball->position());
    const Vector3 aimScreen = cam->WorldToScreenPoint(aim);
    const Vector2 ball = ScreenToCanvas(Vector2(ballScreen.x, ballScreen.y));
    const Vector2 goal = ScreenToCanvas(Vector2(aimScreen.x, aimScreen.y));
    // The swipe: press a little below the ball, pull straight up past it to the height of the goal mouth with
    // a drift to the right, then curl back left as the ball would bend in; hold, fade, wait.
    const Vector2 press = ball + Vector2(0, -140);
    const Vector2 top(ball.x + (goal.x - ball.x) * 1.6f, goal.y);
    const Vector2 curl(ball.x + (goal.x - ball.x) * 0.7f, goal.y + 50);
    Vector2 tip = press;
    float alpha = 1, lift = 0;  // lift: the hand rises off the glass before the press
    if (phase < 0.12f) {
        const float t = phase / 0.12f;
        alpha = t;
        lift = 1 - t;
    } else if (phase < 0.48f) {
        const float t = Ease((phase - 0.12f) / 0.36f);
        tip = press + (top - press) * t;
    } else if (phase < 0.68f) {
        const float t = Ease((phase - 0.48f) / 0.2f);
        // Along a quarter of a circle's worth of curve from the top of the swipe to the curl.
        const Vector2 bend(top.x, curl.y);
        tip = top * ((1 - t) * (1 - t)) + bend * (2 * t * (1 - t)) + curl * (t * t);
    } else if (phase < 0.8f) {
        tip = curl;
    } else if (phase < 0.9f) {
        tip = curl;
        alpha = 1 - (phase - 0.8f) / 0.1f;
        lift = 1 - alpha;
    } else {
        alpha = 0;
    }
    // The fingertip sits near the top of the picture, a little left of its middle.
    const float w = 150 * (1 + 0.12f * lift), h = 188 * (1 + 0.12f * lift);
    Hand->rect = {tip.x + 0.06f * w, tip.y - 0.47f * h, w, h};
    Hand->color.a = std::clamp(alpha, 0.f, 1.f);
}

}  // namespace tb
