// Text in the browser build, where SDL2_ttf and fontconfig are absent: the browser's canvas lays out and
// rasterises the text in the named family (its own font fallback covers Chinese and anything else), and the
// glyph coverage comes back as the alpha of a white image.
#include "engine/FontCache.h"

#include <emscripten.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// Measures (draw = 0) or renders (draw = 1) `text` in a CSS font; lines split at '\n', aligned 0 left,
// 1 centre, 2 right. Writes width and height to sizeOut[0..1]; when drawing, returns a malloc'd buffer of
// width * height RGBA pixels as the canvas holds them (white where covered, the coverage in alpha), else
// null. Only the text's own corner of the shared canvas is cleared and read, and its pixels are copied in
// one block (a scene's first frame draws dozens of texts).
// clang-format off
EM_JS(unsigned char*, hq_canvas_text, (const char* textPtr, const char* familyPtr, float size, int align,
                                       int draw, int* sizeOut), {
    const text = UTF8ToString(textPtr);
    const family = UTF8ToString(familyPtr) || "sans-serif";
    if (!Module.hqTextCanvas) {
        Module.hqTextCanvas = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(1, 1)
                                                                   : document.createElement("canvas");
    }
    const canvas = Module.hqTextCanvas;
    let ctx = canvas.getContext("2d", {willReadFrequently: true});
    const font = size + "px \"" + family.replace(/\x22/g, "") + "\", sans-serif";
    ctx.font = font;
    const lines = text.split("\n");
    const ascent = Math.ceil(size * 0.95);
    const lineHeight = Math.ceil(size * 1.2);
    let width = 0;
    for (const line of lines) width = Math.max(width, Math.ceil(ctx.measureText(line).width));
    const height = lineHeight * (lines.length - 1) + Math.ceil(size * 1.2);
    HEAP32[sizeOut >> 2] = width;
    HEAP32[(sizeOut >> 2) + 1] = height;
    if (!draw || width <= 0 || height <= 0) return 0;
    if (canvas.width < width || canvas.height < height) {
        canvas.width = Math.max(canvas.width, width);
        canvas.height = Math.max(canvas.height, height);
        ctx = canvas.getContext("2d", {willReadFrequently: true});
    }
    ctx.clearRect(0, 0, width, height);
    ctx.font = font;
    ctx.fillStyle = "#fff";
    ctx.textBaseline = "alphabetic";
    ctx.textAlign = "left";
    lines.forEach((line, i) => {
        const w = ctx.measureText(line).width;
        const x = align === 1 ? (width - w) / 2 : align === 2 ? width - w : 0;
        ctx.fillText(line, Math.round(x), i * lineHeight + ascent);
    });
    const pixels = ctx.getImageData(0, 0, width, height).data;
    const out = _malloc(pixels.length);
    if (out) HEAPU8.set(pixels, out);
    return out;
});

// clang-format on

int alignCode(TextAlignment align) {
    return align == TextAlignment::Center ? 1 : align == TextAlignment::Right ? 2 : 0;
}

}  // namespace

FontCache& FontCache::instance() {
    static FontCache cache;
    return cache;
}

void FontCache::prepareInBackground() {}

FontCache::~FontCache() = default;

void FontCache::clear() {
    ttfReady_ = false;  // nothing is held: the browser keeps its own fonts
}

std::string FontCache::resolve(const std::string& family, std::string_view) {
    return family.empty() ? std::string("sans-serif") : family;
}

TTF_Font* FontCache::font(const std::string&, int) {
    return nullptr;
}

bool FontCache::measureText(std::string_view text, const std::string& family, float size, int& width,
                            int& height) {
    width = height = 0;
    const int px = static_cast<int>(std::lround(size));
    if (text.empty() || px <= 0)
        return false;
    int measured[2] = {0, 0};
    hq_canvas_text(std::string(text).c_str(), resolve(family).c_str(), static_cast<float>(px), 0, 0,
                   measured);
    width = measured[0];
    height = measured[1];
    return width > 0 && height > 0;
}

bool FontCache::renderText(std::string_view text, const std::string& family, float size, TextAlignment align,
                           Image& out) {
    out = Image{};
    const int px = static_cast<int>(std::lround(size));
    if (text.empty() || px <= 0)
        return false;
    int measured[2] = {0, 0};
    unsigned char* coverage = hq_canvas_text(std::string(text).c_str(), resolve(family).c_str(),
                                             static_cast<float>(px), alignCode(align), 1, measured);
    if (!coverage)
        return false;
    out.width = measured[0];
    out.height = measured[1];
    const size_t bytes = static_cast<size_t>(out.width) * out.height * 4;
    out.rgba.assign(coverage, coverage + bytes);
    std::free(coverage);
    for (size_t i = 0; i < bytes; i += 4)  // white, the coverage in alpha (the canvas leaves 0 where bare)
        out.rgba[i] = out.rgba[i + 1] = out.rgba[i + 2] = 255;
    return true;
}

}  // namespace engine
