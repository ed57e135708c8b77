/*
 * Draws a plain rectangle in the node's own colour and opacity. The factories and init() all end
 * in the three-argument initWithColor(), which stores the fill in the node's colour, opacity and
 * content size. draw() reads those back each time, so later changes to them show without further
 * work.
 */
#include "engine/LayerColor.h"

#include <new>

#include "engine/Director.h"

namespace engine {

namespace {
// The allocation does not throw, so `layer` may be null; the && then skips the initialiser and
// passes false on.
template <typename Init>
LayerColor* make(LayerColor* layer, Init init) {
    return autoreleaseIfInitialised(layer, layer && init(*layer));
}
}  // namespace

LayerColor::LayerColor() = default;

LayerColor* LayerColor::create() {
    return make(new (std::nothrow) LayerColor, [](LayerColor& layer) { return layer.init(); });
}

LayerColor* LayerColor::create(const Color4B& color) {
    return make(new (std::nothrow) LayerColor, [&](LayerColor& layer) { return layer.initWithColor(color); });
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    return make(new (std::nothrow) LayerColor,
                [&](LayerColor& layer) { return layer.initWithColor(color, width, height); });
}

bool LayerColor::init() {
    return initWithColor({0, 0, 0, 0});
}

// The design size is read once here, so the layer does not follow later changes to it.
bool LayerColor::initWithColor(const Color4B& color) {
    const Size win = Director::instance().getWinSize();
    return initWithColor(color, win.width, win.height);
}

// The colour's alpha becomes the node's opacity, because a node colour has only red, green and
// blue.
bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
    setContentSize({width, height});
    return true;
}

void LayerColor::changeWidth(float width) {
    setContentSize({width, getContentSize().height});
}
void LayerColor::changeHeight(float height) {
    setContentSize({getContentSize().width, height});
}
void LayerColor::changeWidthAndHeight(float width, float height) {
    setContentSize({width, height});
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& world) {
    const Size size = getContentSize();
    const Color3B rgb = getDisplayedColor();
    const uint8_t alpha = getDisplayedOpacity();
    // A fully transparent or empty layer, such as one from the plain create(), submits nothing to
    // the renderer.
    if (alpha == 0 || size.width <= 0.0f || size.height <= 0.0f)
        return;
    const Color4B color{rgb.r, rgb.g, rgb.b, alpha};
    // Corners go bottom left, bottom right, top left, top right, the order the indices below rely
    // on. All four share one colour, so the fill is even.
    const Vertex vertices[4] = {{world.apply({0, 0}), {0, 1}, color},
                                {world.apply({size.width, 0}), {1, 1}, color},
                                {world.apply({0, size.height}), {0, 0}, color},
                                {world.apply({size.width, size.height}), {1, 0}, color}};
    static constexpr uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    // The null texture makes this a fill by vertex colour alone.
    renderer.drawTriangles(nullptr, vertices, 4, indices, 6, blend_);
}

}  // namespace engine
