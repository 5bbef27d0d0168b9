/*
 * Compiles the stb_image decoder into this source and wraps it in two checked calls. Decoding goes
 * through ReadPictureSize first, so the length and the claimed dimensions are checked before pixel
 * memory is asked for. Failures return false with a one-line reason in error.
 */
#include "platform/render/PictureCodec.h"

#include <climits>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_FAILURE_USERMSG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tb {

namespace {
bool FitsDecoder(const void* bytes, size_t size, std::string& error) {
    if (!bytes || size == 0) {
        error = "no picture data";
        return false;
    }
    // The decoder takes its length as an int, so a larger size_t would be cut by the casts below.
    if (size > static_cast<size_t>(INT_MAX)) {
        error = "picture data too large";
        return false;
    }
    return true;
}
}  // namespace

bool ReadPictureSize(const void* bytes, size_t size, int& width, int& height, std::string& error) {
    // Cleared first, so a refusal for missing or oversized data leaves 0 x 0 and not the caller's
    // old values.
    width = height = 0;
    if (!FitsDecoder(bytes, size, error)) return false;
    int n = 0;
    if (!stbi_info_from_memory(static_cast<const stbi_uc*>(bytes), static_cast<int>(size), &width, &height, &n)) {
        const char* why = stbi_failure_reason();
        error = std::string("not a picture: ") + (why ? why : "unknown format");
        return false;
    }
    return true;
}

bool DecodePictureRgba(const void* bytes, size_t size, int maxSide, int& width, int& height, std::vector<uint8_t>& rgba,
                       std::string& error) {
    if (!ReadPictureSize(bytes, size, width, height, error)) return false;
    // On this refusal width and height keep the claimed size. A side equal to maxSide is still
    // accepted.
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) {
        error = "picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is out of range";
        return false;
    }
    int w = 0, h = 0, n = 0;
    // The final 4 forces four channels whatever the file holds; n receives the file's own count
    // and is not used.
    stbi_uc* data = stbi_load_from_memory(static_cast<const stbi_uc*>(bytes), static_cast<int>(size), &w, &h, &n, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        error = std::string("not a picture: ") + (why ? why : "unknown format");
        return false;
    }
    // The header was read once already; a decoder that disagrees with it is not trusted either.
    if (w != width || h != height) {
        stbi_image_free(data);
        error = "picture size changed while decoding";
        return false;
    }
    // The cast comes first so the product is computed in size_t. rgba is written only here, so a
    // failed call leaves its old contents, and the decoder's buffer is released once copied.
    rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return true;
}

}  // namespace tb
