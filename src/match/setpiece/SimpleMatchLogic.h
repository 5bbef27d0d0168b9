#pragma once
// The duel: five turns of two shots each, the player shooting against the computer keeper and then the
// computer shooting from the same spot against the player in goal; the wall in every second turn; the score,
// the turn and the computer's level on screen; the result at the end.
#include <cstdint>
#include <string>
#include <vector>

#include "match/goal/Area.h"
#include "platform/core/Engine.h"
#include "platform/render/Ui.h"

namespace tb {

class SimpleMatchLogic : public Component {
public:
    Text* textCountGoalMe = nullptr;
    Text* textCountGoalAI = nullptr;
    Text* textLevelShootAI = nullptr;
    Text* textCountTurn = nullptr;
    Text* textResult = nullptr;
    GameObject* panelResult = nullptr;
    int maxTurn = 5;
    int _count = 0;  // shots finished: even counts are the player's shots, odd the computer's
    float _curveLevel = 0;
    float _difficultyShootLevel = 0;
    std::vector<float> _curveLevels{0.f, 0.4f, 0.8f, 1.0f};
    std::vector<float> _difficultyShootLevels{0.f, 0.4f, 0.8f, 1.0f};
    int _countGoalMe = 0;
    int _countGoalAI = 0;
    // The ball spot of each turn (x, z), used in turn order; without spots the shot controller's own
    // between-shots decision picks the player's spot.
    std::vector<Vector2> _spots;
    // The controls of the keeper, shown while the player keeps goal.
    GameObject* _keeperControls = nullptr;
    GameObject* panelPause = nullptr;
    // The goal banner, played for a goal of either side as the level game plays it (a save or a miss has
    // its own banner).
    UiAnimation* _goalShow = nullptr;
    // Up from the set-up of each computer's shot until the computer shoots: the player is in goal now, and
    // how to move. Its animation (if it has one) plays over exactly that time.
    GameObject* _keeperBanner = nullptr;
    // Seconds from the set-up of the computer's shot to the shot: long enough to read the banner.
    float _computerShotDelay = 2.4f;
    // The final score under the result, the player's goals first ("3 - 2").
    Text* textScore = nullptr;

    // Two players on one device: player 1 shoots the even shots while player 2 keeps goal with "<" and ">"
    // (or the arrow keys, or a second finger), then they swap; the score's captions name them. Before each
    // half a hand-over panel names who shoots and who keeps, and the half starts when it is tapped away.
    bool _twoPlayers = false;
    GameObject* _handOverPanel = nullptr;
    Text* _handOverShooter = nullptr;
    Text* _handOverKeeper = nullptr;
    Text* _captionMe = nullptr;
    Text* _captionAI = nullptr;
    GameObject* _cpuLevelRow = nullptr;  // the computer's level and its slider, hidden with two players
    GameObject* _twoPlayersButton = nullptr;
    GameObject* _vsCpuButton = nullptr;
    // Switches between the computer and a second player; the duel starts again.
    void SetTwoPlayers(bool twoPlayers);
    float _resultFontSize = 0;  // the result text's own size, kept from the first result
    void HandOverReady();

    int CountGoalMe() const { return _countGoalMe; }
    void SetCountGoalMe(int value);
    int CountGoalAi() const { return _countGoalAI; }
    void SetCountGoalAi(int value);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void OnClick_RestartGame();
    void OnChange_ShootAILevel(float val);
    void NextTurn();
    void Reset();
    void Finalize();
    void DoShootAI();
    void EventShootFinish(bool isGoal, Area area);
    // The pause button, the pause panel's buttons and the result panel's menu button; the back key leads to
    // the main menu as the menu button does.
    void PausedButtonPressed();
    void ResumeButtonPressed();
    void MenuButtonPressed();
    bool paused() const { return _paused; }

    // The computer's level (0 to 3) for a slider value.
    static int LevelFor(float val);

    // An online duel plays each half-turn in a scene of its own: set at 0 to 4 before the scene is built, the
    // duel sets up only that turn (its spot, its wall, the keeper reset), a person swipes the shot and the
    // keeper stands unless held keys steer him; the outcome is kept here and nothing follows it.
    static inline int onlineHalfTurn = -1;
    // The duel's seed: each half's scene starts the random numbers from it, wherever it is played.
    static inline uint64_t onlineSeed = 1;
    // The online duel's result, as the service decided it: the winner's line and the score with the names.
    void ShowOnlineResult(const std::string& result, const std::string& score);
    bool onlineHalf() const { return _onlineHalf; }
    bool halfDecided() const { return _halfDecided; }
    bool halfGoal() const { return _halfGoal; }
    Area halfArea() const { return _halfArea; }

private:
    void ShowKeeperBanner(bool show);
    void StartOnlineHalf(int turn);
    bool _onlineHalf = false;
    bool _halfDecided = false;
    bool _halfGoal = false;
    Area _halfArea = Area::None;
    bool _paused = false;
    bool _leaving = false;  // on the way to the main menu
};

}  // namespace tb
