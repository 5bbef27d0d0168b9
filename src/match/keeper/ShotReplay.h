#pragma once
// The replay control: puts the ball back where the last shot began, then plays the recorded ball and keeper
// again; when both have finished it hands the player back the turn that the replay interrupted.
#include "platform/core/Engine.h"

namespace tb {

class ShotReplay : public Component {
public:
    static inline ShotReplay* share = nullptr;
    float handBackAfter = 1.5f;  // seconds of game time between the end of a replay and the new turn

    void Awake() override;
    void OnDestroy() override;

    // Replays the last shot; false (with a log line) when no shot has been recorded yet.
    bool ReplayLastShot();
    void StopReplay();
    bool replaying() const { return _replaying; }

private:
    Routine Run();
    bool _replaying = false;
    float _turnX = 0, _turnZ = 0;  // the spot of the turn the replay interrupted
};

}  // namespace tb
