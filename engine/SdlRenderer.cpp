#include "engine/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Log.h"
#include "engine/Sanitizers.h"
#include "engine/Texture2D.h"

namespace engine {

struct SdlRenderer::ClipLevel {
    SDL_Texture* mask = nullptr;         // coverage, white on black
    SDL_Texture* maskInverse = nullptr;  // black on white
    SDL_Texture* snapshot = nullptr;     // the frame under the stencil's box before the content
    float alphaThreshold = 1.0f;
    bool inverted = false;
    bool buildingMask = true;
    bool hidesAll = false;  // a normal clip with an empty stencil: its content draws nothing
    SDL_Rect box{};         // pixels the stencil covers (bounding box), within the clip around it
    bool hasBox = false;
    SDL_Rect outerClip{};     // the clip rectangle in force before this level's content
    SDL_Rect dirty{};         // where the masks hold shapes of an earlier clip (cleared lazily)
    bool fresh = true;        // the masks were never cleared
    bool masksReady = false;  // this clip has readied its masks for its shapes
    // A stencil that is so far one solid upright rectangle is held back: a normal clip by it is a clip
    // rectangle, with no masks, snapshot or compositing. A second shape, or an inverted clip, draws it into
    // the masks after all.
    bool rectPending = false;
    SDL_FRect rect{};
    Vertex rectVertices[4];
    uint16_t rectIndices[6] = {};
};

namespace {

// The pixel rectangle that two triangles over four positions (x, y pairs) cover exactly, if they make one.
std::optional<SDL_FRect> uprightRect(const float* p, const uint16_t* indices) {
    float x0 = p[0], x1 = p[0], y0 = p[1], y1 = p[1];
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, p[i * 2]);
        x1 = std::max(x1, p[i * 2]);
        y0 = std::min(y0, p[i * 2 + 1]);
        y1 = std::max(y1, p[i * 2 + 1]);
    }
    // Every corner of the box is one of the vertices.
    int corners = 0;
    for (int i = 0; i < 4; ++i) {
        const bool onX = p[i * 2] == x0 || p[i * 2] == x1;
        const bool onY = p[i * 2 + 1] == y0 || p[i * 2 + 1] == y1;
        if (!onX || !onY)
            return std::nullopt;
        corners |= 1 << ((p[i * 2] == x1 ? 1 : 0) + (p[i * 2 + 1] == y1 ? 2 : 0));
    }
    if (corners != 0xF)
        return std::nullopt;
    // The two triangles must cover the box: each uses three different corners and they share a diagonal.
    int shared = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = 3; b < 6; ++b)
            shared += indices[a] == indices[b];
    for (int t = 0; t < 6; t += 3)
        if (indices[t] == indices[t + 1] || indices[t] == indices[t + 2] ||
            indices[t + 1] == indices[t + 2] || indices[t] > 3 || indices[t + 1] > 3 || indices[t + 2] > 3)
            return std::nullopt;
    if (shared != 2)
        return std::nullopt;
    int diagonal[2];
    int n = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = 3; b < 6; ++b)
            if (indices[a] == indices[b])
                diagonal[n++] = indices[a];
    if (p[diagonal[0] * 2] == p[diagonal[1] * 2] || p[diagonal[0] * 2 + 1] == p[diagonal[1] * 2 + 1])
        return std::nullopt;  // they share an edge, not a diagonal: the triangles overlap
    return SDL_FRect{x0, y0, x1 - x0, y1 - y0};
}

// Two triangles over four vertices that make one parallelogram both on screen (positions, x, y pairs) and in
// the texture: a sprite turned by any angle. `origin` is the corner only the first triangle uses, `a` and `b`
// the two corners on the shared diagonal; the fourth corner is a + b - origin.
struct Parallelogram {
    int origin, a, b;
};

std::optional<Parallelogram> parallelogram(const float* p, const Vertex* v, const uint16_t* indices) {
    for (int i = 0; i < 6; ++i)
        if (indices[i] > 3)
            return std::nullopt;
    int diagonal[2];
    int n = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = 3; b < 6; ++b)
            if (indices[a] == indices[b] && n < 2)
                diagonal[n++] = indices[a];
    if (n != 2 || diagonal[0] == diagonal[1])
        return std::nullopt;
    int origin = -1;
    int opposite = -1;
    for (int i = 0; i < 3; ++i) {
        if (indices[i] != diagonal[0] && indices[i] != diagonal[1])
            origin = indices[i];
        if (indices[i + 3] != diagonal[0] && indices[i + 3] != diagonal[1])
            opposite = indices[i + 3];
    }
    if (origin < 0 || opposite < 0 || origin == opposite)
        return std::nullopt;
    const int d0 = diagonal[0];
    const int d1 = diagonal[1];
    for (int c = 0; c < 2; ++c)
        if (std::fabs(p[origin * 2 + c] + p[opposite * 2 + c] - p[d0 * 2 + c] - p[d1 * 2 + c]) > 0.01f)
            return std::nullopt;
    const Vec2 uo = v[origin].texCoord, uq = v[opposite].texCoord, u0 = v[d0].texCoord, u1 = v[d1].texCoord;
    if (std::fabs(uo.x + uq.x - u0.x - u1.x) > 1e-5f || std::fabs(uo.y + uq.y - u0.y - u1.y) > 1e-5f)
        return std::nullopt;
    return Parallelogram{origin, d0, d1};
}

// Narrows [from, to) to the k for which lo <= f + k * step <= hi.
void keepInside(int64_t f, int64_t step, int64_t lo, int64_t hi, int& from, int& to) {
    const auto floorDiv = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
    const auto ceilDiv = [](int64_t a, int64_t b) { return a / b + ((a % b != 0) && ((a < 0) == (b < 0))); };
    int64_t first = 0;
    int64_t last = 0;
    if (step == 0) {
        if (f < lo || f > hi)
            to = from;
        return;
    }
    if (step > 0) {
        first = ceilDiv(lo - f, step);
        last = floorDiv(hi - f, step);
    } else {
        first = ceilDiv(hi - f, step);
        last = floorDiv(lo - f, step);
    }
    from = static_cast<int>(std::clamp<int64_t>(first, from, to));
    to = static_cast<int>(std::clamp<int64_t>(last + 1, from, to));
}

// Everything the renderer makes is in the software rasteriser's native layout, so blits never convert;
// images decode straight into it (B, G, R, A in memory on this byte order).
constexpr Uint32 kPixelFormat = SDL_PIXELFORMAT_ARGB8888;
static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "textures are uploaded as B, G, R, A bytes");

SDL_BlendFactor sdlFactor(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero:
            return SDL_BLENDFACTOR_ZERO;
        case BlendFactor::One:
            return SDL_BLENDFACTOR_ONE;
        case BlendFactor::SrcAlpha:
            return SDL_BLENDFACTOR_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha:
            return SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DstColor:
            return SDL_BLENDFACTOR_DST_COLOR;
        case BlendFactor::OneMinusDstColor:
            return SDL_BLENDFACTOR_ONE_MINUS_DST_COLOR;
        case BlendFactor::SrcColor:
            return SDL_BLENDFACTOR_SRC_COLOR;
        case BlendFactor::OneMinusSrcColor:
            return SDL_BLENDFACTOR_ONE_MINUS_SRC_COLOR;
    }
    return SDL_BLENDFACTOR_ONE;
}

const char* factorName(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero:
            return "ZERO";
        case BlendFactor::One:
            return "ONE";
        case BlendFactor::SrcAlpha:
            return "SRC_ALPHA";
        case BlendFactor::OneMinusSrcAlpha:
            return "ONE_MINUS_SRC_ALPHA";
        case BlendFactor::DstColor:
            return "DST_COLOR";
        case BlendFactor::OneMinusDstColor:
            return "ONE_MINUS_DST_COLOR";
        case BlendFactor::SrcColor:
            return "SRC_COLOR";
        case BlendFactor::OneMinusSrcColor:
            return "ONE_MINUS_SRC_COLOR";
    }
    return "?";
}

const char* modeName(SDL_BlendMode mode) {
    switch (mode) {
        case SDL_BLENDMODE_NONE:
            return "replace";
        case SDL_BLENDMODE_BLEND:
            return "alpha";
        case SDL_BLENDMODE_ADD:
            return "additive";
        case SDL_BLENDMODE_MOD:
            return "modulate";
        case SDL_BLENDMODE_MUL:
            return "multiply";
        default:
            return "custom";
    }
}

// Standard SDL modes that are exactly a (src, dst) pair on the colour channels.
bool standardExact(BlendFunc b, SDL_BlendMode& mode) {
    using F = BlendFactor;
    if (b == BlendFunc::alpha()) {
        mode = SDL_BLENDMODE_BLEND;
    } else if (b == BlendFunc::additive()) {
        mode = SDL_BLENDMODE_ADD;
    } else if (b.src == F::One && b.dst == F::Zero) {
        mode = SDL_BLENDMODE_NONE;
    } else if ((b.src == F::DstColor && b.dst == F::Zero) || (b.src == F::Zero && b.dst == F::SrcColor)) {
        mode = SDL_BLENDMODE_MOD;
    } else {
        return false;
    }
    return true;
}

// The standard mode that looks most like `b`: anything that keeps the destination fully and adds to it
// brightens (additive); anything that scales the destination by the source darkens (modulate); the rest
// covers (alpha).
SDL_BlendMode nearestStandard(BlendFunc b) {
    using F = BlendFactor;
    if (b.dst == F::One)
        return SDL_BLENDMODE_ADD;
    if (b.dst == F::SrcColor || b.src == F::DstColor)
        return SDL_BLENDMODE_MOD;
    if (b.dst == F::Zero && b.src == F::One)
        return SDL_BLENDMODE_NONE;
    return SDL_BLENDMODE_BLEND;
}

// What SDL's software blitter makes of one texel `s` over the frame's pixel `d` (both A, R, G, B), for
// the modes a drawn quad uses, with the texture's colour and alpha modulation. The plain alpha blend of an
// untinted texture is SDL's fast path (sums of products shifted by eight bits); everything else goes
// through its generic path (divisions by 255, colour premultiplied by alpha). Pixels drawn here match
// SDL's own blits bit for bit (a render test compares them).
// The thread sanitizer would check every pixel of the loops below (SDL's own blits, a library built
// without it, go unchecked), which made a sanitized game run many times slower; they touch only the
// frame and textures, which the main thread alone draws into, so sanitized builds leave the drawing to
// SDL, as before these loops.
constexpr bool kDirectDrawing = !kThreadSanitizer;

