/*
 * Turns a string into a texture of its pixels and draws that texture as one tinted rectangle.
 * Setters store a value and call render(), which rasterises the text and works out textRect_, the
 * text's place inside the content. draw() reads that rectangle and cuts it to any fixed
 * dimensions. The two share renderedScale_: draw() compares it with the view's present scale and
 * renders again when they differ.
 */
#include "engine/Label.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/View.h"

namespace engine {

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float size,
                                   const Size& dimensions, TextAlignment hAlignment,
                                   TextVAlignment vAlignment) {
    auto* label = new Label();
    return autoreleaseIfInitialised(
        label, label->initWithSystemFont(text, font, size, dimensions, hAlignment, vAlignment));
}

bool Label::initWithSystemFont(const std::string& text, const std::string& font, float size,
                               const Size& dimensions, TextAlignment hAlignment, TextVAlignment vAlignment) {
    // Written as a negated test so that a NaN size is refused along with zero and negative ones.
    if (!Node::init() || !(size > 0))
        return false;
    text_ = text;
    font_ = font;
    size_ = size;
    dimensions_ = dimensions;
    hAlign_ = hAlignment;
    vAlign_ = vAlignment;
    setAnchorPoint({0.5f, 0.5f});
    render();
    return true;
}

void Label::setString(const std::string& text) {
    if (text == text_)
        return;
    text_ = text;
    render();
}

void Label::setSystemFontName(const std::string& font) {
    if (font == font_)
        return;
    font_ = font;
    render();
}

void Label::setSystemFontSize(float size) {
    if (!(size > 0) || size == size_)
        return;
    size_ = size;
    render();
}

void Label::setDimensions(float width, float height) {
    // A zero or negative side means "fit the text" on that axis, so negatives are stored as 0.
    dimensions_ = Size(std::max(0.0f, width), std::max(0.0f, height));
    render();
}

void Label::setHorizontalAlignment(TextAlignment alignment) {
    if (alignment == hAlign_)
        return;
    hAlign_ = alignment;
    render();
}

void Label::setVerticalAlignment(TextVAlignment alignment) {
    if (alignment == vAlign_)
        return;
    vAlign_ = alignment;
    render();
}

float Label::pixelScale() {
    // Text is rasterised at the size it shows on screen, so it stays sharp in a large window.
    const float scale = Director::instance().getView().getScaleY();
    // Rounds to the nearest quarter, so small changes of window size keep the same texture: a
    // scale of 1.3 gives 5.2, rounds to 5, and becomes 1.25. Below 1 the text is still rendered at
    // full size.
    return std::clamp(std::round(scale * 4.0f) / 4.0f, 1.0f, 4.0f);
}

void Label::render() {
    Image image;
    // The old texture goes first, so empty text or a failed render leaves nothing stale to draw.
    texture_ = nullptr;
    float w = 0;
    float h = 0;
    renderedScale_ = pixelScale();
    if (!text_.empty() &&
        FontCache::instance().renderText(text_, font_, size_ * renderedScale_, hAlign_, image)) {
        // Pixels go back to node points here: size 20 at scale 1.25 renders at 25, and an image
        // 100 pixels wide then takes 80 points.
        w = static_cast<float>(image.width) / renderedScale_;
        h = static_cast<float>(image.height) / renderedScale_;
        texture_ = Texture2D::createWithImage(std::move(image));
        // The callback holds copies, with the size already scaled, and not the label itself. It
        // therefore reproduces this texture's pixels even after the label has changed or gone.
        if (texture_) {
            // Once drawn, the text's pixels live in the renderer; they can be rendered again if needed.
            texture_->setPixelSource(
                [text = text_, font = font_, size = size_ * renderedScale_, align = hAlign_](Image& out) {
                    return FontCache::instance().renderText(text, font, size, align, out);
                });
        }
    }
    // Each axis is decided alone, so a label can have a fixed width and a height that follows its
    // text.
    const Size content(dimensions_.width > 0 ? dimensions_.width : w,
                       dimensions_.height > 0 ? dimensions_.height : h);
    // With a content width of 100 and text 60 wide, x is 0, 20 or 40 for left, centre and right.
    // Text 140 wide and centred starts at -20, and draw() cuts the overhang.
    float x = 0;
    if (hAlign_ == TextAlignment::Center)
        x = (content.width - w) / 2;
    else if (hAlign_ == TextAlignment::Right)
        x = content.width - w;
    float y = content.height - h;  // top
    if (vAlign_ == TextVAlignment::Center)
        y = (content.height - h) / 2;
    else if (vAlign_ == TextVAlignment::Bottom)
        y = 0;
    textRect_ = Rect(x, y, w, h);
    setContentSize(content);
}

void Label::draw(Renderer& renderer, const AffineTransform& world) {
    // Both scales are whole quarters, which floats hold exactly, so the comparison is reliable.
    // render() records the scale even when it fails, so failed text is not tried again on every
    // frame.
    if (!text_.empty() && pixelScale() != renderedScale_)
        render();  // the window was resized
    if (!texture_)
        return;
    const Color3B node = getDisplayedColor();
    const auto alpha = static_cast<uint8_t>(textColor_.a * getDisplayedOpacity() / 255);
    if (alpha == 0)
        return;
    const Color4B color{static_cast<uint8_t>(textColor_.r * node.r / 255),
                        static_cast<uint8_t>(textColor_.g * node.g / 255),
                        static_cast<uint8_t>(textColor_.b * node.b / 255), alpha};
    // Text wider than fixed dimensions is clipped to them rather than spilling over its neighbours.
    const Rect& r = textRect_;
    const Size cs = getContentSize();
    const float x0 = std::max(r.minX(), 0.0f);
    // An axis without a fixed dimension keeps the text's own edge as its limit.
    const float x1 = std::min(r.maxX(), dimensions_.width > 0 ? cs.width : r.maxX());
    const float y0 = std::max(r.minY(), dimensions_.height > 0 ? 0.0f : r.minY());
    const float y1 = std::min(r.maxY(), dimensions_.height > 0 ? cs.height : r.maxY());
    // No overlap means nothing to draw; it also keeps a zero width or height out of the divisions
    // below.
    if (x1 <= x0 || y1 <= y0)
        return;
    // The cut edges become fractions of the texture. Centred text 140 wide in a width of 100 spans
    // -20 to 120, so u runs from 20/140 to 120/140. v is measured from the top edge because image
    // rows run downwards while y runs upwards.
    const float u0 = (x0 - r.minX()) / r.size.width;
    const float u1 = (x1 - r.minX()) / r.size.width;
    const float v0 = (r.maxY() - y1) / r.size.height;
    const float v1 = (r.maxY() - y0) / r.size.height;
    const Vertex vertices[4] = {{world.apply({x0, y0}), {u0, v1}, color},
                                {world.apply({x1, y0}), {u1, v1}, color},
                                {world.apply({x0, y1}), {u0, v0}, color},
                                {world.apply({x1, y1}), {u1, v0}, color}};
    // Two triangles share the diagonal from bottom right to top left.
    static constexpr uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    renderer.drawTriangles(texture_.get(), vertices, 4, indices, 6, blend_);
}

}  // namespace engine
