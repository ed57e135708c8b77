/*
 * Builds sprites and turns their state into triangles for the renderer. The factories allocate,
 * run one init method and hand the result over for autorelease; the init methods that take an
 * image or frame end in setSpriteFrame or the three-argument initWithTexture, which set texture,
 * rectangle, rotation and content size. The trim offset comes from a frame and is cleared by the
 * one-argument setTextureRect. At draw time getQuad combines these with the flips, and draw adds
 * tint and transform, so a changed setting shows at the next draw without a rebuild step.
 */
#include "engine/Sprite.h"

#include <new>
#include <utility>

#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"

namespace engine {

namespace {
template <typename Init>
Sprite* make(Sprite* sprite, Init init) {
    // A failed nothrow allocation leaves sprite null, and && then skips init, so the flag passed
    // on is false.
    return autoreleaseIfInitialised(sprite, sprite && init(*sprite));
}
}  // namespace

Sprite::Sprite() {
    setAnchorPoint({0.5f, 0.5f});
}

Sprite* Sprite::create() {
    return make(new (std::nothrow) Sprite, [](Sprite& s) { return s.init(); });
}
Sprite* Sprite::create(const std::string& path) {
    return make(new (std::nothrow) Sprite, [&](Sprite& s) { return s.initWithFile(path); });
}
Sprite* Sprite::create(const std::string& path, const Rect& rect) {
    return make(new (std::nothrow) Sprite, [&](Sprite& s) { return s.initWithFile(path, rect); });
}
Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    return make(new (std::nothrow) Sprite, [&](Sprite& s) { return s.initWithSpriteFrameName(frameName); });
}
Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return make(new (std::nothrow) Sprite, [&](Sprite& s) { return s.initWithSpriteFrame(frame); });
}
Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return make(new (std::nothrow) Sprite, [&](Sprite& s) { return s.initWithTexture(texture); });
}
Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return make(new (std::nothrow) Sprite,
                [&](Sprite& s) { return s.initWithTexture(texture, rect, rotated); });
}

bool Sprite::init() {
    return Node::init();
}

bool Sprite::initWithFile(const std::string& path) {
    Texture2D* texture = TextureCache::instance().addImage(path);
    return texture && initWithTexture(texture);
}

bool Sprite::initWithFile(const std::string& path, const Rect& rect) {
    Texture2D* texture = TextureCache::instance().addImage(path);
    return texture && initWithTexture(texture, rect, false);
}

bool Sprite::initWithSpriteFrameName(const std::string& frameName) {
    return initWithSpriteFrame(SpriteFrameCache::instance().getSpriteFrameByName(frameName));
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    // The qualified call runs this class's init() even if a subclass overrides it, so a subclass
    // init() that itself calls an initWith method does not recurse.
    if (!frame || !Sprite::init())
        return false;
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture)
        return false;
    return initWithTexture(texture, Rect({0, 0}, texture->getContentSize()), false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!texture || !Sprite::init())
        return false;
    texture_ = texture;
    setTextureRect(rect, rotated, rect.size);
    return true;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame)
        return;
    // The frame's values are copied and the frame itself is not kept, so later changes to it do
    // not reach this sprite.
    texture_ = frame->getTexture();
    rect_ = frame->getRect();
    rectRotated_ = frame->isRotated();
    unflippedOffset_ = frame->getOffset();
    setContentSize(frame->getOriginalSize());
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    setSpriteFrame(SpriteFrameCache::instance().getSpriteFrameByName(frameName));
}

SpriteFrame* Sprite::getSpriteFrame() const {
    return SpriteFrame::createWithTexture(texture_.get(), rect_, rectRotated_, unflippedOffset_,
                                          getContentSize());
}

bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const {
    // The sprite keeps no frame pointer, so the comparison is by value: a separate but equal frame
    // object matches, and offset and original size play no part.
    return frame && frame->getTexture() == texture_.get() && frame->getRect() == rect_ &&
           frame->isRotated() == rectRotated_;
}

void Sprite::setTextureRect(const Rect& rect) {
    // Clears an offset left by an earlier trimmed frame; the three-argument overload leaves it as
    // it is.
    unflippedOffset_ = {};
    setTextureRect(rect, false, rect.size);
}

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    rect_ = rect;
    rectRotated_ = rotated;
    setContentSize(untrimmedSize);
}

void Sprite::setTexture(Texture2D* texture) {
    texture_ = texture;
    // A rectangle already chosen survives a texture swap; only one with neither width nor height
    // is replaced by the whole image.
    if (texture && rect_.size.width <= 0.0f && rect_.size.height <= 0.0f)
        setTextureRect(Rect({0, 0}, texture->getContentSize()));
}