struct Tint {
    Uint32 r = 255, g = 255, b = 255, a = 255;
    bool plain() const { return r == 255 && g == 255 && b == 255 && a == 255; }
};

inline Uint32 blendFast(Uint32 s, Uint32 d) {
    const Uint32 alpha = s >> 24;
    if (alpha == 0)
        return d;
    if (alpha == 255)
        return s;
    const Uint32 keep = 255 - alpha;
    const auto channel = [&](int shift, Uint32 a) {
        return ((((s >> shift) & 0xFFu) * a) >> 8) + ((((d >> shift) & 0xFFu) * keep) >> 8);
    };
    return channel(0, alpha) | channel(8, alpha) << 8 | channel(16, alpha) << 16 |
           std::min<Uint32>(channel(24, 255), 255u) << 24;
}

template <int Mode>
inline Uint32 blendGeneric(Uint32 s, Uint32 d, const Tint& t) {
    Uint32 sr = (s >> 16) & 0xFFu, sg = (s >> 8) & 0xFFu, sb = s & 0xFFu, sa = s >> 24;
    Uint32 dr = (d >> 16) & 0xFFu, dg = (d >> 8) & 0xFFu, db = d & 0xFFu, da = d >> 24;
    if (t.r != 255 || t.g != 255 || t.b != 255) {
        sr = sr * t.r / 255;
        sg = sg * t.g / 255;
        sb = sb * t.b / 255;
    }
    if (t.a != 255)
        sa = sa * t.a / 255;
    if constexpr (Mode == SDL_BLENDMODE_BLEND || Mode == SDL_BLENDMODE_ADD) {
        if (sa == 0)
            return d;
        if (sa < 255) {
            sr = sr * sa / 255;
            sg = sg * sa / 255;
            sb = sb * sa / 255;
        }
    }
    if constexpr (Mode == SDL_BLENDMODE_BLEND) {
        const Uint32 keep = 255 - sa;
        dr = sr + keep * dr / 255;
        dg = sg + keep * dg / 255;
        db = sb + keep * db / 255;
        da = sa + keep * da / 255;
    } else if constexpr (Mode == SDL_BLENDMODE_ADD) {
        dr = std::min<Uint32>(sr + dr, 255u);
        dg = std::min<Uint32>(sg + dg, 255u);
        db = std::min<Uint32>(sb + db, 255u);
    } else if constexpr (Mode == SDL_BLENDMODE_MOD) {
        dr = sr * dr / 255;
        dg = sg * dg / 255;
        db = sb * db / 255;
    } else {  // SDL_BLENDMODE_MUL
        const Uint32 keep = 255 - sa;
        dr = std::min<Uint32>((sr * dr + dr * keep) / 255, 255u);
        dg = std::min<Uint32>((sg * dg + dg * keep) / 255, 255u);
        db = std::min<Uint32>((sb * db + db * keep) / 255, 255u);
        da = std::min<Uint32>((sa * da + da * keep) / 255, 255u);
    }
    return da << 24 | dr << 16 | dg << 8 | db;
}

// blendFast over a row, four pixels at a time where the processor has SSE2 (the same sums in 16-bit lanes,
// which is how SDL computes them).
void blendFastRow(Uint32* out, const Uint32* texels, int count) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i opaque = _mm_set1_epi32(255);
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        const __m128i a32 = _mm_srli_epi32(s, 24);
        const __m128i none = _mm_cmpeq_epi32(a32, zero);
        if (_mm_movemask_epi8(none) == 0xFFFF)
            continue;  // four transparent texels
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
        const auto half = [&](__m128i s16, __m128i d16, __m128i a) {
            const __m128i take =
                _mm_or_si128(_mm_andnot_si128(alphaLanes, a), _mm_and_si128(alphaLanes, full));
            const __m128i keep = _mm_sub_epi16(full, a);
            return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s16, take), 8),
                                 _mm_srli_epi16(_mm_mullo_epi16(d16, keep), 8));
        };
        const __m128i lo =
            half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(a16, a16));
        const __m128i hi =
            half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(a16, a16));
        const __m128i mixed = _mm_packus_epi16(lo, hi);
        const __m128i copy = _mm_cmpeq_epi32(a32, opaque);
        const __m128i result = _mm_or_si128(_mm_or_si128(_mm_and_si128(none, d), _mm_and_si128(copy, s)),
                                            _mm_andnot_si128(_mm_or_si128(none, copy), mixed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
    }
#endif
    for (; i < count; ++i)
        out[i] = blendFast(texels[i], out[i]);
}

// Blends `count` texels over `out` as SDL's blit of them with `mode` and `tint` would.
// blendGeneric for the alpha blend and additive modes over a row, four pixels at a time where the
// processor has SSE2: x / 255 is (x + 1 + (x >> 8)) >> 8 exactly for every product of two bytes, and a
// factor of 255 leaves a channel as it is, so the modulation and the premultiplication SDL applies only
// when they change something are applied throughout.
template <int Mode>
void blendGenericRow(Uint32* out, const Uint32* texels, int count, const Tint& tint) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i tints =
        _mm_set_epi16(static_cast<short>(tint.a), static_cast<short>(tint.r), static_cast<short>(tint.g),
                      static_cast<short>(tint.b), static_cast<short>(tint.a), static_cast<short>(tint.r),
                      static_cast<short>(tint.g), static_cast<short>(tint.b));
    const auto div255 = [&](__m128i x) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
    };
    // Two pixels in 16-bit lanes: the texel modulated by the tint, its colour premultiplied by its alpha;
    // `alpha` gets the modulated alpha in all four lanes.
    const auto source = [&](__m128i s16, __m128i& alpha) {
        const __m128i modulated = div255(_mm_mullo_epi16(s16, tints));
        alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(modulated, 0xFF), 0xFF);
        const __m128i premultiplied = div255(_mm_mullo_epi16(modulated, alpha));
        return _mm_or_si128(_mm_andnot_si128(alphaLanes, premultiplied),
                            _mm_and_si128(alphaLanes, modulated));
    };
    const __m128i colourBytes = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), zero)) == 0xFFFF)
            continue;  // four transparent texels change nothing
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        __m128i result;
        if constexpr (Mode == SDL_BLENDMODE_ADD) {
            __m128i alphaLo, alphaHi;
            const __m128i lo = source(_mm_unpacklo_epi8(s, zero), alphaLo);
            const __m128i hi = source(_mm_unpackhi_epi8(s, zero), alphaHi);
            // Colour added with saturation; the frame's alpha stays.
            result = _mm_adds_epu8(d, _mm_and_si128(_mm_packus_epi16(lo, hi), colourBytes));
        } else {
            const auto half = [&](__m128i s16, __m128i d16) {
                __m128i alpha;
                const __m128i src = source(s16, alpha);
                return _mm_add_epi16(src, div255(_mm_mullo_epi16(d16, _mm_sub_epi16(full, alpha))));
            };
            result = _mm_packus_epi16(half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                                      half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
    }
#endif
    for (; i < count; ++i)
        out[i] = blendGeneric<Mode>(texels[i], out[i], tint);
}

void blendRow(Uint32* out, const Uint32* texels, int count, int mode, const Tint& tint) {
    const auto each = [&](auto blend) {
        for (int i = 0; i < count; ++i)
            out[i] = blend(texels[i], out[i]);
    };
    switch (mode) {
        case SDL_BLENDMODE_BLEND:
            if (tint.plain())
                blendFastRow(out, texels, count);
            else
                blendGenericRow<SDL_BLENDMODE_BLEND>(out, texels, count, tint);
            break;
        case SDL_BLENDMODE_ADD:
            blendGenericRow<SDL_BLENDMODE_ADD>(out, texels, count, tint);
            break;
        case SDL_BLENDMODE_MOD:
            each([&](Uint32 s, Uint32 d) { return blendGeneric<SDL_BLENDMODE_MOD>(s, d, tint); });
            break;
        default:
            each([&](Uint32 s, Uint32 d) { return blendGeneric<SDL_BLENDMODE_MUL>(s, d, tint); });
            break;
    }
}

SDL_Rect sdlRect(const auto& r) {
    return {r.x, r.y, r.w, r.h};
}

uint32_t blendKey(BlendFunc b) {
    return static_cast<uint32_t>(b.src) << 8 | static_cast<uint32_t>(b.dst);
}

}  // namespace

std::unique_ptr<SdlRenderer> SdlRenderer::createForWindow(SDL_Window* window, bool vsync) {
    if (!window)
        return nullptr;
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    // Two-dimensional drawing never tests depth: an OpenGL window without a depth buffer saves a buffer the
    // size of the window (the driver allocates it otherwise).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
    if (vsync)
        flags |= SDL_RENDERER_PRESENTVSYNC;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
    if (!renderer) {
        log("SdlRenderer: no accelerated renderer (%s); using software", SDL_GetError());
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer) {
        log("SdlRenderer: cannot create a renderer: %s", SDL_GetError());
        return nullptr;
    }
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(renderer, nullptr, window));
}

std::unique_ptr<SdlRenderer> SdlRenderer::createSoftware(int width, int height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, kPixelFormat);
    if (!surface) {
        log("SdlRenderer: cannot create a %dx%d surface: %s", width, height, SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        log("SdlRenderer: cannot create the software renderer: %s", SDL_GetError());
        SDL_FreeSurface(surface);
        return nullptr;
    }
    std::unique_ptr<SdlRenderer> made(new SdlRenderer(renderer, surface, nullptr));
    // The first clip of a run (the tutorial's guide, the home list) would otherwise make three frame-sized
    // targets and the frame's copy in its frame, and touch all their pages there: in software that is a
    // frame over budget. Made with the renderer instead; they are kept until the size changes, as always.
    made->ensureTargets();
    made->prepareFirstClip();
    return made;
}

