#pragma once
// Mip levels made on the processor: each level the box average of 2x2 texels of the one above (the last row or
// column of an odd size folded into its neighbour), down to 1x1. A software rasteriser compiles a program of
// its own for every glGenerateMipmap, which made the first frame wait for a compiler; these levels cost a pass
// over the picture and no driver work.
#include <cstdint>
#include <vector>

namespace tb::gl {

struct MipLevel {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4
};

// The level below `src` (width x height RGBA8, rows `rowPixels` apart): max(1, width / 2) by max(1, height / 2).
MipLevel HalveRgba(const uint8_t* src, int width, int height, int rowPixels);

// Every level below the picture, from half its size to 1x1.
std::vector<MipLevel> MipChain(const uint8_t* rgba, int width, int height, int rowPixels);

}  // namespace tb::gl
