#pragma once
// One row of the computer shooter's height table: at a given distance from the goal, the range of the path's
// middle height and the ranges of the height at the goal line for the lowest and the highest middle point.

namespace tb {

struct DataShootAI {
    float _distance = 0;
    float _yMid_Min = 0;
    float _yMid_Max = 0;
    float _yEnd_Min_When_Mid_Min = 0;
    float _yEnd_Max_When_Mid_Min = 0;
    float _yEnd_Min_When_Mid_Max = 0;
    float _yEnd_Max_When_Mid_Max = 0;

    DataShootAI() = default;
    DataShootAI(float distance, float yMidMin, float yEndMinWhenMidMin, float yEndMaxWhenMidMin, float yMidMax,
                float yEndMinWhenMidMax, float yEndMaxWhenMidMax)
        : _distance(distance),
          _yMid_Min(yMidMin),
          _yMid_Max(yMidMax),
          _yEnd_Min_When_Mid_Min(yEndMinWhenMidMin),
          _yEnd_Max_When_Mid_Min(yEndMaxWhenMidMin),
          _yEnd_Min_When_Mid_Max(yEndMinWhenMidMax),
          _yEnd_Max_When_Mid_Max(yEndMaxWhenMidMax) {}
};

}  // namespace tb