void SdlRenderer::prepareFirstClip() {
    if (clipPool_.empty())
        addClipLevel();
    ClipLevel& level = clipPool_.front();
    if (!level.mask || !level.maskInverse || !level.snapshot || !level.fresh)
        return;
    // What the first beginStencil would do for fresh masks; the snapshot's pages are touched the same way.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderTarget(renderer_, level.maskInverse);
    SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
    SDL_RenderFillRect(renderer_, nullptr);
    SDL_SetRenderTarget(renderer_, level.mask);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderFillRect(renderer_, nullptr);
    SDL_SetRenderTarget(renderer_, level.snapshot);
    SDL_RenderFillRect(renderer_, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    level.fresh = false;
    level.dirty = {};
    const SDL_Rect none{0, 0, 0, 0};
    frameSource(none);
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, SDL_Window* window)
    : renderer_(renderer), surface_(surface), window_(window) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    name_ = info.name ? info.name : "";
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || name_ == "software";
    // The software rasteriser presents by copying; it cannot wait for the display, whatever it reports.
    vsync_ = !software_ && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_GetRendererOutputSize(renderer_, &outputWidth_, &outputHeight_);
    Texture2D::setPreferredPixelOrder(PixelOrder::Bgra);  // kPixelFormat's bytes in memory
    setViewport(Size(static_cast<float>(outputWidth_), static_cast<float>(outputHeight_)),
                Rect(0, 0, static_cast<float>(outputWidth_), static_cast<float>(outputHeight_)));
    viewportSet_ = false;
    probe_ = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STATIC, 1, 1);
    if (probe_)
        SDL_SetTextureScaleMode(probe_, SDL_ScaleModeLinear);  // drawn like the pictures (letGoOfReleased)
    log("SdlRenderer: %s, %dx%d pixels%s", name_.c_str(), outputWidth_, outputHeight_,
        vsync_ ? ", vsync" : "");
}

SdlRenderer::~SdlRenderer() {
    for (auto& [key, mask] : thresholdTextures_)
        SDL_DestroyTexture(mask.sdl);
    // Slots of textures that outlive the renderer keep a stale value, which no later renderer takes for
    // its own (see textureFor).
    for (auto& [sdl, upload] : owned_)
        SDL_DestroyTexture(sdl);
    for (auto& [texture, upload] : shared_)
        SDL_DestroyTexture(upload.sdl);
    destroyTargets();
    if (probe_)
        SDL_DestroyTexture(probe_);
    SDL_DestroyRenderer(renderer_);
    if (surface_)
        SDL_FreeSurface(surface_);
}

void SdlRenderer::setViewport(Size designSize, Rect viewport) {
    designSize_ = designSize;
    viewport_ = viewport;
    viewportSet_ = true;
    scaleX_ = designSize.width > 0 ? viewport.size.width / designSize.width : 1.0f;
    scaleY_ = designSize.height > 0 ? viewport.size.height / designSize.height : 1.0f;
    clipRect_ = {static_cast<int>(std::lround(viewport.origin.x)),
                 static_cast<int>(std::lround(viewport.origin.y)),
                 static_cast<int>(std::lround(viewport.size.width)),
                 static_cast<int>(std::lround(viewport.size.height))};
}

Vec2 SdlRenderer::designToPixel(Vec2 p) const {
    return {viewport_.origin.x + p.x * scaleX_, viewport_.origin.y + (designSize_.height - p.y) * scaleY_};
}

void SdlRenderer::letGoOfReleased() {
    if (!releasedSinceDraw_)
        return;
    releasedSinceDraw_ = false;
    if (!probe_)
        return;
    // A graphics driver may keep the texture it sampled last bound until the next draw: a texture
    // destroyed since is then freed only by the next frame's first draw. Drawing nothing with another
    // texture frees it now, before the texture that replaces it is made (a new scene's background in
    // place of the last one's, say, which would otherwise be held twice for a moment).
    SDL_SetTextureBlendMode(probe_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(probe_, 0);
    const SDL_Rect texel{0, 0, 1, 1};
    SDL_RenderCopy(renderer_, probe_, nullptr, &texel);
    SDL_RenderFlush(renderer_);
}

SDL_Texture* SdlRenderer::makeTarget() {
    letGoOfReleased();
    SDL_Texture* t =
        SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_TARGET, outputWidth_, outputHeight_);
    if (!t)
        log("SdlRenderer: cannot create a render target: %s", SDL_GetError());
    return t;
}

SDL_Texture* SdlRenderer::makeFrameSizedStreaming() {
    return SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STREAMING, outputWidth_,
                             outputHeight_);
}

void SdlRenderer::addClipLevel() {
    ClipLevel level;
    // Offscreen they are made with the level; a window makes them when a clip first draws a shape (a clip
    // by one upright rectangle needs none), and lets them go when no clip has used them for a while.
    if (surface_)
        makeClipTargets(level);
    clipPool_.push_back(level);
}

bool SdlRenderer::makeClipTargets(ClipLevel& level) {
    if (!level.mask)
        level.mask = makeTarget();
    if (!level.maskInverse)
        level.maskInverse = makeTarget();
    if (!level.snapshot)
        level.snapshot = makeTarget();
    return level.mask && level.maskInverse && level.snapshot;
}

void SdlRenderer::destroyClipTargets() {
    for (ClipLevel& level : clipPool_) {
        for (SDL_Texture** t : {&level.mask, &level.maskInverse, &level.snapshot}) {
            if (*t)
                SDL_DestroyTexture(*t);
            *t = nullptr;
        }
        level.fresh = true;
        level.dirty = {};
    }
}

int SdlRenderer::ownTargetCount() const {
    int count = 0;
    for (SDL_Texture* t : {frame_, frameCopy_, barsCache_, turnScratch_})
        count += t != nullptr;
    for (const ClipLevel& level : clipPool_)
        for (SDL_Texture* t : {level.mask, level.maskInverse, level.snapshot})
            count += t != nullptr;
    return count;
}

void SdlRenderer::destroyTargets() {
    if (frame_)
        SDL_DestroyTexture(frame_);
    frame_ = nullptr;
    for (SDL_Texture*& step : backdropSteps_) {
        if (step)
            SDL_DestroyTexture(step);
        step = nullptr;
    }
    if (barsCache_)
        SDL_DestroyTexture(barsCache_);
    barsCache_ = nullptr;
    if (turnScratch_)
        SDL_DestroyTexture(turnScratch_);
    turnScratch_ = nullptr;
    if (frameCopy_)
        SDL_DestroyTexture(frameCopy_);
    frameCopy_ = nullptr;
    barsCacheAge_ = 0;
    frameValid_ = false;
    destroyClipTargets();
    clipPool_.clear();
}

void SdlRenderer::updateOutputSize() {
    if (!inFrame_)
        ensureTargets();
}

void SdlRenderer::ensureTargets() {
    int w = 0;
    int h = 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (w != outputWidth_ || h != outputHeight_) {
        const bool fullOutput = !viewportSet_;
        outputWidth_ = w;
        outputHeight_ = h;
        destroyTargets();
        if (fullOutput) {
            setViewport(Size(static_cast<float>(w), static_cast<float>(h)),
                        Rect(0, 0, static_cast<float>(w), static_cast<float>(h)));
            viewportSet_ = false;
        }
    }
}

bool SdlRenderer::fillsLetterBox() const {
    const SDL_Rect area = sdlRect(clipRect_);
    return letterBoxFill_ && area.w > 0 && area.h > 0 &&
           !(area.x <= 0 && area.y <= 0 && area.x + area.w >= outputWidth_ &&
             area.y + area.h >= outputHeight_);
}

void SdlRenderer::chooseFrameTarget() {
    if (surface_)
        return;  // offscreen, the renderer's own surface is the frame: its pixels can be written directly
    if (frameKept_ || frameWantedFor_ > 0 || fillsLetterBox()) {
        if (!frame_)
            frame_ = makeTarget();
        if (frame_ && frameCopy_) {
            SDL_DestroyTexture(frameCopy_);  // read back under a clip drawn straight into the window
            frameCopy_ = nullptr;
        }
    } else if (frame_) {
        SDL_DestroyTexture(frame_);
        frame_ = nullptr;
        frameValid_ = false;
    }
    if (frameCopy_ && frameWantedFor_ == 0) {
        SDL_DestroyTexture(frameCopy_);
        frameCopy_ = nullptr;
    }
    if (framesSinceMasks_ < kTargetsKeptFrames)
        ++framesSinceMasks_;
    else if (!clipPool_.empty() && clipPool_.front().mask)
        destroyClipTargets();
}

SDL_Texture* SdlRenderer::frameSource(const SDL_Rect& area) {
    if (frame_)
        return frame_;
    if (!frameCopy_) {
        // Offscreen it is written every time a clip comes; a window's is written only in a frame drawn
        // straight into the window, so it keeps no copy of its pixels.
        frameCopy_ = surface_ ? makeFrameSizedStreaming()
                              : SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STATIC,
                                                  outputWidth_, outputHeight_);
        if (!frameCopy_)
            return nullptr;
    }
    SDL_RenderFlush(renderer_);
    const SDL_Rect output{0, 0, outputWidth_, outputHeight_};
    SDL_Rect copy{};
    if (SDL_IntersectRect(&area, &output, &copy) != SDL_TRUE)
        return frameCopy_;
    if (surface_) {
        SDL_UpdateTexture(frameCopy_, &copy,
                          static_cast<const Uint8*>(surface_->pixels) + copy.y * surface_->pitch + copy.x * 4,
                          surface_->pitch);
        return frameCopy_;
    }
    // Drawn straight into the window: read the part back (a stall on a graphics card, once; the next
    // frames go through the frame texture).
    std::vector<Uint32> pixels(static_cast<size_t>(copy.w) * copy.h);
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    const int rc = SDL_RenderReadPixels(renderer_, &copy, kPixelFormat, pixels.data(), copy.w * 4);
    SDL_SetRenderTarget(renderer_, target);
    if (rc != 0)
        return nullptr;
    SDL_UpdateTexture(frameCopy_, &copy, pixels.data(), copy.w * 4);
    return frameCopy_;
}

SDL_Texture* SdlRenderer::currentTarget() const {
    if (clipDepth_ > 0 && clipPool_[clipDepth_ - 1].buildingMask)
        return clipPool_[clipDepth_ - 1].mask;
    return frame_;
}

void SdlRenderer::bindTarget(SDL_Texture* target) {
    SDL_SetRenderTarget(renderer_, target);
    // Masks take the whole stencil; what the clips around them hide is cut by the box later.
    const bool mask = clipDepth_ > 0 && target != frame_;
    const SDL_Rect clip = sdlRect(mask ? clipRect_ : currentClip_);
    SDL_RenderSetClipRect(renderer_, &clip);
}

