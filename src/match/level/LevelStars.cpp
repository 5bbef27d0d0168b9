#include "match/level/LevelStars.h"

#include <algorithm>
#include <cmath>

#include "match/level/GameManager.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"
#include "platform/render/Confetti.h"
#include "platform/store/Store.h"
#include "shell/StoreKeys.h"

namespace tb {

namespace {
constexpr Color kEarned{1.f, 0.84f, 0.16f, 1};
constexpr Color kUnearned{0.34f, 0.38f, 0.48f, 1};
constexpr float kPop = 0.3f;  // seconds a star takes to settle from its pop
}  // namespace

int LevelStars::StarsFor(int chances, int shots, int goals) {
    const int misses = shots - goals;
    if (misses <= MissesForThree(chances, goals)) return 3;
    if (misses <= MissesForTwo(chances, goals)) return 2;
    return 1;
}

std::string LevelStars::RuleLine(int chances, int target) {
    // Short enough for one line of the panel: the noun is said once, with the two stars.
    const int two = MissesForTwo(chances, target), three = MissesForThree(chances, target);
    const std::string twoText =
        two == 0 ? "NO MISS" : "UP TO " + std::to_string(two) + (two == 1 ? " MISS" : " MISSES");
    const std::string threeText = three == 0 ? "NO MISS" : "UP TO " + std::to_string(three);
    return "\u2605 COMPLETE  \u2605\u2605 " + twoText + "  \u2605\u2605\u2605 " + threeText;
}

void LevelStars::Start() {
    gm_ = gameObject()->GetComponent<GameManager>();
    chances_ = lastLeft_ = gm_ ? gm_->ChancesLeft() : 0;
    const int level = gm_ ? gm_->CurrentLevel : 0;
    target_ = level >= 1 && level <= static_cast<int>(gm_->TargetPoint.size()) ? gm_->TargetPoint[level - 1] : 0;
    if (RuleText) RuleText->SetText(RuleLine(chances_, target_));
    for (Image* star : StarImage)
        if (star) star->color = kUnearned;
    if (StarImage[0]) {
        baseW_ = StarImage[0]->rect.w;
        baseH_ = StarImage[0]->rect.h;
    }
}

void LevelStars::LateUpdate() {
    // Every kick takes one chance; bought chances add to what is left and are no shots.
    if (!gm_ || stars_ > 0) return;
    const int left = gm_->ChancesLeft();
    if (left < lastLeft_) shots_ += lastLeft_ - left;
    lastLeft_ = left;
}

int LevelStars::Earned() const { return gm_ ? StarsFor(chances_, shots_, gm_->TargetAchieved) : 0; }

bool LevelStars::Award() {
    if (stars_ > 0 || !gm_) return false;
    LateUpdate();  // a kick of this very frame
    stars_ = Earned();
    const int level = gm_->CurrentLevel;
    const int before = StoreKeys::BestStars(level);
    const int best = std::max(before, stars_);
    if (Trace::Active()) Trace::Emit("stars", {{"level", level}, {"stars", stars_}, {"best", best}});
    clock_ = 0;
    if (best == before && PlayerPrefs::HasKey(StoreKeys::LevelStars(level))) return false;
    PlayerPrefs::SetInt(StoreKeys::LevelStars(level), best);
    return true;
}

void LevelStars::Update() {
    if (clock_ < 0) return;
    // Real time: the count-in plays out whatever the game clock does under the panel.
    clock_ += Time::unscaledDeltaTime;
    while (shown_ < stars_ && clock_ >= firstDelay + step * static_cast<float>(shown_)) {
        if (Image* star = StarImage[shown_]) star->color = kEarned;
        if (Chime) Chime->Play();
        if (++shown_ == stars_ && Burst) Burst->Burst();
    }
    // Each earned star pops in and settles.
    bool settling = false;
    for (int i = 0; i < shown_; ++i) {
        Image* star = StarImage[i];
        if (!star) continue;
        const float since = clock_ - firstDelay - step * static_cast<float>(i);
        const float k = std::clamp(1 - since / kPop, 0.f, 1.f);
        star->rect.w = baseW_ * (1 + 0.6f * k * k);
        star->rect.h = baseH_ * (1 + 0.6f * k * k);
        settling = settling || k > 0;
    }
    if (shown_ == stars_ && !settling) clock_ = -1;
}

}  // namespace tb
