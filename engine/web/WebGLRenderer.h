#pragma once
// The browser's renderer: WebGL 1 on a page canvas. Triangles arrive in design coordinates and are mapped
// through the view's viewport (the letter-box the View computes) onto the canvas's drawing buffer; outside
// the design area stays black. Blend factors map one to one onto WebGL's, so the screen-like
// (ONE_MINUS_DST_COLOR, ONE) draws exactly, with no fallback. Clipping uses the stencil buffer: each level
// of nesting adds one to the stencil where its mask draws (inside the levels around it), and its content
// draws where the stencil equals its level (inverted: the level around it); leaving a level draws the mask
// again, subtracting one.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/Renderer.h"

namespace engine {

class WebGLRenderer : public Renderer {
  public:
    /// A renderer on the canvas matching the CSS selector (with a stencil buffer); null when WebGL is
    /// missing.
    static std::unique_ptr<WebGLRenderer> create(const std::string& canvasSelector);
    ~WebGLRenderer() override;

    /// The design area and where it lands in the drawing buffer, in pixels (origin top-left).
    void setViewport(Size designSize, Rect viewport);
    /// The drawing buffer's size, read again after the host resized the canvas.
    void updateOutputSize();
    int outputWidth() const { return width_; }
    int outputHeight() const { return height_; }
    /// Drawn after the scene in design coordinates, inside the frame.
    void setSceneOverlay(std::function<void(Renderer&)> overlay) { sceneOverlay_ = std::move(overlay); }

    void beginFrame(Color4B clear) override;
    void endFrame() override;
    void drawTriangles(Texture2D* texture, const Vertex* vertices, int vertexCount, const uint16_t* indices,
                       int indexCount, BlendFunc blend) override;
    void beginStencil(float alphaThreshold) override;
    void beginClippedContent(bool inverted) override;
    void endClipping() override;
    /// Reads the frame drawn so far in this turn of the browser's loop (the buffer is not kept after it).
    bool readPixels(Image& out) override;
    void releaseTexture(Texture2D* texture) override;
    /// Uploads the texture now (a load completing ahead of its scene), so that the scene's first frame
    /// does not; its pixels go once WebGL has them, as after a draw's upload.
    void prepareTexture(Texture2D* texture) override;

  private:
    struct TextureEntry {
        unsigned id = 0;
        unsigned generation = 0;
    };
    struct MaskDraw {
        Texture2D* texture;
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
    };
    struct ClipLevel {
        float threshold = 1.0f;
        bool inverted = false;
        bool buildingMask = true;
        std::vector<MaskDraw> mask;
    };

    WebGLRenderer() = default;
    bool init(const std::string& canvasSelector);
    /// The program, buffers and white texel, and the state the drawing relies on, in the current context.
    bool makeResources();
    static int onContextLost(int eventType, const void* reserved, void* self);
    static int onContextRestored(int eventType, const void* reserved, void* self);
    unsigned textureFor(Texture2D* texture);
    void submit(Texture2D* texture, const Vertex* vertices, int vertexCount, const uint16_t* indices,
                int indexCount, float alphaReference);
    void applyClipState();

    int context_ = 0;
    int width_ = 0;
    int height_ = 0;
    Size design_{720.0f, 1280.0f};
    Rect viewport_{0.0f, 0.0f, 720.0f, 1280.0f};
    bool viewportSet_ = false;
    bool lost_ = false;
    unsigned program_ = 0;
    unsigned vertexBuffer_ = 0;
    unsigned indexBuffer_ = 0;
    unsigned whiteTexture_ = 0;
    int mapLocation_ = -1;
    int alphaRefLocation_ = -1;
    BlendFunc currentBlend_{};
    bool blendSet_ = false;
    std::unordered_map<Texture2D*, TextureEntry> textures_;
    std::vector<ClipLevel> clips_;
    std::function<void(Renderer&)> sceneOverlay_;
};

}  // namespace engine
