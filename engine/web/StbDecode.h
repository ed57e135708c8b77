#pragma once
// The browser build's PNG and JPEG decoding with stb_image, shared by the game (engine/web/Image.cpp) and the
// page's decoding worker (web/decoder), so both give the same pixels. Exactly one source file of a program
// defines STB_IMAGE_IMPLEMENTATION before including this.

#include <climits>
#include <cstddef>

#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

namespace engine::web {

constexpr int kMaxImageSide = 16384;  // larger images are refused rather than allocated

/// Straight RGBA8 pixels of `data` (free them with stbi_image_free), or null when it is not an image of a
/// sensible size.
inline unsigned char* decodeRgba(const unsigned char* data, size_t size, int& width, int& height) {
    width = 0;
    height = 0;
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX))
        return nullptr;
    int w = 0;
    int h = 0;
    int channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels) || w <= 0 || h <= 0 ||
        w > kMaxImageSide || h > kMaxImageSide)
        return nullptr;
    unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (pixels) {
        width = w;
        height = h;
    }
    return pixels;
}

}  // namespace engine::web
