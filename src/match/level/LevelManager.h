#pragma once
// Runs one level: count-down and whistle, random kit and pitch, the keeper's difficulty, the time limit,
// the hurdles of each goal, completion or failure, and the match's buttons.
#include <memory>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/render/Render.h"
#include "platform/render/Ui.h"

namespace tb {

class LevelManager : public Component {
public:
    int CurrentLevel = 1;
    std::vector<GameObject*> LevelContainer;   // per level: child k holds the hurdles of goal k
    std::vector<GameObject*> BallSpawnPoints;  // per level: child k is the spot of goal k
    GameObject* LevelCompletePanel = nullptr;
    GameObject* LevelFailedPanel = nullptr;
    GameObject* PausePanel = nullptr;
    std::vector<float> LevelTime;  // per level, seconds; 0 = no limit
    GameObject* InfiniteTimeSymbol = nullptr;
    Text* TimerText = nullptr;
    std::shared_ptr<Material> GoalKeeperMaterial;
    std::vector<std::shared_ptr<Texture>> GoalKeeperTexture;
    Renderer* Floor = nullptr;
    std::vector<std::shared_ptr<Material>> FloorMaterial;
    GameObject* CountDownpanel = nullptr;
    GameObject* MainCanvas = nullptr;
    Image* CountDownImage = nullptr;
    std::vector<std::string> CountDownSprite;
    bool LimitedTime = false;
    int LastLevel = 6;  // the highest level the data covers
    // Ticks in the clock's last ten seconds: restarted at each second the clock shows, stopped when the
    // clock is held or the level ends.
    AudioSource* ClockTick = nullptr;

    // Sets the keeper's difficulty (installed by the keeper's difficulty table when the scene has one).
    static inline std::function<void(int keeperLevel)> SetKeeperDifficulty;

    void Awake() override;
    void Start() override;
    void Update() override;

    void SetGoalKeeperLevel();
    void ChangingEnv();
    Routine GameCountDown();
    void TimeManager();
    void ActiveLevelHurdle();
    void LevelComplete();
    void LevelFailed();
    void ShowAds();
    void PausedButtonPressed();
    void ResumeButtonPressed();
    void NextButtonPressed();
    void ReplayButtonPressed();
    void MenuButtonPressed();
    void MoreButtonPressed();

    bool levelEnded() const { return levelEnded_; }
    // The level's clock has run out: no shot starts and no offer opens; the failure follows.
    bool timeUp() const { return timeUp_; }
    // The clock is held while the extra-chance offer is open and while the last shot is replayed; a pause
    // or the offer's video stops the game time, and the clock with it.
    bool clockHeld() const;
    // The failure panel's line saying why the level failed.
    Text* FailedReasonText = nullptr;

private:
    void PauseMusic();
    void ResumeMusic();
    void ButtonClick();
    void StopTick();
    // The back key: pauses a level in play, resumes a paused one.
    void BackKey();
    bool levelEnded_ = false;
    bool timeUp_ = false;
    int lastTickSecond_ = -1;
};

}  // namespace tb
