#pragma once
#include "platform/core/Engine.h"

namespace tb {

// Registers every scene of the game with its builder, in build order.
void RegisterScenes(Engine& engine);

void BuildKickScene(Engine& engine);

}  // namespace tb