void SdlRenderer::beginFrame(Color4B clear) {
    ensureTargets();
    chooseFrameTarget();
    drawCalls_ = 0;
    triangles_ = 0;
    clipDepth_ = 0;
    hidingLevels_ = 0;
    currentClip_ = clipRect_;
    inFrame_ = true;
    SDL_SetRenderTarget(renderer_, frame_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    // The design area is opaque whatever the clear colour says: clipping adds colours and relies on it.
    const bool fullOutput = clipRect_.x <= 0 && clipRect_.y <= 0 &&
                            clipRect_.x + clipRect_.w >= outputWidth_ &&
                            clipRect_.y + clipRect_.h >= outputHeight_;
    if (fullOutput) {
        SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
        SDL_RenderClear(renderer_);
    } else {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
        const SDL_Rect viewport = sdlRect(clipRect_);
        SDL_RenderFillRect(renderer_, &viewport);
    }
    bindTarget(frame_);
}

void SdlRenderer::endFrame() {
    if (!inFrame_)
        return;
    while (clipDepth_ > 0)
        endClipping();
    if (sceneOverlay_)
        sceneOverlay_(*this);
    while (clipDepth_ > 0)
        endClipping();
    fillLetterBox();
    if (overlay_ && hasFrame()) {
        SDL_SetRenderTarget(renderer_, frame_);
        SDL_RenderSetClipRect(renderer_, nullptr);
        overlay_(renderer_);
    }
    inFrame_ = false;
    frameValid_ = frame_ || surface_;
    if (frameWantedFor_ > 0)
        --frameWantedFor_;
    SDL_SetRenderTarget(renderer_, nullptr);
    if (surface_)
        return;  // offscreen: the frame texture is the output
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (frame_) {
        SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
    }
    SDL_RenderPresent(renderer_);
}

void SdlRenderer::fillLetterBox() {
    const SDL_Rect area = sdlRect(clipRect_);
    if (!letterBoxFill_ || !hasFrame() || area.w <= 0 || area.h <= 0 ||
        (area.x <= 0 && area.y <= 0 && area.x + area.w >= outputWidth_ && area.y + area.h >= outputHeight_))
        return;
    const SDL_Rect bars[4] = {{0, 0, outputWidth_, area.y},
                              {0, area.y + area.h, outputWidth_, outputHeight_ - area.y - area.h},
                              {0, area.y, area.x, area.h},
                              {area.x + area.w, area.y, outputWidth_ - area.x - area.w, area.h}};
    // Stretching the blurred picture over the bars is cheap on a graphics card but costs the software
    // rasteriser several frames' worth at large sizes, so there the filled bars are kept in a texture of
    // their own, copied as they are each frame and made again now and then (by our own stretch, a few
    // milliseconds where the rasteriser's took tens).
    const bool reuse = software_ && barsCache_ && barsCacheAge_ > 0 && barsCacheAge_ < kSoftwareFillRefresh &&
                       barsCacheArea_.x == area.x && barsCacheArea_.y == area.y &&
                       barsCacheArea_.w == area.w && barsCacheArea_.h == area.h;
    const auto copyBars = [&] {
        SDL_SetRenderTarget(renderer_, frame_);
        SDL_RenderSetClipRect(renderer_, nullptr);
        for (const SDL_Rect& bar : bars) {
            if (bar.w > 0 && bar.h > 0)
                SDL_RenderCopy(renderer_, barsCache_, &bar, &bar);
        }
    };
    if (reuse) {
        ++barsCacheAge_;
        copyBars();
        return;
    }
    // Two linear shrinks (to a tenth, then to a fiftieth) average the picture well enough that the stretch
    // back up is a soft blur rather than blocks.
    const int sizes[2][2] = {{std::max(1, area.w / 10), std::max(1, area.h / 10)},
                             {std::max(1, area.w / 50), std::max(1, area.h / 50)}};
    for (int i = 0; i < 2; ++i) {
        int w = 0;
        int h = 0;
        if (backdropSteps_[i])
            SDL_QueryTexture(backdropSteps_[i], nullptr, nullptr, &w, &h);
        if (!backdropSteps_[i] || w != sizes[i][0] || h != sizes[i][1]) {
            if (backdropSteps_[i])
                SDL_DestroyTexture(backdropSteps_[i]);
            backdropSteps_[i] = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_TARGET,
                                                  sizes[i][0], sizes[i][1]);
            if (!backdropSteps_[i])
                return;
            SDL_SetTextureScaleMode(backdropSteps_[i], SDL_ScaleModeLinear);
            SDL_SetTextureBlendMode(backdropSteps_[i], SDL_BLENDMODE_NONE);
        }
    }
    SDL_Texture* picture = frameSource(area);
    if (!picture)
        return;
    SDL_SetTextureScaleMode(picture, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_NONE);
    SDL_SetRenderTarget(renderer_, backdropSteps_[0]);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderCopy(renderer_, picture, &area, nullptr);
    SDL_SetRenderTarget(renderer_, backdropSteps_[1]);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderCopy(renderer_, backdropSteps_[0], nullptr, nullptr);
    SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest);

    // Stretched to cover the whole output (keeping its shape, centred), darkened, drawn only in the bars.
    const float cover = std::max(static_cast<float>(outputWidth_) / static_cast<float>(area.w),
                                 static_cast<float>(outputHeight_) / static_cast<float>(area.h));
    const int coverW = static_cast<int>(std::ceil(static_cast<float>(area.w) * cover));
    const int coverH = static_cast<int>(std::ceil(static_cast<float>(area.h) * cover));
    const SDL_Rect target{(outputWidth_ - coverW) / 2, (outputHeight_ - coverH) / 2, coverW, coverH};
    constexpr Uint8 kDarken = 80;
    if (software_ && stretchBars(backdropSteps_[1], sizes[1][0], sizes[1][1], target, bars, kDarken)) {
        barsCacheArea_ = {area.x, area.y, area.w, area.h};
        barsCacheAge_ = 1;
        copyBars();
        return;
    }
    SDL_SetRenderTarget(renderer_, frame_);
    SDL_SetTextureColorMod(backdropSteps_[1], kDarken, kDarken, kDarken);
    for (const SDL_Rect& bar : bars) {
        if (bar.w <= 0 || bar.h <= 0)
            continue;
        SDL_RenderSetClipRect(renderer_, &bar);
        SDL_RenderCopy(renderer_, backdropSteps_[1], nullptr, &target);
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
}

// The small blurred picture, read back, stretched bilinearly over `target` and darkened, written into the
// bars' texture inside the four bars only.
bool SdlRenderer::stretchBars(SDL_Texture* small, int w, int h, const SDL_Rect& target, const SDL_Rect* bars,
                              uint8_t darken) {
    std::vector<Uint32> picture(static_cast<size_t>(w) * h);
    SDL_SetRenderTarget(renderer_, small);
    if (SDL_RenderReadPixels(renderer_, nullptr, kPixelFormat, picture.data(), w * 4) != 0)
        return false;
    if (!barsCache_) {
        barsCache_ = makeFrameSizedStreaming();
        if (!barsCache_)
            return false;
        SDL_SetTextureBlendMode(barsCache_, SDL_BLENDMODE_NONE);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(barsCache_, nullptr, &pixels, &pitch) != 0)
        return false;
    // Source position of an output pixel's centre, in 16.16 fixed point, and its two taps and weight.
    struct Tap {
        int a, b;
        int weight;  // of b, 0..256
    };
    const auto taps = [](int count, int from, int length, int sourceLength) {
        std::vector<Tap> out(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const double at = (i + 0.5 - from) * sourceLength / length - 0.5;
            const double clamped = std::clamp(at, 0.0, static_cast<double>(sourceLength - 1));
            const int a = static_cast<int>(clamped);
            const int b = std::min(a + 1, sourceLength - 1);
            out[static_cast<size_t>(i)] = {a, b, static_cast<int>((clamped - a) * 256.0 + 0.5)};
        }
        return out;
    };
    const std::vector<Tap> columns = taps(outputWidth_, target.x, target.w, w);
    const std::vector<Tap> rows = taps(outputHeight_, target.y, target.h, h);
    // p + (q - p) * weight / 256 on the three colour bytes, red and blue side by side in one word.
    const auto mix = [](Uint32 p, Uint32 q, int weight) {
        const auto keep = static_cast<Uint32>(256 - weight);
        const auto take = static_cast<Uint32>(weight);
        const Uint32 rb = (((p & 0xFF00FFu) * keep + (q & 0xFF00FFu) * take) >> 8) & 0xFF00FFu;
        const Uint32 g = (((p & 0x00FF00u) * keep + (q & 0x00FF00u) * take) >> 8) & 0x00FF00u;
        return rb | g;
    };
    for (Uint32& p : picture) {
        Uint32 dark = 0;
        for (int shift = 0; shift < 24; shift += 8)
            dark |= (((p >> shift) & 0xFFu) * darken / 255u) << shift;
        p = dark;
    }
    std::vector<Uint32> line(static_cast<size_t>(w));  // the picture blended down to one output row
    for (int k = 0; k < 4; ++k) {
        const SDL_Rect& bar = bars[k];
        for (int y = bar.y; y < bar.y + bar.h; ++y) {
            const Tap& row = rows[static_cast<size_t>(y)];
            for (int i = 0; i < w; ++i)
                line[static_cast<size_t>(i)] = mix(picture[static_cast<size_t>(row.a) * w + i],
                                                   picture[static_cast<size_t>(row.b) * w + i], row.weight);
            auto* out =
                reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + static_cast<ptrdiff_t>(y) * pitch);
            for (int x = bar.x; x < bar.x + bar.w; ++x) {
                const Tap& column = columns[static_cast<size_t>(x)];
                out[x] = 0xFF000000u | mix(line[static_cast<size_t>(column.a)],
                                           line[static_cast<size_t>(column.b)], column.weight);
            }
        }
    }
    SDL_UnlockTexture(barsCache_);
    return true;
}

