/*
 * Holds one 64-bit generator state for the whole program. Each draw advances it, so an extra draw
 * anywhere shifts the numbers that later callers get.
 */
#include "platform/core/Random.h"

namespace tb {

namespace {
// xorshift64*: tiny, fast and fully specified, unlike the standard distributions.
uint64_t g_state = 0x9E3779B97F4A7C15ull;
uint64_t Next() {
    g_state ^= g_state >> 12;
    g_state ^= g_state << 25;
    g_state ^= g_state >> 27;
    return g_state * 2685821657736338717ull;
}
}  // namespace

void Random::InitState(uint64_t seed) {
    g_state = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    // A zero state would stay zero through every shift and xor.
    if (g_state == 0) g_state = 1;
    Next();
}

// The top 24 bits fit a float exactly, and the largest, 16777215, gives exactly 1.
float Random::Value() { return static_cast<float>(Next() >> 40) / static_cast<float>((1u << 24) - 1); }

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

int Random::Range(int min, int max) {
    if (max <= min) return min;
    // An int would overflow on a span such as INT_MIN to INT_MAX.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>(Next() % span));
}

}  // namespace tb
