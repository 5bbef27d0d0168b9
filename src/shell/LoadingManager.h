#pragma once
// The loading screen before the match: a turning spinner, and after at least 3 s the match scene.
#include <memory>

#include "platform/core/Engine.h"

namespace tb {

class LoadingManager : public Component {
public:
    GameObject* LoadingBar = nullptr;  // the spinner, turned a fixed step every frame
    std::shared_ptr<AsyncOperation> GoTonextScene;

    // Degrees about the spinner's own Z axis, per frame (not per second).
    static constexpr float kSpinnerStep = -5.f;
    static inline const char* kNextScene = "KickScene";

    void Start() override;
    void Update() override;
};

}  // namespace tb
