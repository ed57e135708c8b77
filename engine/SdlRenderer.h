#pragma once
// The SDL_Renderer backend: hardware-accelerated into a window, or the software rasteriser into an offscreen
// surface (headless runs, render tests, screenshots). Offscreen, the surface itself is the frame, so that the
// renderer can also write its pixels directly. A window's frame is drawn into a frame texture while
// something needs to read it back: a screenshot of the last finished frame (setFrameKept, on by default),
// the letter-box fill, or clips that keep what lies under them (those of the last two seconds). Otherwise
// it is drawn straight into the window, which saves a texture the size of the window and a copy of it
// every frame; a clip that comes then reads what lies under it back from the window, once, and the frame
// texture is made again from the next frame.
//
// Blend functions the standard SDL modes express exactly (alpha, additive with source alpha, modulate,
// replace) use them; others are composed as custom modes where the renderer takes them, otherwise the
// nearest standard mode is used, chosen once per function and logged once.
//
// Clipping uses render targets and standard modes only, so it works the same in software: the stencil
// draws white-on-black into a coverage texture m and black-on-white into its inverse, and its bounding
// box is kept; the frame under that box is copied aside; the content draws straight into the frame (a
// normal clip narrows the clip rectangle to the box); at the end, inside the box only, the frame becomes
// frame * m + copy * (1 - m) (modulate, modulate, add), with m and 1 - m swapped for an inverted clip.
//
// SDL stays behind this header: its types appear here only as opaque pointers, so code that draws through
// the renderer needs neither SDL's headers nor its library.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Renderer.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace engine {

class SdlRenderer : public Renderer {
  public:
    /// A renderer for a window: accelerated when possible (vsync when asked and available), software
    /// otherwise. Null when SDL cannot make one.
    static std::unique_ptr<SdlRenderer> createForWindow(SDL_Window* window, bool vsync);
    /// A software renderer drawing into its own offscreen surface of `width` x `height` pixels.
    static std::unique_ptr<SdlRenderer> createSoftware(int width, int height);
    ~SdlRenderer() override;

    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    /// Maps the design area (origin bottom-left, y up) onto `viewport`, a rectangle in output pixels
    /// measured from the top-left corner; the rest of the output is the letter-box border (black).
    /// Until called, the design area is the whole output at one point per pixel.
    void setViewport(Size designSize, Rect viewport);
    Size designSize() const { return designSize_; }
    Rect viewport() const { return viewport_; }
    /// Output size in pixels (the window's drawable size, or the offscreen surface).
    int outputWidth() const { return outputWidth_; }
    int outputHeight() const { return outputHeight_; }
    /// Picks up a new output size (the window was resized); beginFrame does it too.
    void updateOutputSize();

    void beginFrame(Color4B clear) override;
    void endFrame() override;
    void drawTriangles(Texture2D* texture, const Vertex* vertices, int vertexCount, const uint16_t* indices,
                       int indexCount, BlendFunc blend) override;
    void beginStencil(float alphaThreshold) override;
    void beginClippedContent(bool inverted) override;
    void endClipping() override;
    bool readPixels(Image& out) override;
    void releaseTexture(Texture2D* texture) override;
    void prepareTexture(Texture2D* texture) override;

    /// True for the software rasteriser.
    bool isSoftware() const { return software_; }
    /// True when presenting waits for the display's vertical blank.
    bool hasVsync() const { return vsync_; }
    /// The renderer's name as SDL reports it ("software", "opengl" ...).
    const std::string& name() const { return name_; }
    /// True when `blend` is drawn exactly (a standard mode that equals it, or a supported custom mode).
    bool isBlendExact(BlendFunc blend);
    /// The raw SDL renderer (toasts and overlays that draw after the scene).
    SDL_Renderer* sdlRenderer() const { return renderer_; }
    /// Drawn through this renderer after the scene, in design coordinates (the host's simulated banner).
    void setSceneOverlay(std::function<void(Renderer&)> overlay) { sceneOverlay_ = std::move(overlay); }
    /// Drawn at the end of every frame, over the scene, with the frame as the render target (the host's
    /// toasts). Empty to remove.
    void setOverlay(std::function<void(SDL_Renderer*)> overlay) { overlay_ = std::move(overlay); }
    /// When on, the letter-box bars show the design area's picture, blurred, darkened and stretched to
    /// cover the whole output, instead of black (off by default).
    void setLetterBoxFill(bool on) { letterBoxFill_ = on; }
    bool letterBoxFill() const { return letterBoxFill_; }
    /// Design coordinates to output pixels.
    Vec2 designToPixel(Vec2 p) const;
    /// Whether a window's finished frame stays readable (readPixels) after it is shown. When off, frames
    /// nothing else needs to read back are drawn straight into the window and readPixels fails there.
    /// Offscreen renderers always keep it.
    void setFrameKept(bool kept) { frameKept_ = kept; }
    bool frameKept() const { return frameKept_; }
    /// True while frames are drawn through a frame texture (always offscreen).
    bool drawsThroughFrameTexture() const { return surface_ || frame_; }
    /// Frame-sized textures the renderer holds for itself now (the frame, clip targets, copies).
    int ownTargetCount() const;

