#pragma once
// The splash screen of the start-up scene: after at least 3 s it hands over to the main menu.
#include <memory>

#include "platform/core/Engine.h"

namespace tb {

class LoadingMenu : public Component {
public:
    GameObject* LoadingBar = nullptr;  // shown as the scene has it; never moved
    std::shared_ptr<AsyncOperation> GoTonextScene;

    void Start() override;

    static inline const char* kNextScene = "MainMenu";
};

}  // namespace tb
