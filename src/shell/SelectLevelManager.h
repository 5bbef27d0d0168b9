#pragma once
// The level select: one button per level, a lock icon over each locked one; the back key returns to the menu.
#include <string>
#include <vector>

#include "platform/core/Engine.h"

namespace tb {

class SelectLevelManager : public Component {
public:
    // Element i is the lock icon over the button of level i + 1.
    std::vector<GameObject*> LockIcon;

    void Start() override;
    void Update() override;

    void LevelButtonPressed(int CurrentLevel);
    // The screen's own back button does what the back key does.
    void BackButtonPressed();
};

}  // namespace tb
