#pragma once
// The next-turn routine: ball, slow motion, keepers, goal watch, wall and camera back in order.
#include <functional>

#include "platform/core/Engine.h"

namespace tb {

class DemoShoot : public Component {
public:
    static inline DemoShoot* share = nullptr;
    bool _isWallKick = false;
    int initialGKLevel = 1;

    // Extra steps of the routine supplied by components that are not always in the scene (the flying
    // keeper before the keeper's reset).
    static inline std::function<void()> ResetFlyingKeeper;
    static inline std::function<void(int level)> SetKeeperLevel;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void Reset(bool shouldRandomNewPos);
    bool IsWallKick() const { return _isWallKick; }
    void SetIsWallKick(bool value);
    void OnClick_NewTurnRandomPosition() { Reset(true); }
    void OnClick_NewTurnSamePosition() { Reset(false); }

private:
    Routine ApplyInitialKeeperLevel();
};

}  // namespace tb
