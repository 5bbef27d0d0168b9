#pragma once
// Chances, goals and coins of the level being played.
#include <vector>

#include "platform/core/Engine.h"

namespace tb {

class GameManager : public Component {
public:
    // Per level (index = level - 1).
    std::vector<int> Chances;
    std::vector<int> TargetPoint;
    int TargetAchieved = 0;   // goals scored in this level
    int _chancesAtTurnStart = 0;
    int goalsCounted = 0;

    void Awake() override;
    // Takes the turn's chance once; later calls in the same flight change nothing.
    void Shoot();
    void Goal();
    void ResetBall();
    void GoalKeeperBodyVisibility();
    void GetAnotherChancePanel();

    int CurrentLevelIndex() const;
};

}  // namespace tb
