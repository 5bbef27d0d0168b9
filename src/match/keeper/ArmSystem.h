#pragma once
// The three bones of one of the keeper's arms, shoulder to hand.
#include "platform/core/Object.h"

namespace tb {

struct ArmSystem {
    Transform* bone1 = nullptr;
    Transform* bone2 = nullptr;
    Transform* bone3 = nullptr;
};

}  // namespace tb
