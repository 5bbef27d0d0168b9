#pragma once
// Reading the window tests' captures: a pixel at screen coordinates and the colours the tests look for.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/gl/Picture.h"

namespace tb::test {

struct Rgb {
    int r, g, b;
};

// A pixel of a capture at screen coordinates (origin bottom-left, y up), clamped to the picture.
inline Rgb At(const Picture& p, int x, int y) {
    x = std::clamp(x, 0, p.width - 1);
    y = std::clamp(y, 0, p.height - 1);
    const uint8_t* px = &p.rgba[(static_cast<size_t>(p.height - 1 - y) * p.width + x) * 4];
    return {px[0], px[1], px[2]};
}
inline bool Grass(Rgb c) { return c.g > c.r + 25 && c.g > c.b + 25; }
inline bool Yellow(Rgb c) { return c.r > 200 && c.g > 200 && c.b < 90; }

}  // namespace tb::test
