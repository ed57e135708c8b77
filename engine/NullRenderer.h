#pragma once
// A renderer that draws nothing and only counts: frames, draw calls, triangles, stencil clips, and the
// textures drawn with. Used headless and in tests.

#include <set>

#include "engine/Renderer.h"

namespace engine {

class NullRenderer : public Renderer {
  public:
    void beginFrame(Color4B clear) override;
    void endFrame() override;
    void drawTriangles(Texture2D* texture, const Vertex* vertices, int vertexCount, const uint16_t* indices,
                       int indexCount, BlendFunc blend) override;
    void beginStencil(float alphaThreshold) override;
    void beginClippedContent(bool inverted) override;
    void endClipping() override;
    void releaseTexture(Texture2D* texture) override;

    /// Frames begun so far.
    int frames() const { return frames_; }
    /// Clips opened in the last frame.
    int clips() const { return clips_; }
    /// Depth of clips open now (0 between frames when every clip was closed).
    int openClips() const { return openClips_; }
    /// Textures drawn with in the last frame.
    const std::set<const Texture2D*>& texturesDrawn() const { return textures_; }
    /// Textures released through releaseTexture.
    int releasedTextures() const { return released_; }
    /// The colour of the first vertex of the last draw (handy to check tint and opacity).
    Color4B lastColor() const { return lastColor_; }
    BlendFunc lastBlend() const { return lastBlend_; }

  private:
    int frames_ = 0;
    int clips_ = 0;
    int openClips_ = 0;
    int released_ = 0;
    int drawCallsInFrame_ = 0;
    int trianglesInFrame_ = 0;
    std::set<const Texture2D*> textures_;
    Color4B lastColor_;
    BlendFunc lastBlend_;
};

}  // namespace engine
