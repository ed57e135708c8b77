#pragma once
// A rectangle of a texture that a sprite shows. Sprite sheets pack frames trimmed of their transparent
// border and possibly rotated: `rect` is the frame's area in the texture (for a rotated frame, width and
// height are those of the upright image, and the texture holds it turned 90 degrees clockwise), `offset`
// is the trimmed image's centre relative to the original image's centre (y up), `originalSize` the
// untrimmed size.

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/RefPtr.h"
#include "engine/Texture2D.h"

namespace engine {

class SpriteFrame : public Ref {
  public:
    /// A frame of the whole `rect` of `texture`, untrimmed and upright (autoreleased), or null.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                          const Vec2& offset, const Size& originalSize);
    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                         const Size& originalSize);

    Texture2D* getTexture() const { return texture_.get(); }
    void setTexture(Texture2D* texture) { texture_ = texture; }
    const Rect& getRect() const { return rect_; }
    void setRect(const Rect& rect) { rect_ = rect; }
    bool isRotated() const { return rotated_; }
    void setRotated(bool rotated) { rotated_ = rotated; }
    const Vec2& getOffset() const { return offset_; }
    void setOffset(const Vec2& offset) { offset_ = offset; }
    const Size& getOriginalSize() const { return originalSize_; }
    void setOriginalSize(const Size& size) { originalSize_ = size; }
    /// A copy sharing the texture (autoreleased).
    SpriteFrame* clone() const;

  private:
    RefPtr<Texture2D> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
};

}  // namespace engine
