// The page's image decoding worker: stb_image compiled on its own (no game, no engine state), run in a Web
// Worker so that a big sprite sheet decodes beside the game's frames instead of inside one. The worker's
// script (web/shell/image-worker.js) feeds it; the pixels are the ones the game's own decoder would make.
#define STB_IMAGE_IMPLEMENTATION
#include "engine/web/StbDecode.h"

#include <emscripten/emscripten.h>

extern "C" {

/// Decodes `size` bytes at `data`; the RGBA pixels (free them with hq_free_pixels) with their width and
/// height in `sizeOut[0..1]`, or null when the bytes are not an image of a sensible size.
EMSCRIPTEN_KEEPALIVE unsigned char* hq_decode(const unsigned char* data, int size, int* sizeOut) {
    int width = 0;
    int height = 0;
    unsigned char* pixels =
        size > 0 ? engine::web::decodeRgba(data, static_cast<size_t>(size), width, height) : nullptr;
    sizeOut[0] = width;
    sizeOut[1] = height;
    return pixels;
}

EMSCRIPTEN_KEEPALIVE void hq_free_pixels(unsigned char* pixels) {
    stbi_image_free(pixels);
}
}
