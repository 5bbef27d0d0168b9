#pragma once
// Switches between the shooter's view and the view from behind the goal, where the keeper, the net and the
// wall turn see-through.
#include <memory>

#include "platform/core/Engine.h"
#include "platform/render/Render.h"

namespace tb {

class CameraSwitching : public Component {
public:
    static inline CameraSwitching* share = nullptr;
    GameObject* _cameraFront = nullptr;
    GameObject* _cameraBack = nullptr;
    bool _isFront = true;
    std::shared_ptr<Material> _matGK1, _matGK2, _matGK3;
    std::shared_ptr<Material> _matNetGoal;

    void Awake() override;
    void OnDestroy() override;
    bool IsFront() const { return _isFront; }
    void SetIsFront(bool value);
    void OnToggle_BeGoalKeeper(bool val) { SetIsFront(!val); }
    void onValueChange_FrontCamera(bool val) { SetIsFront(val); }
};

}  // namespace tb
