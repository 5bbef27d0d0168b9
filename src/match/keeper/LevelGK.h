#pragma once
// One goalkeeper difficulty level: responsiveness figure, sideways walking speed factor and the extra
// flying distance of the dive.

namespace tb {

struct LevelGK {
    float _responsive = 0;
    float _moveSpeed = 0;
    float _flyDistance = 0;

    LevelGK() = default;
    // Note the order: responsive, flyDistance, moveSpeed.
    LevelGK(float responsive, float flyDistance, float moveSpeed)
        : _responsive(responsive), _moveSpeed(moveSpeed), _flyDistance(flyDistance) {}
};

}  // namespace tb
