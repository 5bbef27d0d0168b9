#pragma once
// Starts the next turn a short time after the end of each shot.
#include "match/goal/Area.h"
#include "platform/core/Engine.h"

namespace tb {

class AutoResetAfterShootFinish : public Component {
public:
    float resetAfter = 1.5f;
    bool RandomNewPos = false;

    void Start() override;
    void OnDestroy() override;
    void OnShootFinished(bool isGoal, Area area);
    void OnNewTurn();
};

}  // namespace tb
