/*
 * Draws batches of indexed triangles with one shader program and one pair of buffers that is
 * refilled for each batch. A frame runs from beginFrame, which clears and sets the mapping to clip
 * space, through drawTriangles to endFrame, which closes clip levels still open. Scene and mask
 * batches both end in submit, which takes its texture from textureFor; that uploads on first use
 * and when the texture's generation has changed. The stack of clip levels decides the stencil test
 * and whether colour is written. After a context loss, makeResources builds the GL objects again
 * and the emptied texture entries bring new uploads.
 */
#include "engine/web/WebGLRenderer.h"

#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <cstring>

#include "engine/Log.h"
#include "engine/Texture2D.h"

namespace engine {

namespace {

constexpr const char* kVertexShader = R"(
attribute vec2 aPosition;
attribute vec2 aTexCoord;
attribute vec4 aColor;
uniform vec4 uMap;
varying vec2 vTexCoord;
varying vec4 vColor;
void main() {
    gl_Position = vec4(aPosition * uMap.xy + uMap.zw, 0.0, 1.0);
    vTexCoord = aTexCoord;
    vColor = aColor;
})";

// uAlphaRef below zero draws everything; otherwise texels whose alpha is not above it are left out (masks).
constexpr const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D uTexture;
uniform float uAlphaRef;
varying vec2 vTexCoord;
varying vec4 vColor;
void main() {
    vec4 texel = texture2D(uTexture, vTexCoord);
    if (uAlphaRef >= 0.0 && texel.a <= uAlphaRef) discard;
    gl_FragColor = texel * vColor;
})";

GLenum factor(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero:
            return GL_ZERO;
        case BlendFactor::One:
            return GL_ONE;
        case BlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DstColor:
            return GL_DST_COLOR;
        case BlendFactor::OneMinusDstColor:
            return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::SrcColor:
            return GL_SRC_COLOR;
        case BlendFactor::OneMinusSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // about a factor left out.
    return GL_ONE;
}

GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zeroed, so the log line prints an empty string if GL writes nothing.
        char info[512] = {};
        glGetShaderInfoLog(shader, sizeof info, nullptr, info);
        log("WebGLRenderer: shader does not compile: %s", info);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

std::unique_ptr<WebGLRenderer> WebGLRenderer::create(const std::string& canvasSelector) {
    // The constructor is private, out of reach of make_unique. When init fails, the destructor
    // frees whatever was made up to then.
    std::unique_ptr<WebGLRenderer> renderer(new WebGLRenderer());
    if (!renderer->init(canvasSelector))
        return nullptr;
    return renderer;
}

WebGLRenderer::~WebGLRenderer() {
    if (context_ <= 0)
        return;
    // GL calls act on the current context, which may be another one by now. Names still 0 after a
    // partial init are ignored by the delete calls.
    emscripten_webgl_make_context_current(context_);
    for (auto& [texture, entry] : textures_)
        glDeleteTextures(1, &entry.id);
    glDeleteTextures(1, &whiteTexture_);
    glDeleteBuffers(1, &vertexBuffer_);
    glDeleteBuffers(1, &indexBuffer_);
    glDeleteProgram(program_);
    emscripten_webgl_destroy_context(context_);
}

bool WebGLRenderer::init(const std::string& canvasSelector) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = false;
    attributes.depth = false;
    // Clipping counts its nesting levels in the stencil buffer; depth is off because triangles are
    // painted in order.
    attributes.stencil = true;
    attributes.antialias = false;
    attributes.premultipliedAlpha = false;
    attributes.majorVersion = 1;
    context_ = emscripten_webgl_create_context(canvasSelector.c_str(), &attributes);
    if (context_ <= 0) {
        log("WebGLRenderer: no WebGL context on %s (%d)", canvasSelector.c_str(), context_);
        return false;
    }
    emscripten_webgl_make_context_current(context_);
    if (!makeResources())
        return false;
    // A phone's browser drops the context of a page in the background (or under memory pressure). Taking
    // the loss asks the browser to give the context back; everything made in it is made again then, each
    // texture from its source on its next draw.
    emscripten_set_webglcontextlost_callback(canvasSelector.c_str(), this, EM_TRUE, onContextLost);
    emscripten_set_webglcontextrestored_callback(canvasSelector.c_str(), this, EM_TRUE, onContextRestored);
    updateOutputSize();
    return true;
}

