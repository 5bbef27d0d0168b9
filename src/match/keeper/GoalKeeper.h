#pragma once
// The goalkeeper's turn interface: reset at every turn and the ball-touch flag the posts clear.
#include "platform/core/Engine.h"

namespace tb {

class GoalKeeper : public Component {
public:
    static inline GoalKeeper* share = nullptr;
    int _isTouchedTheBall = 0;

    void Awake() override;
    void OnDestroy() override;
    virtual void reset();
};

}  // namespace tb