  private:
    SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, SDL_Window* window);

    using BlendMode = int;  // an SDL_BlendMode
    struct PixelRect {      // an SDL_Rect
        int x = 0, y = 0, w = 0, h = 0;
    };
    struct ClipLevel;  // the targets and boxes of one nesting depth of clipping
    struct BlendChoice {
        BlendMode mode;
        bool exact;
    };

    /// The SDL mode a blend function draws with on this renderer (exact, custom or the fallback).
    BlendMode blendModeFor(BlendFunc blend);

    /// Makes the driver let go of textures destroyed since the last draw (before a new one is made).
    void letGoOfReleased();
    SDL_Texture* makeTarget();
    SDL_Texture* makeFrameSizedStreaming();  // for pixels written by the processor
    void addClipLevel();                     // the targets of one more nesting depth of clipping
    bool makeClipTargets(ClipLevel& level);
    void ensureTargets();
    void destroyTargets();
    void destroyClipTargets();
    /// A window: makes the frame texture for this frame when something needs it, or lets it go.
    void chooseFrameTarget();
    /// The letter-box bars show a picture of the design area (read back from the frame).
    bool fillsLetterBox() const;
    /// Readies this clip's masks (made or cleared where an earlier clip drew) before its first shape.
    void prepareMasks(ClipLevel& level);
    // Makes the first nesting depth's clip targets and the frame's copy, cleared, before any frame.
    void prepareFirstClip();
    SDL_Texture* currentTarget() const;
    /// There is a frame to draw into: the frame texture, offscreen the renderer's own surface, or the
    /// window itself.
    bool hasFrame() const { return frame_ || surface_ || window_; }
    /// The frame as a texture to copy from, current within `area` (offscreen, a copy of the surface).
    SDL_Texture* frameSource(const SDL_Rect& area);
    void bindTarget(SDL_Texture* target);
    SDL_Texture* textureFor(Texture2D* texture);
    SDL_Texture* upload(Texture2D& texture, SDL_Texture* reuse);
    SDL_Texture* thresholdTextureFor(Texture2D* texture, float alphaThreshold);
    void submit(SDL_Texture* texture, const Vertex* vertices, int vertexCount, const uint16_t* indices,
                int indexCount, BlendMode mode, const Color4B* forcedColor);
    bool drawUprightCopy(SDL_Texture* texture, const Vertex* vertices, int vertexCount,
                         const uint16_t* indices, int indexCount, BlendMode mode);
    struct UprightCopy {
        PixelRect part;   // of the texture
        PixelRect dst;    // in the frame
        PixelRect shown;  // of dst, within the clip and the frame
        Color4B color;
        bool scaled;
    };
    std::optional<UprightCopy> planUprightCopy(SDL_Texture* texture, const Vertex* vertices, const float* p,
                                               const uint16_t* indices);
    void drawScaledCopy(SDL_Texture* texture, void* pixels, int pitch, const UprightCopy& copy,
                        BlendMode mode);
    void forgetStretches(SDL_Texture* texture);
    bool drawTurnedQuad(SDL_Texture* texture, const Vertex* vertices, int vertexCount,
                        const uint16_t* indices, int indexCount, BlendMode mode);
    bool fillAsRect(const Vertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                    BlendMode mode, const Color4B* forcedColor);
    bool fillDirect(float x, float y, float w, float h, Color4B color, BlendMode mode);
    /// Draws go straight into the offscreen surface's pixels (not to a target, and not under a sanitizer
    /// that would check every pixel), where our own row loops may blend them.
    bool drawsIntoSurface() const;
    void drawMask(Texture2D* texture, const Vertex* vertices, int vertexCount, const uint16_t* indices,
                  int indexCount);
    void drawMaskShape(SDL_Texture* shape, const Vertex* vertices, int vertexCount, const uint16_t* indices,
                       int indexCount);
    void flushPendingRect(ClipLevel& level);
    void copyBox(SDL_Texture* source, const SDL_Rect& box, BlendMode mode);
    void fillLetterBox();
    bool stretchBars(SDL_Texture* small, int w, int h, const SDL_Rect& target, const SDL_Rect* bars,
                     uint8_t darken);

    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // offscreen software output, owned
    SDL_Window* window_ = nullptr;
    bool software_ = false;
    bool vsync_ = false;
    std::string name_;

    int outputWidth_ = 0;
    int outputHeight_ = 0;
    Size designSize_;
    Rect viewport_;
    bool viewportSet_ = false;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    PixelRect clipRect_;     // the viewport in pixels
    PixelRect currentClip_;  // the viewport, narrowed by the normal clips in force
    int hidingLevels_ = 0;   // open clips whose content cannot show

    SDL_Texture* frame_ = nullptr;      // the frame (null offscreen, where surface_ is the frame)
    SDL_Texture* frameCopy_ = nullptr;  // offscreen: parts of the surface, for copying from
    bool frameValid_ = false;           // the frame texture holds a finished frame
    bool frameKept_ = true;             // a window's finished frame stays readable
    // A window: frames left for which the frame texture is kept after a clip that read under itself, and
    // frames since a clip last drew into masks (their targets go after as long).
    static constexpr int kTargetsKeptFrames = 120;
    int frameWantedFor_ = 0;
    int framesSinceMasks_ = 0;
    bool inFrame_ = false;
    std::vector<ClipLevel> clipPool_;  // targets per nesting depth, reused across frames
    int clipDepth_ = 0;

    std::unordered_map<uint32_t, BlendChoice> blendChoices_;
    SDL_Texture* probe_ = nullptr;
    bool releasedSinceDraw_ = false;  // a texture was destroyed and nothing has been drawn since
    static constexpr size_t kLetGoAtOnceBytes = 1024 * 1024;
    struct ThresholdKey {
        Texture2D* texture;
        int threshold;
        bool operator==(const ThresholdKey&) const = default;
    };
    struct ThresholdKeyHash {
        size_t operator()(const ThresholdKey& k) const {
            return std::hash<const void*>()(k.texture) ^
                   static_cast<size_t>(k.threshold) * 0x9E3779B97F4A7C15ull;
        }
    };
    struct Mask {
        SDL_Texture* sdl = nullptr;
        unsigned generation = 0;
    };
    std::unordered_map<ThresholdKey, Mask, ThresholdKeyHash> thresholdTextures_;
    // A texture's backend slot holds the SDL_Texture this renderer made for it. The slot may also hold a
    // texture of a renderer that is gone or of another live one (tests draw one texture with several
    // renderers): only a slot found in owned_ and made for that very texture counts as ours; the others
    // are left alone and the texture is drawn from shared_ instead.
    struct Upload {
        Texture2D* texture = nullptr;
        SDL_Texture* sdl = nullptr;
        unsigned generation = 0;
    };
    std::unordered_map<SDL_Texture*, Upload> owned_;
    std::unordered_map<Texture2D*, Upload> shared_;
    std::unordered_set<SDL_Texture*> opaque_;  // uploads whose every texel is opaque
    std::vector<float> positions_;
    bool letterBoxFill_ = false;
    SDL_Texture* backdropSteps_[2] = {nullptr, nullptr};  // the design area shrunk twice: a cheap blur
    // Software only: the filled bars (a streaming texture), made again every kSoftwareFillRefresh frames
    // (two seconds).
    static constexpr int kSoftwareFillRefresh = 120;
    SDL_Texture* barsCache_ = nullptr;
    SDL_Texture* turnScratch_ = nullptr;  // software only: a turned quad resampled upright, output-sized
    std::vector<uint32_t> turnRow_;       // offscreen: one row of a turned quad's texels
    std::vector<UprightCopy> copies_;     // offscreen: the quads of one draw blended directly
    std::vector<uint32_t> fillRow_;       // offscreen: one row of a blended fill's colour
    // Offscreen: smoothly scaled parts of textures as SDL stretches them, the most recently used kept.
    struct Stretch {
        SDL_Texture* texture;
        PixelRect part;
        int w, h;
        std::vector<uint32_t> pixels;
        uint64_t used;
    };
    static constexpr size_t kStretchesKept = 2;
    std::vector<Stretch> stretches_;
    uint64_t stretchUses_ = 0;
    PixelRect barsCacheArea_;
    int barsCacheAge_ = 0;
    std::function<void(SDL_Renderer*)> overlay_;
    std::function<void(Renderer&)> sceneOverlay_;
};

}  // namespace engine
