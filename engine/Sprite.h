#pragma once
// A node that shows a texture rectangle or a sprite frame as one quad. The content size is the frame's
// original (untrimmed) size, so trimmed frames keep their layout; the quad sits where the trimmed image
// lies inside it. Tint (colour) and opacity multiply the texels.

#include <string>

#include "engine/Node.h"
#include "engine/RefPtr.h"
#include "engine/Renderer.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

namespace engine {

class Sprite : public Node {
  public:
    /// An empty sprite (no texture, draws nothing until given a frame).
    static Sprite* create();
    /// A sprite of the whole image at `path`, loaded through the texture cache; null if it cannot load.
    static Sprite* create(const std::string& path);
    static Sprite* create(const std::string& path, const Rect& rect);
    /// A sprite of the named frame of the sprite-frame cache; null if there is no such frame.
    static Sprite* createWithSpriteFrameName(const std::string& frameName);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);

    bool init() override;
    virtual bool initWithFile(const std::string& path);
    virtual bool initWithFile(const std::string& path, const Rect& rect);
    virtual bool initWithSpriteFrameName(const std::string& frameName);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);

    /// Shows `frame` (texture, rectangle, rotation, offset) and takes its original size as content size.
    virtual void setSpriteFrame(SpriteFrame* frame);
    /// Shows the named frame of the sprite-frame cache; an unknown name leaves the sprite as it is.
    void setSpriteFrame(const std::string& frameName);
    /// Same as setSpriteFrame.
    void setDisplayFrame(SpriteFrame* frame) { setSpriteFrame(frame); }
    /// The frame shown now (a new frame object describing the current texture rectangle, autoreleased).
    SpriteFrame* getSpriteFrame() const;
    /// True if the sprite shows exactly `frame` (same texture, rectangle and rotation).
    bool isFrameDisplayed(const SpriteFrame* frame) const;

    /// Shows `rect` of the current texture, untrimmed; the content size becomes the rect's size.
    void setTextureRect(const Rect& rect);
    void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return rect_; }
    bool isTextureRectRotated() const { return rectRotated_; }
    /// Offset of the trimmed image's centre from the content's centre.
    const Vec2& getOffsetPosition() const { return unflippedOffset_; }
    virtual void setTexture(Texture2D* texture);
    /// Loads `path` through the texture cache and shows all of it.
    void setTexture(const std::string& path);
    Texture2D* getTexture() const { return texture_.get(); }

    void setFlippedX(bool flipped) { flippedX_ = flipped; }
    void setFlippedY(bool flipped) { flippedY_ = flipped; }
    bool isFlippedX() const { return flippedX_; }
    bool isFlippedY() const { return flippedY_; }
    void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
    const BlendFunc& getBlendFunc() const { return blend_; }

    /// The quad's four corners in node points: bottom-left, bottom-right, top-left, top-right, and the
    /// texture coordinates that go with them (flips and rotation applied).
    void getQuad(Vec2 positions[4], Vec2 texCoords[4]) const;
    void draw(Renderer& renderer, const AffineTransform& world) override;

  protected:
    Sprite();

  private:
    RefPtr<Texture2D> texture_;
    Rect rect_;
    bool rectRotated_ = false;
    Vec2 unflippedOffset_;
    bool flippedX_ = false;
    bool flippedY_ = false;
    BlendFunc blend_ = BlendFunc::alpha();
};

}  // namespace engine
