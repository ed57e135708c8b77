/*
 * Creates frames that hold a reference to their texture plus a copy of the rectangle and trim
 * data; both factories and clone() end in initWithTexture.
 */
#include "engine/SpriteFrame.h"

#include <new>

namespace engine {

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    // Zero offset and an original size equal to the rectangle mean nothing was trimmed.
    return createWithTexture(texture, rect, false, {}, rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                            const Vec2& offset, const Size& originalSize) {
    auto* frame = new (std::nothrow) SpriteFrame;
    return autoreleaseIfInitialised(
        frame, frame && frame->initWithTexture(texture, rect, rotated, offset, originalSize));
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize) {
    texture_ = texture;
    rect_ = rect;
    rotated_ = rotated;
    offset_ = offset;
    originalSize_ = originalSize;
    return true;
}

SpriteFrame* SpriteFrame::clone() const {
    // The copy has its own values, so changing its rectangle leaves this frame alone.
    return createWithTexture(texture_.get(), rect_, rotated_, offset_, originalSize_);
}

}  // namespace engine