SdlRenderer::BlendMode SdlRenderer::blendModeFor(BlendFunc blend) {
    const uint32_t key = blendKey(blend);
    if (auto it = blendChoices_.find(key); it != blendChoices_.end())
        return it->second.mode;
    BlendChoice choice{SDL_BLENDMODE_BLEND, true};
    if (SDL_BlendMode standard; standardExact(blend, standard)) {
        choice.mode = standard;
        blendChoices_.emplace(key, choice);
        return choice.mode;
    }
    // Colour by the pair; alpha keeps the destination's coverage growing like ordinary alpha blending.
    const SDL_BlendMode custom = SDL_ComposeCustomBlendMode(
        sdlFactor(blend.src), sdlFactor(blend.dst), SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
        SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    const bool textureOk = probe_ && SDL_SetTextureBlendMode(probe_, custom) == 0;
    const bool drawOk = SDL_SetRenderDrawBlendMode(renderer_, custom) == 0;
    if (textureOk && drawOk) {
        choice = {custom, true};
    } else {
        choice = {nearestStandard(blend), false};
        log("SdlRenderer: blend (%s, %s) is not available on the %s renderer; drawing it as %s",
            factorName(blend.src), factorName(blend.dst), name_.c_str(),
            modeName(static_cast<SDL_BlendMode>(choice.mode)));
    }
    blendChoices_.emplace(key, choice);
    return choice.mode;
}

bool SdlRenderer::isBlendExact(BlendFunc blend) {
    blendModeFor(blend);
    return blendChoices_.at(blendKey(blend)).exact;
}

SDL_Texture* SdlRenderer::upload(Texture2D& texture, SDL_Texture* reuse) {
    forgetStretches(reuse);
    const Image* image = texture.pixels();
    if (!image) {
        if (reuse) {
            opaque_.erase(reuse);
            SDL_DestroyTexture(reuse);
        }
        return nullptr;
    }
    SDL_Texture* t = reuse;
    int w = 0;
    int h = 0;
    if (t &&
        (SDL_QueryTexture(t, nullptr, nullptr, &w, &h) != 0 || w != image->width || h != image->height)) {
        opaque_.erase(t);
        SDL_DestroyTexture(t);
        t = nullptr;
    }
    if (!t) {
        letGoOfReleased();
        // Software textures are streaming so that turned quads can read their texels (drawTurnedQuad).
        t = SDL_CreateTexture(renderer_, kPixelFormat,
                              software_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC,
                              image->width, image->height);
    }
    if (!t) {
        log("SdlRenderer: cannot create a %dx%d texture: %s", image->width, image->height, SDL_GetError());
        return nullptr;
    }
    forgetStretches(t);  // a new texture may have a gone one's address
    // Textures decode in this layout already; anything else is reordered in place, never copied.
    texture.setPixelOrder(PixelOrder::Bgra);
    SDL_UpdateTexture(t, nullptr, image->rgba.data(), image->width * 4);
    SDL_SetTextureScaleMode(t, texture.isAntiAliased() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    bool opaque = true;
    for (size_t i = 3; i < image->rgba.size() && opaque; i += 4)
        opaque = image->rgba[i] == 255;
    if (opaque)
        opaque_.insert(t);
    else
        opaque_.erase(t);
    return t;
}

SDL_Texture* SdlRenderer::textureFor(Texture2D* texture) {
    if (!texture)
        return nullptr;
    auto* slot = static_cast<SDL_Texture*>(texture->getBackendHandle());
    if (!slot) {
        SDL_Texture* sdl = upload(*texture, nullptr);
        if (!sdl)
            return nullptr;
        owned_[sdl] = {texture, sdl, texture->getGeneration()};
        texture->setBackendHandle(sdl);
        texture->releasePixels();  // the SDL texture holds them now
        return sdl;
    }
    if (auto it = owned_.find(slot); it != owned_.end() && it->second.texture == texture) {
        if (it->second.generation == texture->getGeneration())
            return slot;
        SDL_Texture* sdl = upload(*texture, slot);  // new pixels; a new size makes a new SDL texture
        owned_.erase(it);
        texture->setBackendHandle(sdl);
        if (sdl) {
            owned_[sdl] = {texture, sdl, texture->getGeneration()};
            texture->releasePixels();
        }
        return sdl;
    }
    Upload& shared = shared_[texture];
    if (!shared.sdl || shared.generation != texture->getGeneration()) {
        shared.sdl = upload(*texture, shared.sdl);
        shared.texture = texture;
        shared.generation = texture->getGeneration();
        if (shared.sdl)
            texture->releasePixels();
    }
    return shared.sdl;
}

SDL_Texture* SdlRenderer::thresholdTextureFor(Texture2D* texture, float alphaThreshold) {
    const ThresholdKey key{texture, static_cast<int>(alphaThreshold * 255.0f)};
    // Generations are unique across textures, so a mask made for a texture that died without telling
    // this renderer (leaving its address to a new one) never passes for the new one's.
    if (auto it = thresholdTextures_.find(key); it != thresholdTextures_.end()) {
        if (it->second.generation == texture->getGeneration())
            return it->second.sdl;
        SDL_DestroyTexture(it->second.sdl);
        thresholdTextures_.erase(it);
    }
    const Image* image = texture->pixels();
    if (!image)
        return nullptr;
    // White where the texel passes the alpha test, transparent elsewhere (alpha is the fourth byte in
    // either byte order).
    const int w = image->width;
    const int h = image->height;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = image->rgba[i * 4 + 3] > key.threshold ? 0xFFFFFFFFu : 0x00FFFFFFu;
    // The pixels came back for the mask only when the texture's own upload is made already.
    if (texture->getBackendHandle() || shared_.count(texture))
        texture->releasePixels();
    SDL_Texture* t = SDL_CreateTexture(renderer_, kPixelFormat, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t)
        return nullptr;
    SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    thresholdTextures_[key] = {t, texture->getGeneration()};
    return t;
}

void SdlRenderer::prepareTexture(Texture2D* texture) {
    textureFor(texture);
}

void SdlRenderer::releaseTexture(Texture2D* texture) {
    if (!texture)
        return;
    auto* slot = static_cast<SDL_Texture*>(texture->getBackendHandle());
    if (auto it = owned_.find(slot); slot && it != owned_.end() && it->second.texture == texture) {
        forgetStretches(slot);
        opaque_.erase(slot);
        SDL_DestroyTexture(slot);
        releasedSinceDraw_ = !software_;
        // A large one goes at once: what replaces it may be decoding on this thread next.
        if (static_cast<size_t>(texture->getPixelsWide()) * texture->getPixelsHigh() * 4 >= kLetGoAtOnceBytes)
            letGoOfReleased();
        owned_.erase(it);
        texture->setBackendHandle(nullptr);
    }
    if (auto it = shared_.find(texture); it != shared_.end()) {
        forgetStretches(it->second.sdl);
        opaque_.erase(it->second.sdl);
        SDL_DestroyTexture(it->second.sdl);
        shared_.erase(it);
    }
    for (auto it = thresholdTextures_.begin(); it != thresholdTextures_.end();) {
        if (it->first.texture == texture) {
            SDL_DestroyTexture(it->second.sdl);
            it = thresholdTextures_.erase(it);
        } else {
            ++it;
        }
    }
}

// An untextured, evenly coloured quad that lands as an upright rectangle (colour layers, veils, bars) is
// filled as a rectangle: the software rasteriser fills rectangles several times faster than triangles.
bool SdlRenderer::fillAsRect(const Vertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                             BlendMode mode, const Color4B* forcedColor) {
    if (vertexCount != 4 || indexCount != 6)
        return false;
    const Color4B c = forcedColor ? *forcedColor : vertices[0].color;
    if (!forcedColor) {
        for (int i = 1; i < 4; ++i)
            if (!(vertices[i].color == c))
                return false;
    }
    const std::optional<SDL_FRect> rect = uprightRect(positions_.data(), indices);
    if (!rect)
        return false;
    // Opaque colour blended is the colour itself; replacing skips the per-pixel blend.
    const BlendMode fill = mode == SDL_BLENDMODE_BLEND && c.a == 255 ? SDL_BLENDMODE_NONE : mode;
    if (fillDirect(rect->x, rect->y, rect->w, rect->h, c, fill))
        return true;
    SDL_SetRenderDrawBlendMode(renderer_, static_cast<SDL_BlendMode>(fill));
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(renderer_, &*rect);
    ++drawCalls_;
    triangles_ += 2;
    return true;
}

bool SdlRenderer::drawsIntoSurface() const {
    return kDirectDrawing && !frame_ && surface_ && SDL_GetRenderTarget(renderer_) == nullptr;
}

// Offscreen, a translucent or additive colour fill (a veil over the whole frame, say) is blended straight
// into the frame: SDL fills a blended rectangle a pixel at a time with a division per channel. Its fill
// blends as its blit of one texel of that colour does (colour premultiplied by alpha, then over or added
// to the frame, alpha kept when adding), so the blit's row loop serves. The rectangle is SDL's: corner and
// size truncated to whole pixels, one pixel at least, cut by the clip and the frame. Modulating fills
// (which SDL does not premultiply) and opaque ones (a plain fill, already fast) stay with SDL.
bool SdlRenderer::fillDirect(float x, float y, float w, float h, Color4B color, BlendMode mode) {
    if ((mode != SDL_BLENDMODE_BLEND && mode != SDL_BLENDMODE_ADD) || !drawsIntoSurface())
        return false;
    const SDL_Rect dst{static_cast<int>(x), static_cast<int>(y), std::max(static_cast<int>(w), 1),
                       std::max(static_cast<int>(h), 1)};
    SDL_Rect clip{0, 0, outputWidth_, outputHeight_};
    if (SDL_RenderIsClipEnabled(renderer_))
        SDL_RenderGetClipRect(renderer_, &clip);
    const SDL_Rect output{0, 0, outputWidth_, outputHeight_};
    SDL_Rect shown{};
    ++drawCalls_;
    triangles_ += 2;
    if (!SDL_IntersectRect(&dst, &clip, &shown) || !SDL_IntersectRect(&shown, &output, &shown))
        return true;  // nothing of it shows
    SDL_RenderFlush(renderer_);
    const Uint32 texel = Uint32{color.a} << 24 | Uint32{color.r} << 16 | Uint32{color.g} << 8 | color.b;
    fillRow_.assign(static_cast<size_t>(shown.w), texel);
    const Tint untinted{};
    for (int row = 0; row < shown.h; ++row) {
        auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface_->pixels) +
                                              static_cast<ptrdiff_t>(shown.y + row) * surface_->pitch) +
                    shown.x;
        if (mode == SDL_BLENDMODE_ADD)
            blendGenericRow<SDL_BLENDMODE_ADD>(out, fillRow_.data(), shown.w, untinted);
        else
            blendGenericRow<SDL_BLENDMODE_BLEND>(out, fillRow_.data(), shown.w, untinted);
    }
    return true;
}

