#pragma once
// A texture: its size, a slot where the renderer keeps whatever it made for it (created lazily on first
// draw), and its decoded pixels until the renderer has made that. Destroying the texture tells the
// renderer to drop its copy.
//
// The renderer's copy is the one that lasts: once it is made, a texture that knows where its pixels come
// from (a file, a text it renders) lets go of its decoded copy, and brings it back from that source on the
// rare occasions something needs the pixels again (an alpha-tested stencil, a second renderer, a renderer
// that lost its textures). A texture with no source keeps its pixels.

#include <functional>
#include <string>

#include "engine/Image.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace engine {

class Texture2D : public Ref {
  public:
    /// Makes the pixels again, in any order; false when it cannot (the file is gone, say).
    using PixelSource = std::function<bool(Image&)>;

    /// A texture that takes over `image` (autoreleased), or null when the image is empty.
    static Texture2D* createWithImage(Image&& image);
    Texture2D();
    ~Texture2D() override;
    /// Takes over `image`; false when it is empty.
    bool initWithImage(Image&& image);

    /// Size in pixels (one pixel is one design point).
    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    Size getContentSize() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
    /// The decoded pixels if they are held now (empty once let go; see pixels()).
    const Image& getImage() const { return image_; }
    /// The decoded pixels, brought back from the source if they were let go; null when they cannot be.
    /// Main thread.
    const Image* pixels();
    /// Where to get the pixels again once they are let go (empty: they are kept).
    void setPixelSource(PixelSource source) { source_ = std::move(source); }
    bool hasPixelSource() const { return static_cast<bool>(source_); }
    /// The renderer has made its copy: drop the decoded one if it can be brought back. True if dropped.
    bool releasePixels();
    /// The pixels are held in the renderer's wanted byte order, reordering them in place if needed.
    void setPixelOrder(PixelOrder order) { engine::setPixelOrder(image_, order); }

    /// Where the texture came from ("" when made from memory).
    const std::string& getPath() const { return path_; }
    void setPath(const std::string& path) { path_ = path; }

    /// The renderer's own object for this texture, and a number that changes when the pixels change
    /// (unique across textures, so a texture made at a dead one's address never matches the old one).
    void* getBackendHandle() const { return backendHandle_; }
    void setBackendHandle(void* handle) { backendHandle_ = handle; }
    unsigned getGeneration() const { return generation_; }

    /// Pixels are sampled smoothly (true, the default) or nearest.
    void setAntiAliased(bool smooth) { antiAliased_ = smooth; }
    bool isAntiAliased() const { return antiAliased_; }

    /// The byte order renderers want images decoded in (the desktop renderer takes B, G, R, A); decoders
    /// of textures use it so that uploads need no conversion.
    static PixelOrder preferredPixelOrder();
    static void setPreferredPixelOrder(PixelOrder order);

  private:
    Image image_;
    int width_ = 0;
    int height_ = 0;
    PixelSource source_;
    std::string path_;
    void* backendHandle_ = nullptr;
    unsigned generation_ = 0;
    bool antiAliased_ = true;
};

}  // namespace engine
