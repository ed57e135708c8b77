#pragma once
// Decoded images: straight (not premultiplied) RGBA8 pixels, rows top to bottom.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

/// Decodes PNG (and whatever else the image library reads) from memory. Thread-safe; false on bad data.
bool decodeImage(const unsigned char* data, size_t size, Image& out);
/// Reads a file through the file utilities (package files decoded by the decode table) and decodes it.
bool loadImage(const std::string& filename, Image& out);
/// Writes a PNG file; false when the image is empty or inconsistent or the file cannot be written.
bool savePng(const Image& image, const std::string& path);

}  // namespace engine
