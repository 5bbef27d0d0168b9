#pragma once
// Holds the marker objects of the computer shooter's planned path (one empty object per path point).
#include <cstdint>
#include <vector>

#include "platform/core/Engine.h"

namespace tb {

class MyMultiSelection : public Component {
public:
    std::vector<GameObject*> _gos;
    int32_t count = 0;
};

}  // namespace tb