// SDL's software rasteriser blits upright quads fast but draws turned ones through a generic per-pixel
// triangle loop (two divisions and a format round trip per pixel), which made the large swinging lights
// of the home and results scenes cost more than the rest of those frames together. A turned sprite is one
// affine map from pixels to texels: its covered box is resampled here row by row (nearest texel at each
// pixel centre, as the rasteriser samples). Offscreen, where the frame is a surface in memory, each row's
// texels are blended straight into it with the quad's tint, as SDL's blitter would; otherwise they go to
// a scratch texture (transparent outside the quad), which is then blended upright as a plain 1:1 copy.
bool SdlRenderer::drawTurnedQuad(SDL_Texture* texture, const Vertex* vertices, int vertexCount,
                                 const uint16_t* indices, int indexCount, BlendMode mode) {
    if (vertexCount != 4 || indexCount != 6)
        return false;
    const Color4B c = vertices[0].color;
    for (int i = 1; i < 4; ++i)
        if (!(vertices[i].color == c))
            return false;
    if (uprightRect(positions_.data(), indices))
        return false;    // the rasteriser's own copy path
    Uint32 outside = 0;  // what leaves the frame as it is under each mode
    if (mode == SDL_BLENDMODE_NONE) {
        if (!opaque_.count(texture) || c.a != 255)
            return false;
        mode = SDL_BLENDMODE_BLEND;  // opaque texels cover; the transparent surround keeps the frame
    } else if (mode == SDL_BLENDMODE_MOD) {
        outside = 0xFFFFFFFFu;
    } else if (mode != SDL_BLENDMODE_BLEND && mode != SDL_BLENDMODE_ADD && mode != SDL_BLENDMODE_MUL) {
        return false;
    }
    const std::optional<Parallelogram> quad = parallelogram(positions_.data(), vertices, indices);
    if (!quad)
        return false;
    const float* p = positions_.data();
    const double ox = p[quad->origin * 2], oy = p[quad->origin * 2 + 1];
    const double e1x = p[quad->a * 2] - ox, e1y = p[quad->a * 2 + 1] - oy;
    const double e2x = p[quad->b * 2] - ox, e2y = p[quad->b * 2 + 1] - oy;
    const double det = e1x * e2y - e1y * e2x;
    if (std::fabs(det) < 1.0)
        return false;

    // The quad's box, inside the clip in force.
    float x0 = p[0], x1 = p[0], y0 = p[1], y1 = p[1];
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, p[i * 2]);
        x1 = std::max(x1, p[i * 2]);
        y0 = std::min(y0, p[i * 2 + 1]);
        y1 = std::max(y1, p[i * 2 + 1]);
    }
    SDL_Rect clip{0, 0, outputWidth_, outputHeight_};
    if (SDL_RenderIsClipEnabled(renderer_))
        SDL_RenderGetClipRect(renderer_, &clip);
    const SDL_Rect quadBox{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                           static_cast<int>(std::ceil(x1)) - static_cast<int>(std::floor(x0)),
                           static_cast<int>(std::ceil(y1)) - static_cast<int>(std::floor(y0))};
    const SDL_Rect outputBox{0, 0, outputWidth_, outputHeight_};
    SDL_Rect box{};
    if (!SDL_IntersectRect(&quadBox, &clip, &box) || !SDL_IntersectRect(&box, &outputBox, &box))
        return true;  // nothing of it shows

    int texW = 0;
    int texH = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &texW, &texH) != 0 || texW <= 0 || texH <= 0)
        return false;
    // Offscreen the texels are blended straight into the frame; otherwise they go to a scratch texture
    // that is then blended as an upright copy.
    const bool direct = drawsIntoSurface();
    if (!direct && !turnScratch_) {
        turnScratch_ = makeFrameSizedStreaming();
        if (!turnScratch_)
            return false;
    }
    void* srcPixels = nullptr;
    int srcPitch = 0;
    if (SDL_LockTexture(texture, nullptr, &srcPixels, &srcPitch) != 0)
        return false;  // not a texture this renderer can read: the triangle path draws it
    void* dstPixels = nullptr;
    int dstPitch = 0;
    const SDL_Rect scratchBox{0, 0, box.w, box.h};
    if (direct) {
        SDL_RenderFlush(renderer_);  // what was drawn before is in the surface
        dstPixels = static_cast<Uint8*>(surface_->pixels) + box.y * surface_->pitch + box.x * 4;
        dstPitch = surface_->pitch;
        turnRow_.resize(static_cast<size_t>(box.w));
    } else if (SDL_LockTexture(turnScratch_, &scratchBox, &dstPixels, &dstPitch) != 0) {
        SDL_UnlockTexture(texture);
        return false;
    }
    const Tint tint{c.r, c.g, c.b, c.a};

    // Pixel (box.x + i, y) samples at origin + s * e1 + t * e2, inside the quad for s, t in [0, 1). The
    // rasteriser's triangles land half a pixel right of and below exact pixel centres; sampling where they
    // do keeps a turned sprite where it was drawn before.
    const double dsdx = e2y / det, dsdy = -e2x / det;
    const double dtdx = -e1y / det, dtdy = e1x / det;
    const Vec2 uvO = vertices[quad->origin].texCoord, uvA = vertices[quad->a].texCoord,
               uvB = vertices[quad->b].texCoord;
    const double duds = (uvA.x - uvO.x) * texW, dudt = (uvB.x - uvO.x) * texW;
    const double dvds = (uvA.y - uvO.y) * texH, dvdt = (uvB.y - uvO.y) * texH;
    // Texels are taken from the quad's own part of the texture only (sheets hold neighbours).
    const float uMin = std::min({uvO.x, uvA.x, uvB.x, uvA.x + uvB.x - uvO.x});
    const float uMax = std::max({uvO.x, uvA.x, uvB.x, uvA.x + uvB.x - uvO.x});
    const float vMin = std::min({uvO.y, uvA.y, uvB.y, uvA.y + uvB.y - uvO.y});
    const float vMax = std::max({uvO.y, uvA.y, uvB.y, uvA.y + uvB.y - uvO.y});
    const int texX0 = std::clamp(static_cast<int>(std::lround(uMin * texW)), 0, texW - 1);
    const int texX1 = std::clamp(static_cast<int>(std::lround(uMax * texW)) - 1, texX0, texW - 1);
    const int texY0 = std::clamp(static_cast<int>(std::lround(vMin * texH)), 0, texH - 1);
    const int texY1 = std::clamp(static_cast<int>(std::lround(vMax * texH)) - 1, texY0, texH - 1);
    const int64_t duStep = std::llround((duds * dsdx + dudt * dtdx) * 65536.0);
    const int64_t dvStep = std::llround((dvds * dsdx + dvdt * dtdx) * 65536.0);
    const auto* src = static_cast<const Uint8*>(srcPixels);

    // The range of i in [0, w) where lo <= base + i * step < hi.
    const auto span = [w = box.w](double base, double step, int& from, int& to) {
        if (step == 0.0) {
            if (base < 0.0 || base >= 1.0)
                to = from;
            return;
        }
        double a = (0.0 - base) / step;
        double b = (1.0 - base) / step;
        if (step < 0.0)
            std::swap(a, b);
        // s = base + i * step >= 0 from a on, < 1 before b.
        from = std::max(from, static_cast<int>(std::clamp(std::ceil(a), 0.0, static_cast<double>(w))));
        to = std::min(to, static_cast<int>(std::clamp(std::ceil(b), 0.0, static_cast<double>(w))));
    };
    for (int row = 0; row < box.h; ++row) {
        auto* frameRow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dstPixels) + row * dstPitch);
        // Offscreen the texels gather in turnRow_ (indexed like the box row) and are blended from there.
        Uint32* out = direct ? turnRow_.data() : frameRow;
        const double qx = box.x + 1.0 - ox;
        const double qy = box.y + row + 1.0 - oy;
        const double s = qx * dsdx + qy * dsdy;
        const double t = qx * dtdx + qy * dtdy;
        int from = 0;
        int to = box.w;
        span(s, dsdx, from, to);
        span(t, dtdx, from, to);
        if (to < from)
            to = from;
        const double u = uvO.x * texW + s * duds + t * dudt + from * (duds * dsdx + dudt * dtdx);
        const double v = uvO.y * texH + s * dvds + t * dvdt + from * (dvds * dsdx + dvdt * dtdx);
        const int64_t uf = std::llround(u * 65536.0);
        const int64_t vf = std::llround(v * 65536.0);
        // Rounding may put the first or last texels of a span just outside the sprite's part: those are
        // clamped, the run between them (where both coordinates provably stay inside) is not.
        int inFrom = 0;
        int inTo = to - from;
        keepInside(uf, duStep, int64_t(texX0) << 16, (int64_t(texX1 + 1) << 16) - 1, inFrom, inTo);
        keepInside(vf, dvStep, int64_t(texY0) << 16, (int64_t(texY1 + 1) << 16) - 1, inFrom, inTo);
        inTo = std::max(inTo, inFrom);
        const auto texel = [&](int k, bool clamp) {
            int tx = static_cast<int>((uf + k * duStep) >> 16);
            int ty = static_cast<int>((vf + k * dvStep) >> 16);
            if (clamp) {
                tx = std::clamp(tx, texX0, texX1);
                ty = std::clamp(ty, texY0, texY1);
            }
            return *reinterpret_cast<const Uint32*>(src + static_cast<ptrdiff_t>(ty) * srcPitch + tx * 4);
        };
        Uint32* run = out + from;
        for (int k = 0; k < std::min(inFrom, to - from); ++k)
            run[k] = texel(k, true);
        for (int k = inFrom; k < inTo; ++k)
            run[k] = texel(k, false);
        for (int k = std::max(inTo, inFrom); k < to - from; ++k)
            run[k] = texel(k, true);
        if (direct) {
            // Outside the quad the frame stays as it is, which the scratch's surround leaves it under every
            // mode but a tinted modulation (which darkens the whole box there).
            blendRow(frameRow + from, run, to - from, mode, tint);
        } else {
            std::fill(out, out + from, outside);
            std::fill(out + to, out + box.w, outside);
        }
    }
    SDL_UnlockTexture(texture);
    if (direct) {
        ++drawCalls_;
        triangles_ += 2;
        return true;
    }
    SDL_UnlockTexture(turnScratch_);

    SDL_SetTextureBlendMode(turnScratch_, static_cast<SDL_BlendMode>(mode));
    SDL_SetTextureColorMod(turnScratch_, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(turnScratch_, c.a);
    SDL_RenderCopy(renderer_, turnScratch_, &scratchBox, &box);
    ++drawCalls_;
    triangles_ += 2;
    return true;
}

