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

// [0, 1) from one draw of a standard engine. The engines are specified to the bit, the standard
// distributions are not: the desktop's C++ library and the browser build's give other numbers for the same
// draws, so code that must agree on both builds maps the draws itself.
inline float UnitFloat(uint64_t draw64) { return static_cast<float>(draw64 >> 40) * 0x1.0p-24f; }
inline double UnitDouble(uint32_t draw32) { return static_cast<double>(draw32) * 0x1.0p-32; }

}  // namespace tb
