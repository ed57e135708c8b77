/*
 * Tallies renderer calls into counters: beginFrame zeroes the per-frame ones and endFrame copies
 * the draw and triangle totals out for readers, while the open clip depth and the frame and
 * release counts carry on across frames.
 */
#include "engine/NullRenderer.h"

namespace engine {

void NullRenderer::beginFrame(Color4B) {
    ++frames_;
    clips_ = 0;
    drawCallsInFrame_ = 0;
    trianglesInFrame_ = 0;
    textures_.clear();
}

void NullRenderer::endFrame() {
    drawCalls_ = drawCallsInFrame_;
    triangles_ = trianglesInFrame_;
}

void NullRenderer::drawTriangles(Texture2D* texture, const Vertex* vertices, int vertexCount, const uint16_t*,
                                 int indexCount, BlendFunc blend) {
    ++drawCallsInFrame_;
    trianglesInFrame_ += indexCount / 3;
    if (texture)
        textures_.insert(texture);
    if (vertices && vertexCount > 0)
        lastColor_ = vertices[0].color;
    lastBlend_ = blend;
}

void NullRenderer::beginStencil(float) {
    ++clips_;
    ++openClips_;
}

void NullRenderer::beginClippedContent(bool) {}

void NullRenderer::endClipping() {
    // An end without a matching begin is ignored, so the depth stays at zero or above.
    if (openClips_ > 0)
        --openClips_;
}

void NullRenderer::releaseTexture(Texture2D*) {
    ++released_;
}

}  // namespace engine
