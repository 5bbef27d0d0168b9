#pragma once
// The sound cues of a shot, in the duel and in the level game: the kick, the keeper's catch, the ball in the
// net and against the wall or a hurdle, and the goal or miss. (The posts and the bar play their own.)
#include "match/goal/Area.h"
#include "platform/core/Engine.h"

namespace tb {

class SimpleSoundLogic : public Component {
public:
    // The crowd cheers a goal here; off where the score keeper plays the cheer itself (the level game).
    bool cheerOnGoal = true;

    void Start() override;
    void OnDestroy() override;

    void OnShoot();
    void OnBallHitGK();
    void OnGoal(bool isGoal, Area area);
    void OnBallContact(const Collision& collision);

private:
    // One net sound and one block sound a shot: a ball in the net touches it several times.
    bool _netHeard = false;
    bool _blockHeard = false;
};

}  // namespace tb
