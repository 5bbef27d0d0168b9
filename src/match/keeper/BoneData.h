#pragma once
// A snapshot of one arm: each bone's position and rotation relative to its parent.
#include "match/keeper/ArmSystem.h"
#include "match/keeper/PositionRotationData.h"

namespace tb {

struct BoneData {
    PositionRotationData bone1, bone2, bone3;
    BoneData() = default;
    BoneData(const Transform* b1, const Transform* b2, const Transform* b3)
        : bone1(Snap(b1)), bone2(Snap(b2)), bone3(Snap(b3)) {}
    explicit BoneData(const ArmSystem& arm) : BoneData(arm.bone1, arm.bone2, arm.bone3) {}

private:
    static PositionRotationData Snap(const Transform* t) {
        return t ? PositionRotationData(t->localPosition(), t->localRotation()) : PositionRotationData();
    }
};

}  // namespace tb