// Offscreen, an upright sprite drawn 1:1 with alpha or additive blending is blended straight into the
// frame, as SDL's blit of it would: the rectangle and the texture's part come out of the quad as SDL
// makes them (the corners' positions and texture coordinates truncated to whole pixels), and the pixels
// are SDL's own arithmetic (a render test compares them). Anything scaled, mirrored, otherwise blended or
// in another vertex order goes to SDL.
bool SdlRenderer::drawUprightCopy(SDL_Texture* texture, const Vertex* vertices, int vertexCount,
                                  const uint16_t* indices, int indexCount, BlendMode mode) {
    // SDL blits a sprite's two triangles (0, 1, 2 and 2, 1, 3); other orders of the same corners may go to
    // its triangle rasteriser, which puts fractional corners elsewhere. Several quads in one draw (a
    // label's glyphs) each come in that order; they are taken only when every one of them can be.
    static constexpr uint16_t kSpriteOrder[6] = {0, 1, 2, 2, 1, 3};
    if (vertexCount % 4 != 0 || vertexCount == 0 || indexCount != vertexCount / 4 * 6 ||
        (mode != SDL_BLENDMODE_BLEND && mode != SDL_BLENDMODE_ADD) || !drawsIntoSurface())
        return false;
    const int quads = vertexCount / 4;
    for (int q = 0; q < quads; ++q)
        for (int k = 0; k < 6; ++k)
            if (indices[q * 6 + k] != q * 4 + kSpriteOrder[k])
                return false;
    copies_.clear();
    for (int q = 0; q < quads; ++q) {
        const std::optional<UprightCopy> copy =
            planUprightCopy(texture, vertices + q * 4, positions_.data() + q * 8, kSpriteOrder);
        if (!copy)
            return false;
        copies_.push_back(*copy);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0)
        return false;
    SDL_RenderFlush(renderer_);
    for (const UprightCopy& copy : copies_) {
        if (copy.shown.w <= 0 || copy.shown.h <= 0)
            continue;  // nothing of it shows
        const Tint tint{copy.color.r, copy.color.g, copy.color.b, copy.color.a};
        if (copy.scaled) {
            drawScaledCopy(texture, pixels, pitch, copy, mode);
            continue;
        }
        const PixelRect& dst = copy.dst;
        const PixelRect& shown = copy.shown;
        for (int row = 0; row < shown.h; ++row) {
            const auto* in = reinterpret_cast<const Uint32*>(
                                 static_cast<const Uint8*>(pixels) +
                                 static_cast<ptrdiff_t>(copy.part.y + shown.y - dst.y + row) * pitch) +
                             (copy.part.x + shown.x - dst.x);
            auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface_->pixels) +
                                                  static_cast<ptrdiff_t>(shown.y + row) * surface_->pitch) +
                        shown.x;
            blendRow(out, in, shown.w, mode, tint);
        }
    }
    SDL_UnlockTexture(texture);
    drawCalls_ += 1;
    triangles_ += quads * 2;
    return true;
}

// Where and what SDL would blit of one quad (positions `p`, x, y pairs in pixels): the rectangle and the
// texture's part, truncated to whole pixels as SDL makes them, and what of it the clip and the frame
// show; null when SDL would not blit it that way or the copy is one this renderer leaves to SDL.
std::optional<SdlRenderer::UprightCopy> SdlRenderer::planUprightCopy(SDL_Texture* texture,
                                                                     const Vertex* vertices, const float* p,
                                                                     const uint16_t* indices) {
    const Color4B c = vertices[0].color;
    for (int i = 1; i < 4; ++i)
        if (!(vertices[i].color == c))
            return std::nullopt;
    const std::optional<SDL_FRect> rect = uprightRect(p, indices);
    if (!rect)
        return std::nullopt;
    // The texture coordinate across runs with x only, the one down with y only, neither mirrored.
    float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    for (int i = 0; i < 4; ++i) {
        const bool left = p[i * 2] == rect->x;
        const bool top = p[i * 2 + 1] == rect->y;
        (left ? u0 : u1) = vertices[i].texCoord.x;
        (top ? v0 : v1) = vertices[i].texCoord.y;
    }
    for (int i = 0; i < 4; ++i) {
        const bool left = p[i * 2] == rect->x;
        const bool top = p[i * 2 + 1] == rect->y;
        if (vertices[i].texCoord.x != (left ? u0 : u1) || vertices[i].texCoord.y != (top ? v0 : v1))
            return std::nullopt;
    }
    int texW = 0;
    int texH = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &texW, &texH) != 0)
        return std::nullopt;
    const int sx = static_cast<int>(u0 * static_cast<float>(texW));
    const int sy = static_cast<int>(v0 * static_cast<float>(texH));
    const int sw = static_cast<int>(u1 * static_cast<float>(texW)) - sx;
    const int sh = static_cast<int>(v1 * static_cast<float>(texH)) - sy;
    const SDL_Rect dst{static_cast<int>(rect->x), static_cast<int>(rect->y), static_cast<int>(rect->w),
                       static_cast<int>(rect->h)};
    if (sw <= 0 || sh <= 0 || dst.w <= 0 || dst.h <= 0 || sx < 0 || sy < 0 || sx + sw > texW ||
        sy + sh > texH)
        return std::nullopt;
    SDL_Rect clip{0, 0, outputWidth_, outputHeight_};
    if (SDL_RenderIsClipEnabled(renderer_))
        SDL_RenderGetClipRect(renderer_, &clip);
    const SDL_Rect output{0, 0, outputWidth_, outputHeight_};
    SDL_Rect shown{};
    if (!SDL_IntersectRect(&dst, &clip, &shown) || !SDL_IntersectRect(&shown, &output, &shown))
        shown = {dst.x, dst.y, 0, 0};  // nothing of it shows
    const bool scaled = dst.w != sw || dst.h != sh;
    if (scaled && shown.w > 0) {
        // SDL scales smoothly sampled textures by stretching the whole part into a surface of the copy's
        // size first; a copy cut by the clip or the frame's edge (SDL then stretches a clipped part) and
        // nearest sampling are left to SDL.
        SDL_ScaleMode scaleMode = SDL_ScaleModeNearest;
        if (SDL_GetTextureScaleMode(texture, &scaleMode) != 0 || scaleMode != SDL_ScaleModeLinear ||
            shown.w != dst.w || shown.h != dst.h)
            return std::nullopt;
    }
    return UprightCopy{
        {sx, sy, sw, sh}, {dst.x, dst.y, dst.w, dst.h}, {shown.x, shown.y, shown.w, shown.h}, c, scaled};
}

// A smoothly scaled copy: SDL stretches the texture's part bilinearly into a surface of the copy's size
// and blits that 1:1; here the stretch is SDL's own, kept while the same part is drawn at the same size
// (an effect sprite shown for many frames is stretched once), and the blend is the direct path's.
void SdlRenderer::drawScaledCopy(SDL_Texture* texture, void* pixels, int pitch, const UprightCopy& copy,
                                 BlendMode mode) {
    const Tint tint{copy.color.r, copy.color.g, copy.color.b, copy.color.a};
    const PixelRect& part = copy.part;
    const PixelRect& dst = copy.dst;
    auto entry = std::find_if(stretches_.begin(), stretches_.end(), [&](const Stretch& s) {
        return s.texture == texture && s.part.x == part.x && s.part.y == part.y && s.part.w == part.w &&
               s.part.h == part.h && s.w == dst.w && s.h == dst.h;
    });
    if (entry == stretches_.end()) {
        int texW = 0;
        int texH = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &texW, &texH);
        Stretch made{texture, part, dst.w, dst.h, {}, 0};
        made.pixels.resize(static_cast<size_t>(dst.w) * dst.h);
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(pixels, texW, texH, 32, pitch, kPixelFormat);
        SDL_Surface* to =
            SDL_CreateRGBSurfaceWithFormatFrom(made.pixels.data(), dst.w, dst.h, 32, dst.w * 4, kPixelFormat);
        const SDL_Rect fromPart = sdlRect(part);
        const bool stretched = from && to && SDL_SoftStretchLinear(from, &fromPart, to, nullptr) == 0;
        SDL_FreeSurface(from);
        SDL_FreeSurface(to);
        if (!stretched) {
            log("SdlRenderer: cannot stretch a %dx%d part: %s", part.w, part.h, SDL_GetError());
            return;
        }
        if (stretches_.size() >= kStretchesKept)
            stretches_.erase(
                std::min_element(stretches_.begin(), stretches_.end(),
                                 [](const Stretch& a, const Stretch& b) { return a.used < b.used; }));
        stretches_.push_back(std::move(made));
        entry = stretches_.end() - 1;
    }
    entry->used = ++stretchUses_;
    for (int row = 0; row < dst.h; ++row) {
        auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface_->pixels) +
                                              static_cast<ptrdiff_t>(dst.y + row) * surface_->pitch) +
                    dst.x;
        blendRow(out, entry->pixels.data() + static_cast<size_t>(row) * dst.w, dst.w, mode, tint);
    }
}

void SdlRenderer::forgetStretches(SDL_Texture* texture) {
    std::erase_if(stretches_, [&](const Stretch& s) { return s.texture == texture; });
}

void SdlRenderer::submit(SDL_Texture* texture, const Vertex* vertices, int vertexCount,
                         const uint16_t* indices, int indexCount, BlendMode mode,
                         const Color4B* forcedColor) {
    positions_.resize(static_cast<size_t>(vertexCount) * 2);
    for (int i = 0; i < vertexCount; ++i) {
        const Vec2 p = designToPixel(vertices[i].position);
        positions_[i * 2] = p.x;
        positions_[i * 2 + 1] = p.y;
    }
    if (!texture && fillAsRect(vertices, vertexCount, indices, indexCount, mode, forcedColor))
        return;
    if (texture && !forcedColor && software_ &&
        (drawUprightCopy(texture, vertices, vertexCount, indices, indexCount, mode) ||
         drawTurnedQuad(texture, vertices, vertexCount, indices, indexCount, mode)))
        return;
    if (texture) {
        SDL_SetTextureBlendMode(texture, static_cast<SDL_BlendMode>(mode));
    } else {
        SDL_SetRenderDrawBlendMode(renderer_, static_cast<SDL_BlendMode>(mode));
    }
    const auto* colors = reinterpret_cast<const SDL_Color*>(forcedColor ? forcedColor : &vertices[0].color);
    const int colorStride = forcedColor ? 0 : static_cast<int>(sizeof(Vertex));
    SDL_RenderGeometryRaw(renderer_, texture, positions_.data(), 2 * sizeof(float), colors, colorStride,
                          texture ? &vertices[0].texCoord.x : nullptr, sizeof(Vertex), vertexCount, indices,
                          indexCount, sizeof(uint16_t));
    ++drawCalls_;
    triangles_ += indexCount / 3;
}

