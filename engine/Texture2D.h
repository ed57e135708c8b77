#pragma once
// A texture: decoded pixels kept on the CPU side plus a slot where the renderer keeps whatever it made
// for them (created lazily on first draw). Destroying the texture tells the renderer to drop its copy.

#include <string>

#include "engine/Image.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace engine {

class Texture2D : public Ref {
  public:
    /// A texture that takes over `image` (autoreleased), or null when the image is empty.
    static Texture2D* createWithImage(Image&& image);
    Texture2D();
    ~Texture2D() override;
    /// Takes over `image`; false when it is empty.
    bool initWithImage(Image&& image);

    /// Size in pixels (one pixel is one design point).
    int getPixelsWide() const { return image_.width; }
    int getPixelsHigh() const { return image_.height; }
    Size getContentSize() const {
        return {static_cast<float>(image_.width), static_cast<float>(image_.height)};
    }
    const Image& getImage() const { return image_; }
    /// Where the texture came from ("" when made from memory).
    const std::string& getPath() const { return path_; }
    void setPath(const std::string& path) { path_ = path; }

    /// The renderer's own object for this texture, and a counter that changes when the pixels change.
    void* getBackendHandle() const { return backendHandle_; }
    void setBackendHandle(void* handle) { backendHandle_ = handle; }
    unsigned getGeneration() const { return generation_; }

    /// Pixels are sampled smoothly (true, the default) or nearest.
    void setAntiAliased(bool smooth) { antiAliased_ = smooth; }
    bool isAntiAliased() const { return antiAliased_; }

  private:
    Image image_;
    std::string path_;
    void* backendHandle_ = nullptr;
    unsigned generation_ = 0;
    bool antiAliased_ = true;
};

}  // namespace engine
