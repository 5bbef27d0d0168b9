#pragma once
#include <cstdint>

#include "platform/core/Event.h"

namespace tb {

// Scoring area of the goal mouth.
enum class Area : int32_t { Top = 0, Left = 1, Right = 2, Normal = 3, CornerLeft = 4, CornerRight = 5, None = 6 };

const char* AreaName(Area a);

// (isGoal, area): raised once per judged shot.
using GoalEvent = Event<bool, Area>;

}  // namespace tb
