#pragma once
// The goalkeeper of a match scene: its rig of bones with body colliders and renderers, the invisible clone,
// the procedural clips, the fourteen keeper and fourteen clone controllers, the curve assets, and the
// keeper's components (save behaviour, flying, walking, difficulty, recording and replay).
#include <memory>
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"

namespace tb {

// Builds the keeper standing on the goal line; returns its root object ("GoalKeeper"). The clone is the
// object "GoalKeeperClone", the recorders and the replay control sit on "ShotRecorder".
GameObject* BuildKeeper(Engine& engine);

namespace keeper_rig {
// Dive duration (seconds) and reach factor of a difficulty level's controllers.
float DiveDuration(int level);
float ReachFactor(int level);
std::shared_ptr<AnimatorController> KeeperController(int level);
std::shared_ptr<AnimatorController> CloneController(int level);
}  // namespace keeper_rig

}  // namespace tb
