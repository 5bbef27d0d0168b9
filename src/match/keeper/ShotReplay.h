#pragma once
// The replay control: puts the ball back where the last shot began, then plays the recorded ball and keeper
// again; when both have finished it hands the player back the turn that the replay interrupted. From the
// request to the hand-back no turn is live: the shot controller takes no swipe. The replay shows the turn
// that was played (the keeper's body shown or not, its hurdles where they stood), and the hand-back restores
// the turn it interrupted, each moving hurdle where it stood and heading the way it went.
#include <vector>

#include "platform/core/Engine.h"

namespace tb {

class ShotReplay : public Component {
public:
    static inline ShotReplay* share = nullptr;
    float handBackAfter = 1.5f;  // seconds of game time between the end of a replay and the new turn
    // The objects that make up a turn besides the ball (scene content): their activation and local position
    // at each shot are what the replay shows again.
    std::vector<GameObject*> turnObjects;

    // True from a replay request until the turn is handed back: no shot may be taken meanwhile.
    static bool Busy() { return share && share->_replaying; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Replays the last shot; false (with a log line) when no shot has been recorded yet or a shot is in
    // flight.
    bool ReplayLastShot();
    // Ends a replay at once and hands the turn back.
    void StopReplay();
    bool replaying() const { return _replaying; }

private:
    Routine Run();
    void HandBack();
    void Abandon();
    void OnShoot();
    void OnFinishShoot() { _shotFinished = true; }
    void OnNewTurn();

    struct TurnState {
        GameObject* object;
        bool active;
        Vector3 localPosition;
        bool moveRight;  // a moving hurdle's heading (ToAndFroMotion)
    };
    std::vector<TurnState> Capture() const;
    static void Apply(const std::vector<TurnState>& turn);
    std::vector<TurnState> _shotTurn;  // the turn of the recorded shot
    std::vector<TurnState> _liveTurn;  // the turn the replay interrupted
    bool _replaying = false;
    bool _preparingTurn = false;   // a new turn of our own is being prepared
    bool _shotFinished = false;    // the current turn's shot has been judged
    bool _nextSpot = false;        // the interrupted turn was over: the hand-back goes on to the next turn
    float _turnX = 0, _turnZ = 0;  // the spot of the turn the replay interrupted
};

}  // namespace tb
