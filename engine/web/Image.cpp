// Image decoding and PNG writing in the browser build, where SDL2_image is absent: stb_image and
// stb_image_write (single-header libraries, compiled here). Asynchronous decodes go to the page's decoding
// worker (Module.hqImageDecoder, started by the loading page; web/decoder), which runs the same decoder; the
// pixels come back between frames. Without the worker, or when it fails, images decode here.
#include "engine/Image.h"

#include <emscripten/emscripten.h>

#include <map>
#include <utility>

#define STB_IMAGE_IMPLEMENTATION
#include "engine/web/StbDecode.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {
namespace {

struct PendingDecode {
    std::vector<unsigned char> data;  // kept to decode here should the worker fail
    PixelOrder order = PixelOrder::Rgba;
    ImageDecoded done;
    Image image;
};
std::map<int, PendingDecode> pendingDecodes;
int nextDecodeId = 1;
int decodedHere = 0;  // pictures decoded on the page's thread, not by the worker

}  // namespace
}  // namespace engine

// clang-format off
EM_JS(int, hq_image_decoder_ready, (), {
    return Module.hqImageDecoder && !Module.hqImageDecoder.failed ? 1 : 0;
});
// The worker answers on the page's event loop; the reply's pixels are copied into the pending image.
EM_JS(void, hq_image_decode_start, (int id, const unsigned char* data, int size), {
    const decoder = Module.hqImageDecoder;
    decoder.onDecoded = decoder.onDecoded || function(reply) {
        if (!reply.pixels) {
            Module._hq_image_decoded(reply.id, reply.failed ? -1 : 0);
            return;
        }
        const at = Module._hq_image_pixels(reply.id, reply.width, reply.height);
        if (at) HEAPU8.set(reply.pixels, at);
        Module._hq_image_decoded(reply.id, at ? 1 : -1);
    };
    decoder.decode(id, HEAPU8.slice(data, data + size));
});
// clang-format on

namespace engine {

bool decodeImage(const unsigned char* data, size_t size, Image& out, PixelOrder order) {
    out = Image{};
    int w = 0;
    int h = 0;
    ++decodedHere;
    unsigned char* pixels = web::decodeRgba(data, size, w, h);
    if (!pixels)
        return false;
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(pixels);
    setPixelOrder(out, order);
    return true;
}

bool hasAsyncImageDecoder() {
    return hq_image_decoder_ready() != 0;
}

void decodeImageAsync(std::vector<unsigned char> data, PixelOrder order, ImageDecoded done) {
    if (!hasAsyncImageDecoder() || data.empty() || data.size() > static_cast<size_t>(INT_MAX)) {
        Image image;
        const bool ok = decodeImage(data.data(), data.size(), image, order);
        done(ok, std::move(image));
        return;
    }
    const int id = nextDecodeId++;
    PendingDecode& pending = pendingDecodes[id];
    pending.data = std::move(data);
    pending.order = order;
    pending.done = std::move(done);
    hq_image_decode_start(id, pending.data.data(), static_cast<int>(pending.data.size()));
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
    if (image.width <= 0 || image.height <= 0 || image.width > web::kMaxImageSide ||
        image.height > web::kMaxImageSide ||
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

extern "C" {

// Room for the worker's pixels of decode `id`: null when the decode is unknown or the size is not sensible.
EMSCRIPTEN_KEEPALIVE unsigned char* hq_image_pixels(int id, int width, int height) {
    auto it = engine::pendingDecodes.find(id);
    if (it == engine::pendingDecodes.end() || width <= 0 || height <= 0 ||
        width > engine::web::kMaxImageSide || height > engine::web::kMaxImageSide)
        return nullptr;
    engine::Image& image = it->second.image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return image.rgba.data();
}

// Decode `id` is over: 1 the pixels are in, 0 the bytes are not an image, -1 the worker could not decode
// (the image decodes here instead).
EMSCRIPTEN_KEEPALIVE void hq_image_decoded(int id, int status) {
    auto node = engine::pendingDecodes.extract(id);
    if (node.empty())
        return;
    engine::PendingDecode& pending = node.mapped();
    bool ok = status == 1;
    if (status < 0)
        ok = engine::decodeImage(pending.data.data(), pending.data.size(), pending.image, pending.order);
    else if (ok)
        engine::setPixelOrder(pending.image, pending.order);  // the worker gives R, G, B, A
    else
        pending.image = engine::Image{};
    pending.done(ok, std::move(pending.image));
}
}

// Pictures decoded on the page's own thread so far (the page's probe reports it: a scene's first frame
// should find its pictures decoded by the worker).
extern "C" EMSCRIPTEN_KEEPALIVE int hq_web_decoded_here() {
    return engine::decodedHere;
}
