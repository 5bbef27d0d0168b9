#pragma once
// The side of the goal a computer shot aims at.
#include <cstdint>

namespace tb {

enum class Direction : int32_t { Left = 0, Right = 1, Both = 2 };

}  // namespace tb