int WebGLRenderer::onContextLost(int, const void*, void* self) {
    auto* renderer = static_cast<WebGLRenderer*>(self);
    renderer->lost_ = true;
    log("WebGLRenderer: the WebGL context was lost");
    // Returning true cancels the event's default action, and only then does the browser restore
    // the context later.
    return EM_TRUE;
}

int WebGLRenderer::onContextRestored(int, const void*, void* self) {
    auto* renderer = static_cast<WebGLRenderer*>(self);
    emscripten_webgl_make_context_current(renderer->context_);
    // The old objects went with the lost context: nothing to delete.
    for (auto& [texture, entry] : renderer->textures_)
        entry = TextureEntry{};
    // A new context starts with GL's default blend function, so the remembered one no longer
    // holds.
    renderer->blendSet_ = false;
    // The flag falls only once the program and buffers exist again. Until then textureFor uploads
    // nothing and releases no pixels.
    renderer->lost_ = !renderer->makeResources();
    log("WebGLRenderer: the WebGL context is back%s", renderer->lost_ ? ", but cannot be set up" : "");
    return EM_TRUE;
}

bool WebGLRenderer::makeResources() {
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs)
        return false;
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    // Attribute locations take effect at link time, so they are bound before it. They match the
    // indices given to glVertexAttribPointer below.
    glBindAttribLocation(program_, 0, "aPosition");
    glBindAttribLocation(program_, 1, "aTexCoord");
    glBindAttribLocation(program_, 2, "aColor");
    glLinkProgram(program_);
    // An attached shader is only marked for deletion here and goes with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        log("WebGLRenderer: the shader program does not link");
        return false;
    }
    glUseProgram(program_);
    mapLocation_ = glGetUniformLocation(program_, "uMap");
    alphaRefLocation_ = glGetUniformLocation(program_, "uAlphaRef");
    glUniform1i(glGetUniformLocation(program_, "uTexture"), 0);
    glGenBuffers(1, &vertexBuffer_);
    glGenBuffers(1, &indexBuffer_);
    // Both buffers stay bound from here on: submit fills and draws from whatever is bound, without
    // binding again.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // Two floats, two floats and four bytes: 8 + 8 + 4. Padding or a new field would break the
    // attribute layout below.
    static_assert(sizeof(Vertex) == 20, "position, texture coordinate, colour");
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, position)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, texCoord)));
    // Normalised, so a colour byte of 255 reaches the shader as 1.0 and 51 as 0.2.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    // Untextured triangles sample one white texel, so one program serves both.
    const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glEnable(GL_BLEND);
    return true;
}

void WebGLRenderer::updateOutputSize() {
    emscripten_webgl_get_drawing_buffer_size(context_, &width_, &height_);
    // Until setViewport is called, the design area fills the whole drawing buffer. After that a
    // resize leaves the viewport as it was set.
    if (!viewportSet_)
        viewport_ = Rect(0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_));
}

// Takes effect at the next beginFrame, which works out the scissor and the mapping.
void WebGLRenderer::setViewport(Size designSize, Rect viewport) {
    design_ = designSize;
    viewport_ = viewport;
    viewportSet_ = true;
}

