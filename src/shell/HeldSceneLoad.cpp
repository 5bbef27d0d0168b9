#include "shell/HeldSceneLoad.h"

namespace tb {

Routine HeldSceneLoad(std::string sceneName, std::shared_ptr<AsyncOperation>* handle) {
    co_await WaitForSeconds{2};
    std::shared_ptr<AsyncOperation> op = Engine::Current().LoadSceneAsync(sceneName);
    *handle = op;
    op->allowSceneActivation = false;
    for (;;) {
        if (op->isDone) co_return;
        // A held load stops at 0.9: everything is prepared but the switch to the new scene.
        if (op->progress == 0.9f) {
            co_await WaitForSeconds{1};
            op->allowSceneActivation = true;
            break;
        }
        co_await NextFrame{};
    }
    while (!op->isDone) co_await NextFrame{};
}

}  // namespace tb
