/*
 * Passes the given scene name straight on to the current engine.
 */
#include "shell/LoadScene.h"

namespace tb {

void LoadScene::LoadSceneName(const std::string& sceneName) { Engine::Current().LoadScene(sceneName); }

}  // namespace tb
