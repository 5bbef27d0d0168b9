/*
 * Steps towards one end point at constant speed and swaps ends on arrival.
 */
#include "match/level/ToAndFroMotion.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace tb {

void ToAndFroMotion::Update() {
    const Vector3 target = MoveRight ? Pos2 : Pos1;
    Vector3 p = transform().localPosition();
    const Vector3 d = target - p;
    const float dist = glm::length(d);
    const float step = speed * Time::deltaTime;
    // Landing exactly on the target makes the equality test below hold and avoids dividing by a
    // zero distance.
    if (dist <= step) {
        p = target;
    } else {
        p += d / dist * step;
    }
    transform().SetLocalPosition(p);
    if (p == target) {
        MoveRight = !MoveRight;
        Debug::Log(MoveRight ? "false" : "true");
    }
}

}  // namespace tb
