#include "engine/Image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <cstring>
#include <optional>

#include <mutex>
#include <utility>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {
namespace {

constexpr int kMaxSide = 16384;  // larger images are refused rather than allocated

// The image library loads its codecs lazily on first use, which is not thread-safe; do it once up front.
// The shared pixel formats that decoding uses are kept alive as well, so that concurrent decodes do not
// keep creating and destroying them.
void initCodecs() {
    static std::once_flag once;
    std::call_once(once, [] {
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        for (Uint32 format : {SDL_PIXELFORMAT_RGBA32, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB24,
                              SDL_PIXELFORMAT_BGR24, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888}) {
            SDL_AllocFormat(format);
        }
    });
}

// A failed decode leaves its message in SDL's per-thread error state, which SDL frees only for threads it
// started itself. Every thread that decodes (the texture loader above all) gives that state back when it
// ends, so a broken file in the package costs nothing once the thread is gone.
struct SdlThreadStateRelease {
    SdlThreadStateRelease() = default;
    SdlThreadStateRelease(const SdlThreadStateRelease&) = delete;
    SdlThreadStateRelease& operator=(const SdlThreadStateRelease&) = delete;
    ~SdlThreadStateRelease() { SDL_TLSCleanup(); }
};

void releaseSdlStateAtThreadEnd() {
    thread_local SdlThreadStateRelease release;
    (void)release;
}

// PNG, every kind of it, decoded by libpng straight into the image's own pixels in the wanted order: no
// surface in between and no conversion pass. Empty when the bytes are not a PNG at all.
std::optional<bool> decodePng(const unsigned char* data, size_t size, Image& out, PixelOrder order) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) {
        return std::nullopt;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        png_image_free(&png);
        return false;
    }
    if (png.width == 0 || png.height == 0 || png.width > kMaxSide || png.height > kMaxSide) {
        png_image_free(&png);
        return false;
    }
    png.format = order == PixelOrder::Bgra ? PNG_FORMAT_BGRA : PNG_FORMAT_RGBA;
    out.width = static_cast<int>(png.width);
    out.height = static_cast<int>(png.height);
    out.order = order;
    out.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        out = Image{};
        return false;
    }
    return true;
}

}  // namespace

bool decodeImage(const unsigned char* data, size_t size, Image& out, PixelOrder order) {
    out = Image{};
    if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    if (const std::optional<bool> png = decodePng(data, size, out, order)) {
        return *png;
    }
    // Anything else (JPEG) through the image library.
    initCodecs();
    releaseSdlStateAtThreadEnd();
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) {
        return false;
    }
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (!loaded) {
        return false;
    }
    if (loaded->w <= 0 || loaded->h <= 0 || loaded->w > kMaxSide || loaded->h > kMaxSide) {
        SDL_FreeSurface(loaded);
        return false;
    }
    // Palettes and colour keys need the surface conversion (a key becomes transparency); every other
    // layout converts straight into the image's own pixels.
    if (SDL_ISPIXELFORMAT_INDEXED(loaded->format->format) || SDL_HasColorKey(loaded)) {
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        if (!rgba) {
            return false;
        }
        loaded = rgba;
    }
    const Uint32 format = order == PixelOrder::Bgra ? SDL_PIXELFORMAT_BGRA32 : SDL_PIXELFORMAT_RGBA32;
    out.width = loaded->w;
    out.height = loaded->h;
    out.order = order;
    out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    SDL_LockSurface(loaded);
    const bool converted = SDL_ConvertPixels(out.width, out.height, loaded->format->format, loaded->pixels,
                                             loaded->pitch, format, out.rgba.data(), out.width * 4) == 0;
    SDL_UnlockSurface(loaded);
    SDL_FreeSurface(loaded);
    if (!converted) {
        out = Image{};
        return false;
    }
    return true;
}

bool hasAsyncImageDecoder() {
    return false;
}

void decodeImageAsync(std::vector<unsigned char> data, PixelOrder order, ImageDecoded done) {
    Image image;
    const bool ok = decodeImage(data.data(), data.size(), image, order);
    done(ok, std::move(image));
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
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        return false;
    }
    initCodecs();
    // The surface only borrows the pixels; the library does not write to them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(image.rgba.data()), image.width, image.height, 32, image.width * 4,
        image.order == PixelOrder::Bgra ? SDL_PIXELFORMAT_BGRA32 : SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        return false;
    }
    const bool saved = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    if (!saved) {
        log("savePng: cannot write %s: %s", path.c_str(), IMG_GetError());
    }
    return saved;
}

}  // namespace engine
