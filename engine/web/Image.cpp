// Image decoding and PNG writing in the browser build, where SDL2_image is absent: stb_image and
// stb_image_write (single-header libraries, compiled here).
#include "engine/Image.h"

#include <climits>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {
namespace {

constexpr int kMaxSide = 16384;  // larger images are refused rather than allocated

}  // namespace

bool decodeImage(const unsigned char* data, size_t size, Image& out, PixelOrder order) {
    out = Image{};
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX))
        return false;
    int w = 0;
    int h = 0;
    int channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels) || w <= 0 || h <= 0 ||
        w > kMaxSide || h > kMaxSide)
        return false;
    unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels)
        return false;
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(pixels);
    setPixelOrder(out, order);
    return true;
}

bool loadImage(const std::string& filename, Image& out, PixelOrder order) {
    bool ok = false;
    const std::vector<unsigned char> bytes = FileUtils::instance().getDataFromFile(filename, &ok);
    if (!ok) {
        out = Image{};
        return false;
    }
    return decodeImage(bytes.data(), bytes.size(), out, order);
}

bool savePng(const Image& image, const std::string& path) {
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxSide || image.height > kMaxSide ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4 ||
        image.order != PixelOrder::Rgba)
        return false;
    const bool saved =
        stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) != 0;
    if (!saved)
        log("savePng: cannot write %s", path.c_str());
    return saved;
}

}  // namespace engine