void WebGLRenderer::beginFrame(Color4B clear) {
    emscripten_webgl_make_context_current(context_);
    drawCalls_ = 0;
    triangles_ = 0;
    clips_.clear();
    glViewport(0, 0, width_, height_);
    // glClear obeys the scissor and the colour mask, both of which the last frame may have left
    // set. They are reset first so that the black clear reaches the borders too.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Nothing draws outside the design area's viewport.
    const int x = static_cast<int>(viewport_.minX() + 0.5f);
    const int top = static_cast<int>(viewport_.minY() + 0.5f);
    const int w = static_cast<int>(viewport_.size.width + 0.5f);
    const int h = static_cast<int>(viewport_.size.height + 0.5f);
    glEnable(GL_SCISSOR_TEST);
    // The scissor counts from the bottom, the viewport from the top. With a buffer 1000 high, top
    // 50 and height 800, y is 1000 - 850 = 150.
    glScissor(x, height_ - (top + h), w, h);
    glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Design (x, y up) to clip space through the viewport.
    const float sx = viewport_.size.width / design_.width;
    const float sy = viewport_.size.height / design_.height;
    const float fw = static_cast<float>(width_);
    const float fh = static_cast<float>(height_);
    // For a 500 x 1000 buffer, a 720 x 1280 design and a 450 x 800 viewport at (25, 50), both
    // scales are 0.625 and the map is (0.0025, 0.00125, -0.9, -0.7). Design point (720, 1280)
    // lands at (0.9, 0.9), which is pixel 475 from the left and 50 from the top, the viewport's
    // corner.
    glUniform4f(mapLocation_, 2.0f * sx / fw, 2.0f * sy / fh, 2.0f * viewport_.minX() / fw - 1.0f,
                1.0f - 2.0f * (viewport_.minY() + viewport_.size.height) / fh);
    glUniform1f(alphaRefLocation_, -1.0f);
    blendSet_ = false;
}

void WebGLRenderer::endFrame() {
    if (sceneOverlay_)
        sceneOverlay_(*this);
    // Closes levels left open by the scene or the overlay, innermost first.
    while (!clips_.empty())
        endClipping();
}

unsigned WebGLRenderer::textureFor(Texture2D* texture) {
    if (!texture)
        return whiteTexture_;
    // A texture seen for the first time gets an entry with id 0, which the test below takes as not
    // uploaded.
    TextureEntry& entry = textures_[texture];
    if (entry.id != 0 && entry.generation == texture->getGeneration())
        return entry.id;
    if (lost_)
        return whiteTexture_;  // uploaded once the context is back, the pixels kept till then
    const Image* pixels = texture->pixels();
    if (!pixels)
        return whiteTexture_;
    // Set before the bytes are read, since the upload declares them as RGBA.
    texture->setPixelOrder(PixelOrder::Rgba);
    const Image& image = *pixels;
    // A changed generation keeps its GL name, and the upload replaces the old contents.
    if (entry.id == 0)
        glGenTextures(1, &entry.id);
    glBindTexture(GL_TEXTURE_2D, entry.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    const GLint filter = texture->isAntiAliased() ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // WebGL 1 samples a texture whose sides are not powers of two as black unless it is clamped
    // and has no mipmap filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    entry.generation = texture->getGeneration();
    texture->releasePixels();  // WebGL holds them now
    return entry.id;
}

void WebGLRenderer::submit(Texture2D* texture, const Vertex* vertices, int vertexCount,
                           const uint16_t* indices, int indexCount, float alphaReference) {
    glBindTexture(GL_TEXTURE_2D, textureFor(texture));
    glUniform1f(alphaRefLocation_, alphaReference);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * sizeof(Vertex), vertices,
                 GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * sizeof(uint16_t), indices,
                 GL_STREAM_DRAW);
    // The null pointer means offset 0 in the bound index buffer. Indices are 16-bit, so one batch
    // can address at most 65536 vertices.
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
    ++drawCalls_;
    triangles_ += indexCount / 3;
}

void WebGLRenderer::drawTriangles(Texture2D* texture, const Vertex* vertices, int vertexCount,
                                  const uint16_t* indices, int indexCount, BlendFunc blend) {
    if (!vertices || !indices || vertexCount <= 0 || indexCount <= 0)
        return;
    if (!clips_.empty() && clips_.back().buildingMask) {
        ClipLevel& level = clips_.back();
        // endClipping draws the mask a second time, when the caller's arrays may be gone, so they
        // are copied. The texture is kept only as a pointer and must live until then.
        level.mask.push_back({texture, std::vector<Vertex>(vertices, vertices + vertexCount),
                              std::vector<uint16_t>(indices, indices + indexCount)});
        // With a threshold of 0.5, a texel of alpha 0.5 is left out and one of 0.6 marks the
        // stencil. Untextured masks, and thresholds of 1 or more, mark the whole triangle.
        submit(texture, vertices, vertexCount, indices, indexCount,
               texture && level.threshold < 1.0f ? level.threshold : -1.0f);
        return;
    }
    // Mask batches skip this, as they write no colour. The flag forces the first batch of each
    // frame to set the function.
    if (!blendSet_ || blend != currentBlend_) {
        glBlendFunc(factor(blend.src), factor(blend.dst));
        currentBlend_ = blend;
        blendSet_ = true;
    }
    submit(texture, vertices, vertexCount, indices, indexCount, -1.0f);
}