void Sprite::setTexture(const std::string& path) {
    // Unlike the overload above, a loaded image replaces the current rectangle. A failed load
    // changes nothing.
    if (Texture2D* texture = TextureCache::instance().addImage(path)) {
        texture_ = texture;
        setTextureRect(Rect({0, 0}, texture->getContentSize()));
    }
}

void Sprite::getQuad(Vec2 positions[4], Vec2 texCoords[4]) const {
    const Size content = getContentSize();
    const float w = rect_.size.width, h = rect_.size.height;
    // Offsets run from centre to centre, so mirroring the sprite mirrors the offset. With content
    // 100x80, rectangle 60x40 and offset (5, -10), the lower-left corner is at (20 + 5, 20 - 10) =
    // (25, 10); flipped in x it is at (15, 10).
    const float offsetX = flippedX_ ? -unflippedOffset_.x : unflippedOffset_.x;
    const float offsetY = flippedY_ ? -unflippedOffset_.y : unflippedOffset_.y;
    const float x0 = (content.width - w) / 2.0f + offsetX;
    const float y0 = (content.height - h) / 2.0f + offsetY;
    positions[0] = {x0, y0};
    positions[1] = {x0 + w, y0};
    positions[2] = {x0, y0 + h};
    positions[3] = {x0 + w, y0 + h};

    const float texW = texture_ ? static_cast<float>(texture_->getPixelsWide()) : 1.0f;
    const float texH = texture_ ? static_cast<float>(texture_->getPixelsHigh()) : 1.0f;
    if (!rectRotated_) {
        float left = rect_.origin.x / texW, right = (rect_.origin.x + w) / texW;
        float top = rect_.origin.y / texH, bottom = (rect_.origin.y + h) / texH;
        if (flippedX_)
            std::swap(left, right);
        if (flippedY_)
            std::swap(top, bottom);
        // Texture rows count downwards while node y grows upwards, so without a flip the bottom
        // corners take the larger coordinate.
        texCoords[0] = {left, bottom};
        texCoords[1] = {right, bottom};
        texCoords[2] = {left, top};
        texCoords[3] = {right, top};
    } else {
        // Stored turned clockwise: the image's left edge runs along the region's top edge.
        float left = rect_.origin.x / texW, right = (rect_.origin.x + h) / texW;
        float top = rect_.origin.y / texH, bottom = (rect_.origin.y + w) / texH;
        // The image's x axis runs down the region here, so a horizontal flip swaps top and bottom,
        // and a vertical one swaps left and right.
        if (flippedX_)
            std::swap(top, bottom);
        if (flippedY_)
            std::swap(left, right);
        texCoords[0] = {left, top};
        texCoords[1] = {left, bottom};
        texCoords[2] = {right, top};
        texCoords[3] = {right, bottom};
    }
}

void Sprite::draw(Renderer& renderer, const AffineTransform& world) {
    if (!texture_ || rect_.size.width <= 0.0f || rect_.size.height <= 0.0f)
        return;
    const uint8_t alpha = getDisplayedOpacity();
    if (alpha == 0)
        return;
    const Color3B rgb = getDisplayedColor();
    const Color4B color{rgb.r, rgb.g, rgb.b, alpha};
    Vec2 positions[4], texCoords[4];
    getQuad(positions, texCoords);
    Vertex vertices[5];
    for (int i = 0; i < 4; ++i)
        vertices[i] = {world.apply(positions[i]), texCoords[i], color};
    if (!rectRotated_) {
        // Both triangles share the diagonal between corners 1 and 2 and run in the same direction.
        static constexpr uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        renderer.drawTriangles(texture_.get(), vertices, 4, indices, 6, blend_);
        return;
    }
    // A turned frame goes as a fan around its centre: some backends turn an axis-aligned two-triangle quad
    // into a blit, which can mirror the texture but not turn it.
    vertices[4] = {(vertices[0].position + vertices[3].position) * 0.5f, (texCoords[0] + texCoords[3]) * 0.5f,
                   color};
    // Goes round the corners in the order 0, 1, 3, 2, each edge forming a triangle with centre
    // vertex 4.
    static constexpr uint16_t fan[12] = {0, 1, 4, 1, 3, 4, 3, 2, 4, 2, 0, 4};
    renderer.drawTriangles(texture_.get(), vertices, 5, fan, 12, blend_);
}

}  // namespace engine
