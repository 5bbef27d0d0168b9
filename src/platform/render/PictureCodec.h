#pragma once
// Reading PNG and JPEG bytes: the one place the picture decoder is compiled. A picture's size is read from its
// header before anything is decoded, so a small file that claims a huge picture costs nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tb {

// Pictures that arrive from the web (icons and banners): larger sides are refused unread.
inline constexpr int kMaxDownloadedPictureSide = 4096;

// The width and height a PNG or JPEG header claims. False with `error` when the bytes are no such picture.
bool ReadPictureSize(const void* bytes, size_t size, int& width, int& height, std::string& error);

// Decodes into RGBA8, rows top to bottom, after checking the header: a side above `maxSide` is refused before
// any pixel is decoded. False with `error` (one line) on anything else that is not a whole picture.
bool DecodePictureRgba(const void* bytes, size_t size, int maxSide, int& width, int& height, std::vector<uint8_t>& rgba,
                       std::string& error);

}  // namespace tb
