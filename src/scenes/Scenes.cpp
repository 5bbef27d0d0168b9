#include "scenes/Scenes.h"

namespace tb {

void RegisterScenes(Engine& engine) {
    // Build order: the shell's scenes first (the start-up scene is index 0, "MainMenu" index 1), then the match.
    RegisterShellScenes(engine);
    engine.RegisterScene("KickScene", BuildKickScene);
    engine.RegisterScene("DuelScene", BuildDuelScene);
    engine.RegisterScene("Workshop", BuildWorkshopScene);
    engine.RegisterScene("Daily", BuildDailyScene);
}

}  // namespace tb
