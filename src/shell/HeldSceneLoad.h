#pragma once
// The loading screens' background load: wait 2 s, prepare the target scene without showing it, and once it
// is ready give it one more second before it replaces the loading screen (at least 3 s on screen in all).
#include <memory>
#include <string>

#include "platform/core/Engine.h"

namespace tb {

// Runs as a routine of the loading screen's component; `handle` (the component's field) receives the
// pending load. The routine ends when the target scene has replaced the loading screen.
Routine HeldSceneLoad(std::string sceneName, std::shared_ptr<AsyncOperation>* handle);

}  // namespace tb