void WebGLRenderer::applyClipState() {
    if (clips_.empty()) {
        glDisable(GL_STENCIL_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    const int depth = static_cast<int>(clips_.size());
    const ClipLevel& level = clips_.back();
    if (level.buildingMask) {
        // The mask adds one inside the levels around it.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        // At depth 2 the mask passes where the stencil is 1 and raises it to 2. An overlapping
        // triangle then finds 2 and fails, so no pixel is counted twice.
        glStencilFunc(GL_EQUAL, depth - 1, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    } else {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Inverted content at depth 2 draws where the stencil is still 1: inside the outer level
        // but outside this mask.
        glStencilFunc(GL_EQUAL, level.inverted ? depth - 1 : depth, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
}

void WebGLRenderer::beginStencil(float alphaThreshold) {
    ClipLevel level;
    level.threshold = alphaThreshold;
    // A new level starts out building its mask, so batches go there until beginClippedContent is
    // called.
    clips_.push_back(std::move(level));
    applyClipState();
}

void WebGLRenderer::beginClippedContent(bool inverted) {
    if (clips_.empty())
        return;
    clips_.back().buildingMask = false;
    clips_.back().inverted = inverted;
    applyClipState();
}

void WebGLRenderer::endClipping() {
    if (clips_.empty())
        return;
    // Take this level's mask out again, so the stencil is as the level around it left it.
    const int depth = static_cast<int>(clips_.size());
    // Moved out before the pop, which would destroy the recorded mask.
    ClipLevel level = std::move(clips_.back());
    clips_.pop_back();
    glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // The same triangles with the same threshold touch the same pixels, and each falls from depth
    // to depth - 1 once, since a lowered pixel fails the test. submit is called directly because
    // drawTriangles would record these in an outer level still building its mask.
    glStencilFunc(GL_EQUAL, depth, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    for (const MaskDraw& draw : level.mask)
        submit(draw.texture, draw.vertices.data(), static_cast<int>(draw.vertices.size()),
               draw.indices.data(), static_cast<int>(draw.indices.size()),
               draw.texture && level.threshold < 1.0f ? level.threshold : -1.0f);
    applyClipState();
}

bool WebGLRenderer::readPixels(Image& out) {
    if (width_ <= 0 || height_ <= 0)
        return false;
    emscripten_webgl_make_context_current(context_);
    out.width = width_;
    out.height = height_;
    // Widened before multiplying, so a large buffer does not overflow int.
    out.rgba.resize(static_cast<size_t>(width_) * height_ * 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    // WebGL's rows run bottom to top.
    const size_t row = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> swap(row);
    // Swaps rows from both ends. With 5 rows, 0 and 4 then 1 and 3 change places and row 2 stays.
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = out.rgba.data() + row * y;
        uint8_t* b = out.rgba.data() + row * (height_ - 1 - y);
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
    return true;
}

void WebGLRenderer::prepareTexture(Texture2D* texture) {
    if (!texture || lost_)
        return;  // after a loss, the first draw in the restored context uploads it
    emscripten_webgl_make_context_current(context_);
    // Called for the upload alone; the returned name is not needed.
    textureFor(texture);
}

void WebGLRenderer::releaseTexture(Texture2D* texture) {
    // The pointer serves only as a key here. Without this call, a new texture at the same address
    // and with the same generation would be drawn with the old one's image.
    const auto it = textures_.find(texture);
    if (it == textures_.end())
        return;
    emscripten_webgl_make_context_current(context_);
    glDeleteTextures(1, &it->second.id);
    textures_.erase(it);
}

}  // namespace engine
