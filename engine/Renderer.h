#pragma once
// The seam between the scene graph and a drawing backend. Nodes turn themselves into coloured, textured
// triangles in window-independent design coordinates (origin bottom-left, y up); the backend maps design
// coordinates to pixels, blends, clips with a stencil and reads back the frame. Backends: SDL_Renderer
// (hardware or software) and a null backend that only counts.

#include <cstdint>
#include <functional>

#include "engine/Image.h"
#include "engine/Math.h"

namespace engine {

class Texture2D;

/// Blend factors, named as the usual source/destination factors.
enum class BlendFactor : uint8_t {
    Zero,
    One,
    SrcAlpha,
    OneMinusSrcAlpha,
    DstColor,
    OneMinusDstColor,
    SrcColor,
    OneMinusSrcColor
};

struct BlendFunc {
    BlendFactor src = BlendFactor::SrcAlpha;
    BlendFactor dst = BlendFactor::OneMinusSrcAlpha;
    constexpr bool operator==(const BlendFunc&) const = default;
    static constexpr BlendFunc alpha() { return {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha}; }
    static constexpr BlendFunc additive() { return {BlendFactor::SrcAlpha, BlendFactor::One}; }
    /// Screen-like brightening: source one-minus-destination-colour, destination one.
    static constexpr BlendFunc screen() { return {BlendFactor::OneMinusDstColor, BlendFactor::One}; }
};

struct Vertex {
    Vec2 position;  // design coordinates
    Vec2 texCoord;  // 0..1, (0,0) top-left of the texture
    Color4B color;  // tint and opacity, multiplied with the texel
};

class Renderer {
  public:
    virtual ~Renderer() = default;

    /// Starts a frame: clears to `clear`; the design area is `designSize` shown through the view's viewport.
    virtual void beginFrame(Color4B clear) = 0;
    virtual void endFrame() = 0;

    /// Draws indexed triangles; `texture` may be null for solid colour.
    virtual void drawTriangles(Texture2D* texture, const Vertex* vertices, int vertexCount,
                               const uint16_t* indices, int indexCount, BlendFunc blend) = 0;

    /// Stencil clipping. Draws between beginStencil and beginClippedContent build the mask (only where
    /// their texels' alpha exceeds `alphaThreshold`); draws between beginClippedContent and endClipping are
    /// shown inside the mask, or everywhere outside it when `inverted`. Clips may nest.
    virtual void beginStencil(float alphaThreshold) = 0;
    virtual void beginClippedContent(bool inverted) = 0;
    virtual void endClipping() = 0;

    /// Reads the last finished frame (screenshots, render tests). False when the backend cannot.
    virtual bool readPixels(Image& out) { return false; }

    /// The texture is going away: drop whatever the backend made for it.
    virtual void releaseTexture(Texture2D* texture) {}
    /// Makes the backend's copy of `texture` now instead of at its first draw (images loaded ahead of the
    /// scene that shows them, so that its first frame uploads nothing).
    virtual void prepareTexture(Texture2D* texture) {}

    /// Statistics of the last frame.
    int drawCalls() const { return drawCalls_; }
    int triangles() const { return triangles_; }

  protected:
    int drawCalls_ = 0;
    int triangles_ = 0;
};

}  // namespace engine
