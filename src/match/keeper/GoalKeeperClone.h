#pragma once
// The keeper's invisible twin: it plays the dive for the current parameters all the time, so that the
// duration of its state is the keeper's dive duration and its hand points tell how far the dive reaches.
#include "platform/core/Engine.h"

namespace tb {

class GoalKeeperClone : public Component {
public:
    static inline GoalKeeperClone* share = nullptr;
    Transform* _pointLeft = nullptr;
    Transform* _pointRight = nullptr;
    float nearDistanceLeft = 0;
    float nearDistanceRight = 0;
    Transform* cacheTrans = nullptr;

    void Awake() override;
    void FixedUpdate() override;
    void OnDestroy() override;
};

}  // namespace tb
