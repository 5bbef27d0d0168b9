#pragma once
// The duel's sound cues: the kick, the keeper's catch, and the goal or miss.
#include "match/goal/Area.h"
#include "platform/core/Engine.h"

namespace tb {

class SimpleSoundLogic : public Component {
public:
    void Start() override;
    void OnDestroy() override;

    void OnShoot();
    void OnBallHitGK();
    void OnGoal(bool isGoal, Area area);
};

}  // namespace tb
