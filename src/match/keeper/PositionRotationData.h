#pragma once
// A bone's position and rotation relative to its parent.
#include "platform/core/Math.h"

namespace tb {

struct PositionRotationData {
    Vector3 pos{0.f};
    Quaternion rot{1, 0, 0, 0};
    PositionRotationData() = default;
    PositionRotationData(const Vector3& p, const Quaternion& r) : pos(p), rot(r) {}
};

}  // namespace tb
