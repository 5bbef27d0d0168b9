#pragma once
// Seeded random numbers: the same seed gives the same sequence on every machine.
#include <cstdint>

namespace tb {

class Random {
public:
    static void InitState(uint64_t seed);
    // Float in [min, max].
    static float Range(float min, float max);
    // Integer in [min, max), or min when max <= min.
    static int Range(int min, int max);
    static float Value();  // [0, 1]
};

}  // namespace tb
