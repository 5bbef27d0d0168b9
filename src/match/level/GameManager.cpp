/*
 * Keeps the score, chances and coins of one level and writes them to the counters on screen.
 * ResetBall records the chance count for the coming kick, Shoot takes a chance against that
 * record, and Goal raises the score, pays coins and schedules completion. The balance goes to the
 * store as soon as it changes, while the figure shown after a goal catches up through a repeating
 * call. LevelManager on the same object decides whether the level is over, which blocks goals,
 * offers and rewards.
 */
#include "match/level/GameManager.h"

#include <algorithm>
#include <limits>

#include "match/level/LevelManager.h"
#include "match/setpiece/CameraManager.h"
#include "match/shot/Kick.h"
#include "platform/ads/AdService.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/store/Store.h"
#include "shell/StoreKeys.h"

namespace tb {

namespace {
// Turns (goals already scored) for which the keeper's body is hidden, per level.
bool BodyHidden(int level, int goalsScored) {
    // Row level - 1 is read without a bounds check, so callers must pass a level from 1 to 5. With
    // level 1 and 4 goals scored the first row contains 4, and the body is hidden.
    static const std::vector<std::vector<int>> table = {{0, 4, 5, 7, 9}, {1, 4, 7, 8, 9}, {9}, {4}, {6, 7, 9}};
    const auto& row = table[level - 1];
    return std::find(row.begin(), row.end(), goalsScored) != row.end();
}
}  // namespace

void GameManager::Awake() {
    CurrentLevel = StoreKeys::CurrentLevel();
    // InvokeRepeating and CancelInvoke find the method by this name, so the strings must stay the
    // same.
    RegisterMethod("IncreamentProcess", [this] { IncreamentProcess(); });
    if (TotalGoalText && CurrentLevel >= 1 && CurrentLevel <= static_cast<int>(TargetPoint.size()))
        TotalGoalText->SetText(FormatInt(TargetPoint[CurrentLevel - 1], 2));
}

void GameManager::Start() {
    if (ChancesLeftText) ChancesLeftText->SetText(FormatInt(ChancesLeft(), 2));
    if (LevelText) LevelText->SetText(FormatInt(CurrentLevel, 2));
    Earning = StoreKeys::TotalEarning();
    if (EarningText) EarningText->SetText(std::to_string(Earning) + " $");
    if (AdService::Instance) AdService::Instance->ShowBannerAds();
}

int GameManager::ChancesLeft() const {
    int i = CurrentLevel - 1;
    return i >= 0 && i < static_cast<int>(Chances.size()) ? Chances[i] : 0;
}

// Must run before each kick: Shoot takes a chance only while the count still equals the one
// recorded here.
void GameManager::ResetBall() {
    int i = CurrentLevel - 1;
    if (i >= 0 && i < static_cast<int>(Chances.size())) ChanceAtcurrentTime = Chances[i];
    if (auto* lm = gameObject()->GetComponent<LevelManager>()) lm->ActiveLevelHurdle();
}

void GameManager::Shoot() {
    int i = CurrentLevel - 1;
    if (i < 0 || i >= static_cast<int>(Chances.size())) return;
    // One recorded count pays for one kick. With 5 recorded and 5 left, the first call leaves 4; a
    // second call finds 4 against 5 and takes nothing.
    if (Chances[i] == ChanceAtcurrentTime) {
        Chances[i]--;
        if (ChancesLeftText) ChancesLeftText->SetText(FormatInt(Chances[i], 2));
    }
}

bool GameManager::LevelOver() const {
    auto* lm = gameObject()->GetComponent<LevelManager>();
    return lm && (lm->levelEnded() || lm->timeUp());
}

void GameManager::Goal() {
    // A ball that goes in after the clock ran out or the level ended pays nothing and changes nothing.
    if (LevelOver()) return;
    TargetAchieved++;
    const int target =
        CurrentLevel >= 1 && CurrentLevel <= static_cast<int>(TargetPoint.size()) ? TargetPoint[CurrentLevel - 1] : 0;
    if (GoalScale && target > 0) GoalScale->SetValue(static_cast<float>(TargetAchieved) / static_cast<float>(target));
    if (GoalText) GoalText->SetText(FormatInt(TargetAchieved, 2));
    if (GoalShow) GoalShow->Play();
    if (auto* player = gameObject()->GetComponent<AudioSource>()) {
        player->clip = CrowdCheering;
        player->Play();
    }
    // Equality, not "at least", schedules completion once even if more goals follow. A level
    // without a target has target 0, which the count has already passed, so it never completes
    // here.
    if (TargetAchieved == target) {
        // Set at once, because completion comes two seconds later and LevelManager must not fail
        // the level if its clock runs out in between.
        LevelFinished = true;
        if (auto* lm = gameObject()->GetComponent<LevelManager>()) lm->Invoke("LevelComplete", 2.f);
    }
    EarningIncreament();
}

void GameManager::EarningIncreament() {
    // The shown figure starts from the balance before this payment and climbs to the new one.
    OldEarning = Earning;
    // The balance stops at the integer limit instead of wrapping (a stored level or balance may be anything).
    const long long paid = static_cast<long long>(Earning) + 15LL * CurrentLevel;
    Earning =
        static_cast<int>(std::clamp<long long>(paid, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    PlayerPrefs::SetInt(StoreKeys::kTotalEarning, Earning);
    PlayerPrefs::Save();
    // A goal pays 15 coins per level and the interval shrinks by the same factor, so the count
    // takes about 0.75 seconds at any level: 45 steps of 0.0167 seconds at level 3. The max keeps
    // a level of 0 from dividing by zero.
    InvokeRepeating("IncreamentProcess", 0.5f, 0.05f / static_cast<float>(std::max(1, CurrentLevel)));
}

void GameManager::IncreamentProcess() {
    if (OldEarning == Earning) {
        CancelInvoke("IncreamentProcess");
        return;
    }
    // Counts down as well, since an extra chance bought during the count lowers Earning below the
    // shown figure.
    OldEarning += OldEarning < Earning ? 1 : -1;
    if (EarningText) EarningText->SetText(std::to_string(OldEarning) + " $");
}

void GameManager::GoalKeeperBodyVisibility() {
    // Keeps BodyHidden inside its five rows; at other levels the bodies stay as they are.
    if (CurrentLevel < 1 || CurrentLevel > 5) return;
    const bool show = !BodyHidden(CurrentLevel, TargetAchieved);
    for (GameObject* g : GoalKeeperBody)
        if (g) g->SetActive(show);
}

bool GameManager::RewardedAdAvailable() const {
    return AdService::Instance && AdService::Instance->RewardedAvailable();
}

void GameManager::GetAnotherChancePanel() {
    if (!ExtraChancePanel || LevelOver()) return;
    // The open panel also holds the level clock, through LevelManager::clockHeld.
    ExtraChancePanel->SetActive(true);
    GameObject* options = ExtraChancePanel->Child(0);
    if (!options) return;
    if (GameObject* alt = options->Child(RewardedAdAvailable() ? 0 : 1)) alt->SetActive(true);
}

void GameManager::ExtraChanceInput(int UserAnswer) {
    if (UserAnswer == 1) {
        // Checked before charging, because UserReward grants nothing once the level is over.
        if (LevelOver()) return;
        if (RewardedAdAvailable()) {
            // The video route costs no coins, and the chances are not granted here but by a
            // separate UserReward call.
            AdService::Instance->ShowRewardedVideo();
            return;
        }
        Earning -= 100;
        // The payment is stored at once, so a player who pays and then leaves has paid.
        PlayerPrefs::SetInt(StoreKeys::kTotalEarning, Earning);
        PlayerPrefs::Save();
        UserReward();
    } else if (UserAnswer == 0) {
        if (auto* lm = gameObject()->GetComponent<LevelManager>()) lm->LevelFailed();
        // LevelFailed returns early for a level that has already ended, so the panel is closed
        // here too.
        if (ExtraChancePanel) ExtraChancePanel->SetActive(false);
    }
}

void GameManager::UserReward() {
    if (LevelOver()) return;
    int i = CurrentLevel - 1;
    if (i < 0 || i >= static_cast<int>(Chances.size())) return;
    Chances[i] += 3;
    auto* lm = gameObject()->GetComponent<LevelManager>();
    GameObject* container = lm && i < static_cast<int>(lm->BallSpawnPoints.size()) ? lm->BallSpawnPoints[i] : nullptr;
    // Child k is the spot of goal k, so the goals scored so far index the spot of the next one.
    GameObject* spot = container ? container->Child(static_cast<size_t>(TargetAchieved)) : nullptr;
    if (spot && Kick::share) {
        Vector3 p = spot->transform.position();
        Kick::share->reset(p.x, p.z);
    }
    if (GameObject* cm = Engine::Current().Find("CameraManager"))
        if (auto* c = cm->GetComponent<CameraManager>()) c->reset();
    if (ChancesLeftText) ChancesLeftText->SetText(FormatInt(Chances[i], 2));
    if (ExtraChancePanel) ExtraChancePanel->SetActive(false);
    if (EarningText) EarningText->SetText(std::to_string(Earning) + " $");
}

}  // namespace tb
