#pragma once
#include "platform/core/Engine.h"

namespace tb {

// Moves a hurdle back and forth between two local positions.
class ToAndFroMotion : public Component {
public:
    Vector3 Pos1{0.f};
    Vector3 Pos2{0.f};
    bool MoveRight = true;
    float speed = 1.f;
    void Update() override;
};

}  // namespace tb