void SdlRenderer::drawTriangles(Texture2D* texture, const Vertex* vertices, int vertexCount,
                                const uint16_t* indices, int indexCount, BlendFunc blend) {
    if (!inFrame_ || !vertices || vertexCount <= 0 || !indices || indexCount < 3)
        return;
    if (clipDepth_ > 0 && clipPool_[clipDepth_ - 1].buildingMask) {
        drawMask(texture, vertices, vertexCount, indices, indexCount);
        return;
    }
    if (hidingLevels_ > 0)
        return;
    SDL_Texture* sdlTexture = textureFor(texture);
    if (texture && !sdlTexture)
        return;  // nothing to show; a white box would be worse than a gap
    BlendMode mode = blendModeFor(blend);
    if (mode == SDL_BLENDMODE_BLEND && sdlTexture && opaque_.count(sdlTexture)) {
        // An opaque image drawn fully opaque covers what is under it: copying skips the per-pixel blend.
        bool allOpaque = true;
        for (int i = 0; i < vertexCount && allOpaque; ++i)
            allOpaque = vertices[i].color.a == 255;
        if (allOpaque)
            mode = SDL_BLENDMODE_NONE;
    }
    submit(sdlTexture, vertices, vertexCount, indices, indexCount, mode, nullptr);
}

void SdlRenderer::drawMask(Texture2D* texture, const Vertex* vertices, int vertexCount,
                           const uint16_t* indices, int indexCount) {
    ClipLevel& level = clipPool_[clipDepth_ - 1];
    SDL_Texture* shape = nullptr;
    if (texture && level.alphaThreshold < 1.0f) {
        shape = thresholdTextureFor(texture, level.alphaThreshold);
        if (!shape)
            return;
    } else if (!texture && level.alphaThreshold < 1.0f) {
        // Solid geometry passes the test per vertex; drawNode stencils are uniform, so test the first.
        if (vertices[0].color.a <= static_cast<int>(level.alphaThreshold * 255.0f))
            return;
    }
    if (!shape && !level.rectPending && !level.hasBox && vertexCount == 4 && indexCount == 6) {
        float p[8];
        for (int i = 0; i < 4; ++i) {
            const Vec2 pixel = designToPixel(vertices[i].position);
            p[i * 2] = pixel.x;
            p[i * 2 + 1] = pixel.y;
        }
        if (const std::optional<SDL_FRect> rect = uprightRect(p, indices)) {
            level.rectPending = true;
            level.rect = *rect;
            std::copy(vertices, vertices + 4, level.rectVertices);
            std::copy(indices, indices + 6, level.rectIndices);
            return;
        }
    }
    if (level.rectPending)
        flushPendingRect(level);
    drawMaskShape(shape, vertices, vertexCount, indices, indexCount);
}

void SdlRenderer::flushPendingRect(ClipLevel& level) {
    level.rectPending = false;
    drawMaskShape(nullptr, level.rectVertices, 4, level.rectIndices, 6);
}

void SdlRenderer::drawMaskShape(SDL_Texture* shape, const Vertex* vertices, int vertexCount,
                                const uint16_t* indices, int indexCount) {
    ClipLevel& level = clipPool_[clipDepth_ - 1];
    if (!level.masksReady)
        prepareMasks(level);
    if (!level.mask || !level.maskInverse)
        return;
    static constexpr Color4B kWhite{255, 255, 255, 255};
    static constexpr Color4B kBlack{0, 0, 0, 255};
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int i = 0; i < vertexCount; ++i) {
        const Vec2 p = designToPixel(vertices[i].position);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // One pixel of margin for the rasteriser's rounding.
    SDL_Rect shapeBox{static_cast<int>(std::floor(minX)) - 1, static_cast<int>(std::floor(minY)) - 1, 0, 0};
    shapeBox.w = static_cast<int>(std::ceil(maxX)) + 1 - shapeBox.x;
    shapeBox.h = static_cast<int>(std::ceil(maxY)) + 1 - shapeBox.y;
    if (level.hasBox) {
        SDL_UnionRect(&level.box, &shapeBox, &level.box);
    } else {
        level.box = shapeBox;
        level.hasBox = true;
    }
    if (level.dirty.w > 0 && level.dirty.h > 0)
        SDL_UnionRect(&level.dirty, &shapeBox, &level.dirty);
    else
        level.dirty = shapeBox;
    bindTarget(level.mask);
    submit(shape, vertices, vertexCount, indices, indexCount, SDL_BLENDMODE_BLEND, &kWhite);
    bindTarget(level.maskInverse);
    submit(shape, vertices, vertexCount, indices, indexCount, SDL_BLENDMODE_BLEND, &kBlack);
    bindTarget(level.mask);
}

void SdlRenderer::copyBox(SDL_Texture* source, const SDL_Rect& box, BlendMode mode) {
    SDL_SetTextureBlendMode(source, static_cast<SDL_BlendMode>(mode));
    SDL_RenderCopy(renderer_, source, &box, &box);
}

void SdlRenderer::beginStencil(float alphaThreshold) {
    if (!inFrame_)
        return;
    if (clipDepth_ >= static_cast<int>(clipPool_.size()))
        addClipLevel();
    ClipLevel& level = clipPool_[clipDepth_];
    ++clipDepth_;
    level.alphaThreshold = alphaThreshold;
    level.buildingMask = true;
    level.inverted = false;
    level.hidesAll = false;
    level.hasBox = false;
    level.rectPending = false;
    level.box = {};
    level.outerClip = sdlRect(currentClip_);
    level.masksReady = false;
    // Offscreen the masks are readied at once (the targets are always there); a window readies them
    // when the first shape comes, so that a clip by a rectangle makes and clears none.
    if (surface_)
        prepareMasks(level);
}

void SdlRenderer::prepareMasks(ClipLevel& level) {
    level.masksReady = true;
    if (!surface_) {
        framesSinceMasks_ = 0;
        if (!makeClipTargets(level))
            return;
    }
    if (!level.mask || !level.maskInverse || !level.snapshot)
        return;
    // Only what an earlier clip drew is cleared: a full clear of two frame-sized targets per clip would
    // cost more than the clip itself in software.
    const SDL_Rect* area = level.fresh ? nullptr : &level.dirty;
    if (level.fresh || (level.dirty.w > 0 && level.dirty.h > 0)) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderTarget(renderer_, level.maskInverse);
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
        SDL_RenderFillRect(renderer_, area);
        SDL_SetRenderTarget(renderer_, level.mask);
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderFillRect(renderer_, area);
    }
    level.fresh = false;
    level.dirty = {};
    bindTarget(level.mask);
}

void SdlRenderer::beginClippedContent(bool inverted) {
    if (!inFrame_ || clipDepth_ == 0)
        return;
    ClipLevel& level = clipPool_[clipDepth_ - 1];
    if (!level.buildingMask)
        return;
    level.buildingMask = false;
    level.inverted = inverted;
    if (level.rectPending) {
        // The rasteriser fills a rectangle over whole pixels from the truncated corner and size; the clip
        // rectangle takes the same pixels. Other renderers agree with it only on whole-pixel edges.
        const SDL_FRect& r = level.rect;
        const bool wholePixels = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.w == std::floor(r.w) &&
                                 r.h == std::floor(r.h);
        if (!inverted && (software_ || wholePixels)) {
            level.rectPending = false;
            const SDL_Rect pixels{static_cast<int>(r.x), static_cast<int>(r.y),
                                  std::max(static_cast<int>(r.w), 1), std::max(static_cast<int>(r.h), 1)};
            SDL_Rect clip{};
            if (SDL_IntersectRect(&pixels, &level.outerClip, &clip) == SDL_TRUE) {
                currentClip_ = {clip.x, clip.y, clip.w, clip.h};
            } else {
                level.hidesAll = true;
                ++hidingLevels_;
            }
            bindTarget(frame_);
            return;
        }
        flushPendingRect(level);
    }
    const bool usable = level.mask && level.maskInverse && level.snapshot;
    if (level.hasBox)
        level.hasBox = SDL_IntersectRect(&level.box, &level.outerClip, &level.box) == SDL_TRUE;
    if (!usable) {
        level.hasBox = false;  // no targets: the content draws unclipped
    } else if (level.hasBox) {
        // Keep what lies under the box; the content then draws into the frame as it would unclipped. A
        // window keeps its frame texture while such clips come, so that they need not read back.
        if (!surface_)
            frameWantedFor_ = kTargetsKeptFrames;
        SDL_Texture* under = frameSource(level.box);
        SDL_SetRenderTarget(renderer_, level.snapshot);
        SDL_RenderSetClipRect(renderer_, nullptr);
        if (under)
            copyBox(under, level.box, SDL_BLENDMODE_NONE);
        if (!inverted)
            currentClip_ = {level.box.x, level.box.y, level.box.w, level.box.h};
    } else if (!inverted) {
        level.hidesAll = true;  // nothing to show through
        ++hidingLevels_;
    }
    bindTarget(frame_);
}

void SdlRenderer::endClipping() {
    if (!inFrame_ || clipDepth_ == 0)
        return;
    ClipLevel& level = clipPool_[clipDepth_ - 1];
    if (level.buildingMask)
        beginClippedContent(false);
    if (level.hidesAll)
        --hidingLevels_;
    if (level.hasBox) {
        SDL_Texture* keepContent = level.inverted ? level.maskInverse : level.mask;
        SDL_Texture* keepUnder = level.inverted ? level.mask : level.maskInverse;
        SDL_SetRenderTarget(renderer_, level.snapshot);
        SDL_RenderSetClipRect(renderer_, nullptr);
        copyBox(keepUnder, level.box, SDL_BLENDMODE_MOD);
        SDL_SetRenderTarget(renderer_, frame_);
        SDL_RenderSetClipRect(renderer_, nullptr);
        copyBox(keepContent, level.box, SDL_BLENDMODE_MOD);
        copyBox(level.snapshot, level.box, SDL_BLENDMODE_ADD);
    }
    currentClip_ = {level.outerClip.x, level.outerClip.y, level.outerClip.w, level.outerClip.h};
    --clipDepth_;
    bindTarget(currentTarget());
}

bool SdlRenderer::readPixels(Image& out) {
    if (!frameValid_ || !hasFrame())
        return false;
    SDL_SetRenderTarget(renderer_, frame_);
    out.width = outputWidth_;
    out.height = outputHeight_;
    out.rgba.assign(static_cast<size_t>(outputWidth_) * outputHeight_ * 4, 0);
    const int rc =
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.rgba.data(), outputWidth_ * 4);
    SDL_SetRenderTarget(renderer_, inFrame_ ? currentTarget() : nullptr);
    if (rc != 0) {
        log("SdlRenderer: cannot read pixels: %s", SDL_GetError());
        out = Image{};
        return false;
    }
    return true;
}

}  // namespace engine
