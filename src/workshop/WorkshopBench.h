#pragma once
// The tuning workshop, for whoever tunes the game: live sliders for the shot's factors, the computer
// shooter's difficulty and curve, the keeper's level and the flying keeper's distance; a replay panel for the
// shot recorders (record, play, stop, step); and two demonstrations: the keeper facing computer shots in a
// loop, and the computer shooter alone with its planned path drawn. Not reachable from the menus.
#include <string>
#include <vector>

#include "match/goal/Area.h"
#include "platform/core/Engine.h"
#include "platform/render/Ui.h"

namespace tb {

class AI_Kicking;

class WorkshopBench : public Component {
public:
    enum class Mode { Player, KeeperDemo, ShooterDemo };

    AI_Kicking* shooter = nullptr;
    GameObject* keeper = nullptr;
    Text* status = nullptr;  // mode and the last shot's outcome
    Text* replayStatus = nullptr;
    Vector2 spot{0, -22};        // where every turn of the workshop is played from
    float nextTurnDelay = 1.5f;  // after a shot ends
    float shotDelay = 1.0f;      // after a turn is laid out, before a demonstration's computer shot

    void Start() override;
    void OnDestroy() override;
    void LateUpdate() override;

    void SetMode(Mode m);
    Mode mode() const { return _mode; }
    // Live tuning; each applies at once to the running turn.
    void SetShotFactor(const std::string& factor, float value);
    void SetComputerDifficulty(float value);
    void SetComputerCurve(float value);
    void SetKeeperLevel(int level);
    void SetFlyDistance(float value);
    // The replay panel.
    void Record(bool on);
    bool Play();
    void Stop();
    void Step();

    void NextTurn();
    void ComputerShot();
    // The planned path of the last computer shot, drawn as markers (shooter demonstration).
    const std::vector<GameObject*>& pathMarkers() const { return _pathMarkers; }
    int shotsTaken() const { return _shots; }

private:
    void OnFinish(bool isGoal, Area area);
    void DrawPath();
    void ClearPath();
    Mode _mode = Mode::Player;
    std::vector<GameObject*> _pathMarkers;
    int _shots = 0, _goals = 0;
    int _stepFrames = -1;  // frames left of a single step; -1 when not stepping
};

}  // namespace tb
