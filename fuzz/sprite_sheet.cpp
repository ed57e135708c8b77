// Sprite-sheet property list -> frames on a small texture. Whatever the sheet says, every frame that is
// added must lie inside the texture, and the cache must stay consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/AutoreleasePool.h"
#include "engine/Image.h"
#include "engine/Plist.h"
#include "engine/RefPtr.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"

namespace {

engine::Texture2D* sheetTexture() {
    // The texture is built once, on the first call, and the static RefPtr holds it for the rest of
    // the process, so draining the autorelease pool after each input does not end its life.
    static engine::RefPtr<engine::Texture2D> texture = [] {
        engine::Image image;
        image.width = 64;
        image.height = 64;
        image.rgba.assign(64 * 64 * 4, 0xFF);
        return engine::RefPtr<engine::Texture2D>(engine::Texture2D::createWithImage(std::move(image)));
    }();
    return texture.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto sheet = engine::parsePlist(std::string_view(reinterpret_cast<const char*>(data), size));
    if (sheet) {
        engine::SpriteFrameCache& cache = engine::SpriteFrameCache::instance();
        const int added = cache.addSpriteFramesWithDictionary(*sheet, sheetTexture());
        // The cache is emptied after each sheet, so its count covers this sheet alone and cannot
        // be below the number reported as added.
        if (added < 0 || static_cast<size_t>(added) > cache.getSpriteFrameCount()) {
            std::abort();
        }
        if (const engine::PlistValue* frames = sheet->find("frames"); frames && frames->dict()) {
            for (const auto& [name, entry] : *frames->dict()) {
                const engine::SpriteFrame* frame = cache.getSpriteFrameByName(name);
                // A listed name may have no frame in the cache; only frames that were really added
                // are measured.
                if (!frame) {
                    continue;
                }
                const engine::Rect& r = frame->getRect();
                // A rotated frame lies on its side in the texture, so width and height swap: a 10
                // x 30 rect covers 30 x 10 texels.
                const float w = frame->isRotated() ? r.size.height : r.size.width;
                const float h = frame->isRotated() ? r.size.width : r.size.height;
                // Written as a negated conjunction so that a NaN coordinate, for which every
                // comparison is false, aborts too.
                if (!(r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + w <= 64 && r.origin.y + h <= 64)) {
                    std::abort();
                }
            }
        }
        // The cache is shared by all runs; frames left here would be found again under the next
        // input.
        cache.removeSpriteFrames();
    }
    engine::AutoreleasePool::instance().drain();
    return 0;
}
