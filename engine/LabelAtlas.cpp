/*
 * Builds one textured quad per mapped byte of a string and keeps the quads in node space.
 * setString() rebuilds them, while draw() only transforms and tints a copy, so moving or
 * recolouring the label needs no rebuild. The texture and cell sizes must be set before the text
 * is laid out, and initWithString() keeps that order.
 */
#include "engine/LabelAtlas.h"

#include "engine/Log.h"
#include "engine/TextureCache.h"

namespace engine {

LabelAtlas* LabelAtlas::create(const std::string& text, const std::string& charMapFile, int itemWidth,
                               int itemHeight, int startCharMap) {
    auto* label = new LabelAtlas();
    return autoreleaseIfInitialised(
        label, label->initWithString(text, charMapFile, itemWidth, itemHeight, startCharMap));
}

bool LabelAtlas::initWithString(const std::string& text, const std::string& charMapFile, int itemWidth,
                                int itemHeight, int startCharMap) {
    Texture2D* texture = TextureCache::instance().addImage(charMapFile);
    if (!texture) {
        log("LabelAtlas: cannot load %s", charMapFile.c_str());
        return false;
    }
    return initWithString(text, texture, itemWidth, itemHeight, startCharMap);
}

bool LabelAtlas::initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap) {
    // rebuild() divides by the cell sizes, so they must be positive once a texture is set.
    if (!Node::init() || !texture || itemWidth <= 0 || itemHeight <= 0)
        return false;
    texture_ = texture;
    itemWidth_ = itemWidth;
    itemHeight_ = itemHeight;
    startChar_ = startCharMap;
    setAnchorPoint({0.0f, 0.0f});
    setString(text);
    return true;
}

void LabelAtlas::setString(const std::string& text) {
    text_ = text;
    rebuild();
}

void LabelAtlas::rebuild() {
    vertices_.clear();
    indices_.clear();
    // The width counts bytes, including those without a cell, so a character of several UTF-8
    // bytes takes several cells.
    setContentSize(Size(static_cast<float>(text_.size() * itemWidth_), static_cast<float>(itemHeight_)));
    // This must come before the divisions: until a texture is set, the cell sizes are still zero.
    if (!texture_)
        return;
    const int texW = texture_->getPixelsWide();
    const int texH = texture_->getPixelsHigh();
    // Whole cells only; a strip narrower than a cell at the right or bottom edge is ignored.
    const int columns = texW / itemWidth_;
    const int rows = texH / itemHeight_;
    if (columns <= 0 || rows <= 0)
        return;
    const Color4B white{255, 255, 255, 255};
    // Indices are 16 bits wide, so quads stop at 65532 vertices, which is 16383 characters; the
    // rest are not drawn.
    for (size_t i = 0; i < text_.size() && vertices_.size() + 4 <= 65535; ++i) {
        // The unsigned cast keeps bytes above 127 from turning negative. With a map starting at
        // 48, the character '5' (53) gives index 5.
        const int index = static_cast<unsigned char>(text_[i]) - startChar_;
        // Skipping adds no quad, but i still advances, which leaves the gap.
        if (index < 0 || index >= columns * rows)
            continue;
        // In a 64 x 32 texture with 16 x 16 cells there are 4 columns, so index 5 is column 1, row
        // 1: u0 is 0.25 and v0 is 0.5. v0 is the cell's top edge and goes to the upper two
        // vertices.
        const float u0 = static_cast<float>((index % columns) * itemWidth_) / texW;
        const float v0 = static_cast<float>((index / columns) * itemHeight_) / texH;
        const float u1 = u0 + static_cast<float>(itemWidth_) / texW;
        const float v1 = v0 + static_cast<float>(itemHeight_) / texH;
        const float x0 = static_cast<float>(i * itemWidth_);
        const float x1 = x0 + itemWidth_;
        const float y1 = static_cast<float>(itemHeight_);
        const auto base = static_cast<uint16_t>(vertices_.size());
        vertices_.push_back({{x0, 0}, {u0, v1}, white});
        vertices_.push_back({{x1, 0}, {u1, v1}, white});
        vertices_.push_back({{x0, y1}, {u0, v0}, white});
        vertices_.push_back({{x1, y1}, {u1, v0}, white});
        for (uint16_t k : {0, 1, 2, 2, 1, 3})
            indices_.push_back(static_cast<uint16_t>(base + k));
    }
}

void LabelAtlas::draw(Renderer& renderer, const AffineTransform& world) {
    if (vertices_.empty())
        return;
    const uint8_t alpha = getDisplayedOpacity();
    if (alpha == 0)
        return;
    const Color3B rgb = getDisplayedColor();
    // The stored vertices stay untransformed for the next frame; the scratch buffer is a member so
    // its memory is reused between draws.
    scratch_.resize(vertices_.size());
    for (size_t i = 0; i < vertices_.size(); ++i)
        scratch_[i] = {
            world.apply(vertices_[i].position), vertices_[i].texCoord, {rgb.r, rgb.g, rgb.b, alpha}};
    renderer.drawTriangles(texture_.get(), scratch_.data(), static_cast<int>(scratch_.size()),
                           indices_.data(), static_cast<int>(indices_.size()), blend_);
}

}  // namespace engine
