/*
 * Measures at each fixed step how far along x the clone's two points lie from its body, giving
 * GoalKeeperHorizontalFly the reach of the dive.
 */
#include "match/keeper/GoalKeeperClone.h"

#include <cmath>

namespace tb {

void GoalKeeperClone::Awake() {
    share = this;
    cacheTrans = &transform();
}

void GoalKeeperClone::OnDestroy() {
    if (share == this) share = nullptr;
}

void GoalKeeperClone::FixedUpdate() {
    const float x = cacheTrans->position().x;
    if (_pointLeft) nearDistanceLeft = std::fabs(_pointLeft->position().x - x);
    if (_pointRight) nearDistanceRight = std::fabs(_pointRight->position().x - x);
}

}  // namespace tb
