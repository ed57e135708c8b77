#pragma once
// Decoded images: straight (not premultiplied) 8-bit pixels, four bytes each, rows top to bottom, in
// R, G, B, A byte order unless decoded for a renderer that takes B, G, R, A.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

/// The order of a pixel's four bytes in memory.
enum class PixelOrder : uint8_t { Rgba, Bgra };

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, in `order`
    PixelOrder order = PixelOrder::Rgba;
};

/// Reorders the image's bytes in place (no copy).
inline void setPixelOrder(Image& image, PixelOrder order) {
    if (image.order == order)
        return;
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        std::swap(image.rgba[i], image.rgba[i + 2]);
    image.order = order;
}

/// Decodes PNG (and whatever else the image library reads) from memory, straight into `order`.
/// Thread-safe; false on bad data.
bool decodeImage(const unsigned char* data, size_t size, Image& out, PixelOrder order = PixelOrder::Rgba);
/// Called with the decoded image, or with false and an empty image when the bytes are not a picture.
using ImageDecoded = std::function<void(bool ok, Image&& image)>;
/// True where the platform decodes images beside the main thread without threads of ours (the browser
/// build's decoding worker).
bool hasAsyncImageDecoder();
/// Decodes `data` into `order` with that decoder: `done` runs later on the main thread, between frames.
/// Without one the image decodes now and `done` runs before this returns.
void decodeImageAsync(std::vector<unsigned char> data, PixelOrder order, ImageDecoded done);
/// Reads a file through the file utilities (package files decoded by the decode table) and decodes it.
bool loadImage(const std::string& filename, Image& out, PixelOrder order = PixelOrder::Rgba);
/// Writes a PNG file; false when the image is empty or inconsistent or the file cannot be written.
bool savePng(const Image& image, const std::string& path);

}  // namespace engine
