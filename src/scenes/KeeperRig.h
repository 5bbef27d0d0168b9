#pragma once
// The goalkeeper of a match scene: its body, colliders and components.
#include "platform/core/Engine.h"

namespace tb {

// Builds the keeper standing on the goal line; returns its root object.
GameObject* BuildKeeper(Engine& engine);

}  // namespace tb
