#pragma once
// The banner of a shot that is no goal, in the style of the goal banner: "SAVED!" when the keeper got to the
// ball during the shot, "MISSED" otherwise. The goal banner itself stays with the game manager.
#include "platform/render/Ui.h"

namespace tb {

class ShotOutcome : public Component {
public:
    Text* Label = nullptr;
    UiAnimation* Show = nullptr;

    void Start() override;
    void OnDestroy() override;

private:
    void onFinish(bool isGoal);
    bool keeperTouched_ = false;
};

}  // namespace tb
