#pragma once
#include "platform/core/Engine.h"

namespace tb {

// Registers every scene of the game with its builder, in build order.
void RegisterScenes(Engine& engine);

void BuildKickScene(Engine& engine);
// The start-up scene, "MainMenu", "SelectLevel" and "Loading", in that order.
void RegisterShellScenes(Engine& engine);

}  // namespace tb
