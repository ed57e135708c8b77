#pragma once
// Images made in memory for drawing tests and benchmarks.

#include <cstddef>
#include <cstdint>

#include "engine/Image.h"
#include "engine/Math.h"

namespace hqtest {

/// A `w` x `h` RGBA image, each pixel what `fill(x, y)` returns (an engine::Color4B), rows top first.
template <typename F>
engine::Image makeImage(int w, int h, F fill) {
    engine::Image image;
    image.width = w;
    image.height = h;
    image.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const engine::Color4B c = fill(x, y);
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    return image;
}

}  // namespace hqtest
