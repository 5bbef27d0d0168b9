/*
 * Makes a picture's smaller mip levels on the CPU by averaging blocks of pixels, each level from
 * the one before it; the full-size picture is not in the chain.
 */
#include "platform/gl/MipLevels.h"

#include <algorithm>

namespace tb::gl {

MipLevel HalveRgba(const uint8_t* src, int width, int height, int rowPixels) {
    MipLevel out;
    // Halves round down but not below 1: a height of 5 gives 2 rows, averaging source rows 0-1 and
    // 2-4.
    out.width = std::max(1, width / 2);
    out.height = std::max(1, height / 2);
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    const size_t row = static_cast<size_t>(rowPixels) * 4;
    for (int y = 0; y < out.height; ++y) {
        // Source rows and columns of this texel: two, or three where an odd size leaves one over at the end.
        const int y0 = std::min(2 * y, height - 1),
                  y1 = y == out.height - 1 ? height - 1 : std::min(2 * y + 1, height - 1);
        for (int x = 0; x < out.width; ++x) {
            const int x0 = std::min(2 * x, width - 1),
                      x1 = x == out.width - 1 ? width - 1 : std::min(2 * x + 1, width - 1);
            unsigned sum[4] = {0, 0, 0, 0};
            int n = 0;
            for (int sy = y0; sy <= y1; ++sy)
                for (int sx = x0; sx <= x1; ++sx) {
                    const uint8_t* p = src + static_cast<size_t>(sy) * row + static_cast<size_t>(sx) * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                    ++n;
                }
            // Adding n / 2 rounds to nearest: a sum of 7 over 4 pixels gives 9 / 4 = 2, not 1.
            uint8_t* d = &out.rgba[(static_cast<size_t>(y) * out.width + x) * 4];
            for (int c = 0; c < 4; ++c)
                d[c] = static_cast<uint8_t>((sum[c] + static_cast<unsigned>(n) / 2) / static_cast<unsigned>(n));
        }
    }
    return out;
}

// A 5x3 picture gives 2x1, then 1x1; a 1x1 or empty one gives no levels.
std::vector<MipLevel> MipChain(const uint8_t* rgba, int width, int height, int rowPixels) {
    std::vector<MipLevel> chain;
    if (width <= 0 || height <= 0) return chain;
    while (width > 1 || height > 1) {
        chain.push_back(HalveRgba(rgba, width, height, rowPixels));
        const MipLevel& l = chain.back();
        // Points into the level just stored. The next level is finished before push_back can move
        // the chain's storage.
        rgba = l.rgba.data();
        // Levels are packed without row padding, so the row length is now the width.
        width = rowPixels = l.width;
        height = l.height;
    }
    return chain;
}

}  // namespace tb::gl
