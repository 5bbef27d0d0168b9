#pragma once
// The level select: one button per level, a lock icon over each locked one, the best stars under each open
// level's number and a completed mark on each completed one; the back key returns to the menu.
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Ui.h"

namespace tb {

class SelectLevelManager : public Component {
public:
    // Element i is the lock icon over the button of level i + 1.
    std::vector<GameObject*> LockIcon;
    // Element i is on the button of level i + 1: its stars (filled for the best earned, hollow for the rest)
    // and its completed mark.
    std::vector<Text*> StarsText;
    std::vector<GameObject*> CompletedMark;

    // The stars as the level select writes them: `stars` filled, the rest of three hollow.
    static std::string StarsLine(int stars);

    void Start() override;
    void Update() override;

    void LevelButtonPressed(int CurrentLevel);
    // The screen's own back button does what the back key does.
    void BackButtonPressed();
};

}  // namespace tb
