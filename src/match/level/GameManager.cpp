#include "match/level/GameManager.h"

#include "platform/core/Log.h"
#include "platform/store/Store.h"

namespace tb {

void GameManager::Awake() {}

int GameManager::CurrentLevelIndex() const { return PlayerPrefs::GetInt("CurrentLevel") - 1; }

void GameManager::Shoot() {
    int i = CurrentLevelIndex();
    if (i < 0 || i >= static_cast<int>(Chances.size())) return;
    if (Chances[i] == _chancesAtTurnStart) Chances[i]--;
}

void GameManager::Goal() {
    TargetAchieved++;
    goalsCounted++;
}

void GameManager::ResetBall() {
    int i = CurrentLevelIndex();
    if (i >= 0 && i < static_cast<int>(Chances.size())) _chancesAtTurnStart = Chances[i];
}

void GameManager::GoalKeeperBodyVisibility() {}

void GameManager::GetAnotherChancePanel() { Debug::Log("GetAnotherChancePanel"); }

}  // namespace tb
