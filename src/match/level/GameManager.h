#pragma once
// Chances, goals and coins of the level being played, their counters, and the extra-chance offer.
#include <memory>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/render/Ui.h"

namespace tb {

class GameManager : public Component {
public:
    int CurrentLevel = 0;
    std::vector<int> Chances;                 // per level: chances left
    std::vector<GameObject*> GoalKeeperBody;  // switched together
    std::vector<int> TargetPoint;             // per level: goals needed
    int TargetAchieved = 0;
    int ChanceAtcurrentTime = 0;
    Slider* GoalScale = nullptr;
    Text* GoalText = nullptr;
    Text* TotalGoalText = nullptr;
    UiAnimation* GoalShow = nullptr;
    std::shared_ptr<AudioClip> CrowdCheering;
    std::shared_ptr<AudioClip> CrowdOut;
    Text* LevelText = nullptr;
    Text* ChancesLeftText = nullptr;
    Text* EarningText = nullptr;
    int Earning = 0;
    bool LevelFinished = false;
    GameObject* ExtraChancePanel = nullptr;
    int OldEarning = 0;

    void Awake() override;
    void Start() override;

    void ResetBall();
    void Shoot();
    void Goal();
    void EarningIncreament();
    void IncreamentProcess();
    void GoalKeeperBodyVisibility();
    void GetAnotherChancePanel();
    void ExtraChanceInput(int UserAnswer);
    void UserReward();
    // The level has ended or its clock has run out: no goal counts and no offer opens any more.
    bool LevelOver() const;

    // Chances left in the level being played.
    int ChancesLeft() const;

private:
    bool RewardedAdAvailable() const;
};

}  // namespace tb
