#pragma once
// Takes over the keeper's root motion: walks the keeper sideways while the controller's "move" parameter is
// -1 or +1, at the walking speed of the current difficulty level.
#include <optional>

#include "match/keeper/LevelGK.h"
#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"

namespace tb {

class GoalKeeperRootMotion : public Component {
public:
    static inline GoalKeeperRootMotion* share = nullptr;
    Animator* _animator = nullptr;
    std::optional<LevelGK> _levelGK;
    float baseSpeed = 0.4f;
    bool _shouldMove = true;

    void Awake() override;
    void Start() override;
    void OnAnimatorMove() override;
    void OnDestroy() override;
    void OnChangeLevel(const LevelGK& newLevel, int level);
};

}  // namespace tb
