#include "engine/SdlRenderer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/AutoreleasePool.h"
#include "engine/Log.h"
#include "engine/RefPtr.h"
#include "engine/Texture2D.h"

namespace engine {
namespace {

struct Pixel {
    int r, g, b;
};

Pixel at(const Image& image, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * image.width + x) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

void expectPixel(const Image& image, int x, int y, Pixel want, int tolerance = 2) {
    const Pixel got = at(image, x, y);
    EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
}

// An axis-aligned rectangle in design coordinates as two triangles.
void fillRect(Renderer& r, Rect rect, Color4B color, BlendFunc blend = BlendFunc::alpha()) {
    const Vertex v[4] = {{{rect.minX(), rect.minY()}, {0, 1}, color},
                         {{rect.maxX(), rect.minY()}, {1, 1}, color},
                         {{rect.maxX(), rect.maxY()}, {1, 0}, color},
                         {{rect.minX(), rect.maxY()}, {0, 0}, color}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    r.drawTriangles(nullptr, v, 4, idx, 6, blend);
}

class SdlRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        renderer_ = SdlRenderer::createSoftware(100, 100);
        ASSERT_NE(renderer_, nullptr);
        ASSERT_TRUE(renderer_->isSoftware());
    }
    Image frame() {
        Image image;
        EXPECT_TRUE(renderer_->readPixels(image));
        return image;
    }
    std::unique_ptr<SdlRenderer> renderer_;
};

TEST_F(SdlRendererTest, DesignCoordinatesHaveTheirOriginBottomLeft) {
    Image none;
    EXPECT_FALSE(renderer_->readPixels(none)) << "no frame finished yet";
    renderer_->beginFrame({0, 0, 255, 255});
    fillRect(*renderer_, Rect(10, 10, 20, 10), {255, 0, 0, 255});
    renderer_->endFrame();
    const Image image = frame();
    ASSERT_EQ(image.width, 100);
    ASSERT_EQ(image.height, 100);
    expectPixel(image, 20, 85, {255, 0, 0});  // design (20,15): 15 up from the bottom
    expectPixel(image, 20, 15, {0, 0, 255});
    expectPixel(image, 5, 85, {0, 0, 255});
    EXPECT_EQ(renderer_->drawCalls(), 1);
    EXPECT_EQ(renderer_->triangles(), 2);
}

TEST_F(SdlRendererTest, FourCornersFillTheRectangleOnlyWhenTheirTrianglesCoverIt) {
    const Color4B red{255, 0, 0, 255};
    const Vertex v[4] = {
        {{0, 0}, {0, 1}, red}, {{100, 0}, {1, 1}, red}, {{0, 100}, {0, 0}, red}, {{100, 100}, {1, 0}, red}};
    struct Case {
        const char* name;
        uint16_t indices[6];
        bool upperLeftCovered;
    };
    const Case cases[] = {
        {"two halves", {0, 1, 2, 2, 1, 3}, true},
        {"one half twice", {0, 1, 2, 0, 1, 2}, false},
        {"halves sharing an edge", {0, 1, 3, 1, 0, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer_->beginFrame({0, 0, 0, 255});
        renderer_->drawTriangles(nullptr, v, 4, c.indices, 6, BlendFunc::alpha());
        renderer_->endFrame();
        const Image image = frame();
        expectPixel(image, 80, 90, {255, 0, 0});  // lower right: in every case
        expectPixel(image, 10, 5, c.upperLeftCovered ? Pixel{255, 0, 0} : Pixel{0, 0, 0});
    }
}

TEST_F(SdlRendererTest, ViewportLetterBoxesAndClipsTheDesignArea) {
    // A 200x100 design area shown in the middle band of a square output.
    renderer_->setViewport(Size(200, 100), Rect(0, 25, 100, 50));
    renderer_->beginFrame({0, 255, 0, 255});
    fillRect(*renderer_, Rect(-50, -50, 150, 300), {255, 255, 255, 255});  // spills over the left half
    renderer_->endFrame();
    const Image image = frame();
    expectPixel(image, 50, 10, {0, 0, 0});  // top border
    expectPixel(image, 50, 90, {0, 0, 0});  // bottom border
    expectPixel(image, 25, 50, {255, 255, 255});
    expectPixel(image, 75, 50, {0, 255, 0});
    const Vec2 corner = renderer_->designToPixel({200, 100});
    EXPECT_FLOAT_EQ(corner.x, 100);
    EXPECT_FLOAT_EQ(corner.y, 25);
}

TEST_F(SdlRendererTest, BlendFunctionsMixWithWhatIsUnderneath) {
    struct Case {
        const char* name;
        BlendFunc blend;
        Color4B source;
        Pixel want;  // over a (0, 0, 200) background
    };
    const Case cases[] = {
        {"alpha", BlendFunc::alpha(), {255, 0, 0, 128}, {128, 0, 100}},
        {"additive", BlendFunc::additive(), {100, 100, 100, 255}, {100, 100, 255}},
        {"replace", {BlendFactor::One, BlendFactor::Zero}, {10, 20, 30, 255}, {10, 20, 30}},
        {"modulate", {BlendFactor::DstColor, BlendFactor::Zero}, {255, 255, 128, 255}, {0, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(renderer_->isBlendExact(c.blend));
        renderer_->beginFrame({0, 0, 200, 255});
        fillRect(*renderer_, Rect(0, 0, 100, 100), c.source, c.blend);
        renderer_->endFrame();
        expectPixel(frame(), 50, 50, c.want);
    }
}

TEST_F(SdlRendererTest, ScreenBlendFallsBackToAdditiveOnceWithOneLogLine) {
    std::vector<std::string> lines;
    setLogSink([&](std::string_view line) { lines.emplace_back(line); }, true);
    const BlendFunc screen = BlendFunc::screen();
    EXPECT_FALSE(renderer_->isBlendExact(screen)) << "the software rasteriser has no custom modes";
    for (int i = 0; i < 3; ++i) {
        renderer_->beginFrame({0, 0, 200, 255});
        fillRect(*renderer_, Rect(0, 0, 100, 100), {100, 100, 100, 255}, screen);
        renderer_->endFrame();
    }
    setLogSink(nullptr);
    expectPixel(frame(), 50, 50, {100, 100, 255});
    int fallbackLines = 0;
    for (const std::string& line : lines)
        if (line.find("ONE_MINUS_DST_COLOR") != std::string::npos)
            ++fallbackLines;
    EXPECT_EQ(fallbackLines, 1);
}

TEST_F(SdlRendererTest, ClippingShowsContentInsideOrOutsideTheStencil) {
    // White stage, a stencil square in the middle, a dark veil (black, alpha 190) as the content.
    const Pixel veiled{65, 65, 65};
    const Pixel clear{255, 255, 255};
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "normal");
        renderer_->beginFrame({255, 255, 255, 255});
        renderer_->beginStencil(1.0f);
        fillRect(*renderer_, Rect(40, 40, 20, 20), {255, 255, 255, 255});
        renderer_->beginClippedContent(inverted);
        fillRect(*renderer_, Rect(0, 0, 100, 100), {0, 0, 0, 190});
        renderer_->endClipping();
        fillRect(*renderer_, Rect(0, 0, 10, 10), {255, 0, 0, 255});  // drawing goes on normally afterwards
        renderer_->endFrame();
        const Image image = frame();
        expectPixel(image, 50, 50, inverted ? clear : veiled);
        expectPixel(image, 20, 20, inverted ? veiled : clear);
        expectPixel(image, 80, 50, inverted ? veiled : clear);
        expectPixel(image, 5, 95, {255, 0, 0});
    }
}

TEST_F(SdlRendererTest, ARectangularClipTakesTheSamePixelsAsTheMaskedOne) {
    // A normal clip by one upright rectangle is a clip rectangle; an inverted one goes through the masks.
    // Whatever the fractions, every pixel is shown by exactly one of the two.
    const Rect rects[] = {Rect(10.3f, 20.7f, 50.5f, 33.2f), Rect(0.5f, 0.5f, 99.0f, 0.6f),
                          Rect(40, 40, 20, 20), Rect(-5.5f, 90.2f, 200.0f, 30.0f)};
    for (const Rect& rect : rects) {
        SCOPED_TRACE(std::to_string(rect.origin.x) + "," + std::to_string(rect.origin.y));
        Image shown[2];
        for (const bool inverted : {false, true}) {
            renderer_->beginFrame({255, 255, 255, 255});
            renderer_->beginStencil(1.0f);
            fillRect(*renderer_, rect, {255, 255, 255, 255});
            renderer_->beginClippedContent(inverted);
            fillRect(*renderer_, Rect(0, 0, 100, 100), {255, 0, 0, 255});
            renderer_->endClipping();
            renderer_->endFrame();
            shown[inverted] = frame();
        }
        int mismatches = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                mismatches += (at(shown[0], x, y).g == 0) == (at(shown[1], x, y).g == 0);
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(SdlLetterBoxTest, FilledBarsShowThePictureBlurredAndDarkenedOnTheirSide) {
    // A 250 x 500 design area in the middle of a 1000 x 500 output: bars of 375 pixels left and right.
    // The bars are made once, then copied: both frames must show the same, the left bar the picture's
    // left (red) half and the right bar its right (blue) half, darkened, and the design area untouched.
    auto renderer = SdlRenderer::createSoftware(1000, 500);
    ASSERT_NE(renderer, nullptr);
    renderer->setViewport(Size(250, 500), Rect(375, 0, 250, 500));
    renderer->setLetterBoxFill(true);
    Image frames[2];
    for (Image& image : frames) {
        renderer->beginFrame({0, 0, 0, 255});
        fillRect(*renderer, Rect(0, 0, 125, 500), {250, 0, 0, 255});
        fillRect(*renderer, Rect(125, 0, 125, 500), {0, 0, 250, 255});
        renderer->endFrame();
        ASSERT_TRUE(renderer->readPixels(image));
    }
    EXPECT_EQ(frames[0].rgba, frames[1].rgba);
    const Image& image = frames[1];
    expectPixel(image, 5, 250, {78, 0, 0}, 4);  // 250 * 80 / 255
    expectPixel(image, 995, 250, {0, 0, 78}, 4);
    expectPixel(image, 400, 250, {250, 0, 0});
    expectPixel(image, 600, 250, {0, 0, 250});
    for (int x = 0; x + 1 < 375; ++x) {  // red fades towards the middle, never the other way
        EXPECT_GE(at(image, x, 250).r, at(image, x + 1, 250).r - 1) << x;
        EXPECT_GE(at(image, 999 - x, 250).b, at(image, 998 - x, 250).b - 1) << x;
    }
}

TEST_F(SdlRendererTest, NestedClipsIntersect) {
    renderer_->beginFrame({0, 0, 0, 255});
    renderer_->beginStencil(1.0f);
    fillRect(*renderer_, Rect(0, 0, 60, 100), {255, 255, 255, 255});
    renderer_->beginClippedContent(false);
    renderer_->beginStencil(1.0f);
    fillRect(*renderer_, Rect(40, 0, 60, 100), {255, 255, 255, 255});
    renderer_->beginClippedContent(false);
    fillRect(*renderer_, Rect(0, 0, 100, 100), {0, 255, 0, 255});
    renderer_->endClipping();
    renderer_->endClipping();
    renderer_->endFrame();
    const Image image = frame();
    expectPixel(image, 50, 50, {0, 255, 0});
    expectPixel(image, 20, 50, {0, 0, 0});
    expectPixel(image, 80, 50, {0, 0, 0});
}

TEST_F(SdlRendererTest, UnbalancedClipsAreClosedAtTheEndOfTheFrame) {
    renderer_->beginFrame({0, 0, 0, 255});
    renderer_->beginStencil(1.0f);
    fillRect(*renderer_, Rect(0, 0, 50, 100), {255, 255, 255, 255});
    renderer_->beginClippedContent(false);
    fillRect(*renderer_, Rect(0, 0, 100, 100), {255, 0, 0, 255});
    renderer_->endFrame();
    renderer_->endClipping();  // outside a frame: ignored
    const Image image = frame();
    expectPixel(image, 25, 50, {255, 0, 0});
    expectPixel(image, 75, 50, {0, 0, 0});
}

Image solidImage(Color4B c) {
    Image image;
    image.width = image.height = 4;
    for (int i = 0; i < 16; ++i)
        image.rgba.insert(image.rgba.end(), {c.r, c.g, c.b, c.a});
    return image;
}

void drawTexture(SdlRenderer& r, Texture2D* texture) {
    const Color4B white{255, 255, 255, 255};
    const Vertex v[4] = {{{0, 0}, {0, 1}, white},
                         {{100, 0}, {1, 1}, white},
                         {{100, 100}, {1, 0}, white},
                         {{0, 100}, {0, 0}, white}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    r.beginFrame({0, 0, 0, 255});
    r.drawTriangles(texture, v, 4, idx, 6, BlendFunc::alpha());
    r.endFrame();
}

// A 32 x 32 texture: a smooth pattern in its middle 16 x 16 texels (the part the quads below show), a
// pure green ring around it that a sprite of a sheet must never show.
Image turnedPattern(bool opaque) {
    Image image;
    image.width = image.height = 32;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
            const auto r = static_cast<uint8_t>(inside ? (x - 8) * 12 : 0);
            const auto g = static_cast<uint8_t>(inside ? (y - 8) * 10 : 255);
            const auto b = static_cast<uint8_t>(inside ? 200 - (x - 8) * 6 : 0);
            const auto a = static_cast<uint8_t>(opaque || !inside ? 255 : 120 + (x + y - 16) * 4);
            image.rgba.insert(image.rgba.end(), {r, g, b, a});
        }
    }
    return image;
}

// The texture's middle part on a 60 x 40 quad centred on (50, 50), turned by `degrees`.
void drawTurned(SdlRenderer& r, Texture2D* texture, float degrees, Color4B tint, BlendFunc blend, bool fan) {
    const float a = degrees * 3.14159265f / 180.0f;
    const auto corner = [&](float x, float y) {
        return Vec2{50.0f + x * std::cos(a) - y * std::sin(a), 50.0f + x * std::sin(a) + y * std::cos(a)};
    };
    const Vertex quad[5] = {{corner(-30, -20), {0.25f, 0.75f}, tint},
                            {corner(30, -20), {0.75f, 0.75f}, tint},
                            {corner(-30, 20), {0.25f, 0.25f}, tint},
                            {corner(30, 20), {0.75f, 0.25f}, tint},
                            {corner(0, 0), {0.5f, 0.5f}, tint}};
    if (fan) {  // four triangles around the centre: the rasteriser's own triangle path
        const uint16_t idx[12] = {0, 1, 4, 1, 3, 4, 3, 2, 4, 2, 0, 4};
        r.drawTriangles(texture, quad, 5, idx, 12, blend);
    } else {  // a sprite's two triangles
        const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
        r.drawTriangles(texture, quad, 4, idx, 6, blend);
    }
}

TEST_F(SdlRendererTest, ATurnedSpriteLooksAsTheTriangleRasteriserDrawsIt) {
    // A turned sprite is resampled by its own affine copy; it must match the generic triangle path up to
    // a pixel at the edges and a texel's rounding inside, keep to its part of the texture and leave the
    // frame around it as it was, whatever the turn, tint and blending.
    struct Case {
        float degrees;
        bool opaque;
        Color4B tint;
        BlendFunc blend;
    };
    const Color4B white{255, 255, 255, 255};
    const Case cases[] = {{15.0f, false, white, BlendFunc::alpha()},
                          {-35.0f, true, white, BlendFunc::alpha()},  // opaque: drawn as a copy
                          {97.0f, false, {200, 150, 255, 180}, BlendFunc::alpha()},
                          {210.0f, false, white, BlendFunc::additive()},
                          {3.0f, true, {255, 128, 64, 255}, BlendFunc::additive()},
                          {-100.0f, false, white, {BlendFactor::DstColor, BlendFactor::Zero}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.degrees) + (c.opaque ? " opaque" : ""));
        RefPtr<Texture2D> texture = Texture2D::createWithImage(turnedPattern(c.opaque));
        Image drawn[2];
        for (const bool fan : {false, true}) {
            renderer_->beginFrame({40, 60, 90, 255});
            drawTurned(*renderer_, texture.get(), c.degrees, c.tint, c.blend, fan);
            renderer_->endFrame();
            drawn[fan] = frame();
        }
        int far = 0;
        int changed = 0;
        int green = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                const Pixel a = at(drawn[0], x, y);
                const Pixel b = at(drawn[1], x, y);
                const int diff = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                far += diff > 40;
                changed += a.r != 40 || a.g != 60 || a.b != 90;
                green += a.g > 240 && a.r < 30 && a.b < 30;
            }
        }
        EXPECT_GT(changed, 1500) << "the quad covers 2400 pixels";
        EXPECT_LT(changed, 2700) << "nothing around the quad changes";
        EXPECT_LT(far, 120) << "at most the edge pixels differ";  // the outline is about 200 pixels long
        EXPECT_EQ(green, 0) << "texels from outside the sprite's part of the texture";
    }
}

TEST_F(SdlRendererTest, ATurnedSpriteKeepsToTheClip) {
    RefPtr<Texture2D> texture = Texture2D::createWithImage(turnedPattern(true));
    renderer_->beginFrame({40, 60, 90, 255});
    renderer_->beginStencil(1.0f);
    fillRect(*renderer_, Rect(0, 50, 100, 50), {255, 255, 255, 255});  // the upper half
    renderer_->beginClippedContent(false);
    drawTurned(*renderer_, texture.get(), 20.0f, {255, 255, 255, 255}, BlendFunc::alpha(), false);
    renderer_->endClipping();
    renderer_->endFrame();
    const Image image = frame();
    int above = 0;
    int below = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const Pixel p = at(image, x, y);
            (y < 50 ? above : below) += p.r != 40 || p.g != 60 || p.b != 90;
        }
    EXPECT_GT(above, 900);
    EXPECT_EQ(below, 0);
}

// A hidden 100 x 100 window, for the tests of a window's renderer: skipped where there is no video or no
// window. A test's renderers are gone before the window goes.
class SdlWindowRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "no video: " << SDL_GetError();
        videoUp_ = true;
        window_ = SDL_CreateWindow("test", 0, 0, 100, 100, SDL_WINDOW_HIDDEN);
        if (!window_)
            GTEST_SKIP() << "no window: " << SDL_GetError();
    }
    void TearDown() override {
        if (window_)
            SDL_DestroyWindow(window_);
        if (videoUp_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    SDL_Window* window_ = nullptr;
    bool videoUp_ = false;
};

// The same pixels from a window's renderer: accelerated where a display has one (run the suite under a
// display to check it), the dummy driver's software window under ctest.
TEST_F(SdlWindowRendererTest, WindowRendererBlendsAndClipsLikeTheOffscreenOne) {
    {
        auto renderer = SdlRenderer::createForWindow(window_, false);
        ASSERT_NE(renderer, nullptr);
        renderer->setViewport(Size(100, 100), Rect(0, 0, static_cast<float>(renderer->outputWidth()),
                                                   static_cast<float>(renderer->outputHeight())));
        renderer->beginFrame({0, 0, 200, 255});
        fillRect(*renderer, Rect(0, 50, 100, 50), {100, 100, 100, 255}, BlendFunc::screen());
        renderer->beginStencil(1.0f);
        fillRect(*renderer, Rect(40, 10, 20, 20), {255, 255, 255, 255});
        renderer->beginClippedContent(true);
        fillRect(*renderer, Rect(0, 0, 100, 50), {0, 0, 0, 190});
        renderer->endClipping();
        renderer->endFrame();
        Image image;
        ASSERT_TRUE(renderer->readPixels(image));
        const int w = image.width;
        const int h = image.height;
        const bool exact = renderer->isBlendExact(BlendFunc::screen());
        SCOPED_TRACE(renderer->name() + (exact ? ", exact screen blend" : ", additive fallback"));
        expectPixel(image, w / 2, h / 4, exact ? Pixel{100, 100, 222} : Pixel{100, 100, 255});
        expectPixel(image, w / 2, h * 4 / 5, {0, 0, 200});  // the hole
        expectPixel(image, w / 10, h * 4 / 5, {0, 0, 51});  // veiled: 200 * 65 / 255
    }
}

// What a software window shows (its surface), as R, G, B, A.
Image windowPixels(SDL_Window* window) {
    Image image;
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    SDL_Surface* rgba = shown ? SDL_ConvertSurfaceFormat(shown, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (!rgba)
        return image;
    image.width = rgba->w;
    image.height = rgba->h;
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch;
        image.rgba.insert(image.rgba.end(), row, row + rgba->w * 4);
    }
    SDL_FreeSurface(rgba);
    return image;
}

// A window whose frames nobody reads back is drawn straight into: no frame texture and no clip targets
// until a clip needs them. A clip that keeps what lies under it reads that back from the window in that
// frame, and the frames after it go through the frame texture again, until no such clip has come for a
// while: then the frame texture and the clip targets go. Every frame shows the same pixels either way.
TEST_F(SdlWindowRendererTest, FramesNobodyReadsBackGoStraightIntoTheWindow) {
    auto renderer = SdlRenderer::createForWindow(window_, false);
    ASSERT_NE(renderer, nullptr);
    if (!renderer->isSoftware() || renderer->outputWidth() != 100 || renderer->outputHeight() != 100)
        GTEST_SKIP() << "reads a 100 x 100 software window's surface";
    renderer->setFrameKept(false);
    renderer->setViewport(Size(100, 100), Rect(0, 0, 100, 100));
    enum class Clip { None, Rectangle, Hole };
    const auto draw = [&](Clip clip) {
        renderer->beginFrame({0, 0, 200, 255});
        fillRect(*renderer, Rect(0, 50, 100, 50), {100, 100, 100, 255});
        if (clip != Clip::None) {
            renderer->beginStencil(1.0f);
            fillRect(*renderer, Rect(40, 10, 20, 20), {255, 255, 255, 255});
            renderer->beginClippedContent(clip == Clip::Hole);
        }
        fillRect(*renderer, Rect(0, 0, 100, 50), {0, 0, 0, 190});
        if (clip != Clip::None)
            renderer->endClipping();
        renderer->endFrame();
        return windowPixels(window_);
    };
    const auto expectShown = [&](const Image& shown, Clip clip) {
        ASSERT_EQ(shown.width, 100);
        expectPixel(shown, 50, 25, {100, 100, 100});
        const Pixel veiled{0, 0, 51};  // 200 * 65 / 255
        const Pixel clear{0, 0, 200};
        expectPixel(shown, 50, 80, clip == Clip::Hole ? clear : veiled);       // in the stencil's square
        expectPixel(shown, 10, 80, clip == Clip::Rectangle ? clear : veiled);  // outside it
    };
    struct Step {
        Clip clip;
        bool throughFrameAfter;
        int targetsAfter;  // frame-sized textures held after the frame
    };
    const Step steps[] = {
        {Clip::None, false, 0}, {Clip::Rectangle, false, 0},  // a clip rectangle: no masks
        {Clip::Hole, false, 4},  // read back from the window: masks, snapshot and the copy
        {Clip::Hole, true, 4},   // the frame texture and the clip's three targets
        {Clip::None, true, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.clip));
        expectShown(draw(step.clip), step.clip);
        EXPECT_EQ(renderer->drawsThroughFrameTexture(), step.throughFrameAfter);
        EXPECT_EQ(renderer->ownTargetCount(), step.targetsAfter);
    }
    Image none;
    EXPECT_TRUE(renderer->readPixels(none)) << "a frame drawn through the frame texture can be read";
    for (int i = 0; i < 130; ++i)
        draw(Clip::None);
    expectShown(draw(Clip::None), Clip::None);
    EXPECT_FALSE(renderer->drawsThroughFrameTexture());
    EXPECT_EQ(renderer->ownTargetCount(), 0);
    EXPECT_FALSE(renderer->readPixels(none)) << "drawn straight into the window: no frame to read";
    renderer->setFrameKept(true);
    expectShown(draw(Clip::Hole), Clip::Hole);
    EXPECT_TRUE(renderer->drawsThroughFrameTexture());
    EXPECT_TRUE(renderer->readPixels(none));
}

// The texture's middle part (texels 8 to 23) upright at (x, y), w x h points, in a sprite's vertex order
// or a rectangle's; mirrored across when asked.
void drawUpright(Renderer& r, Texture2D* texture, Rect at, Color4B tint, BlendFunc blend, bool spriteOrder,
                 bool mirrored = false) {
    const float left = mirrored ? 0.75f : 0.25f;
    const float right = mirrored ? 0.25f : 0.75f;
    if (spriteOrder) {
        const Vertex v[4] = {{{at.minX(), at.minY()}, {left, 0.75f}, tint},
                             {{at.maxX(), at.minY()}, {right, 0.75f}, tint},
                             {{at.minX(), at.maxY()}, {left, 0.25f}, tint},
                             {{at.maxX(), at.maxY()}, {right, 0.25f}, tint}};
        const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
        r.drawTriangles(texture, v, 4, idx, 6, blend);
    } else {
        const Vertex v[4] = {{{at.minX(), at.minY()}, {left, 0.75f}, tint},
                             {{at.maxX(), at.minY()}, {right, 0.75f}, tint},
                             {{at.maxX(), at.maxY()}, {right, 0.25f}, tint},
                             {{at.minX(), at.maxY()}, {left, 0.25f}, tint}};
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        r.drawTriangles(texture, v, 4, idx, 6, blend);
    }
}

// `count` quads of the texture's middle part in one draw, as a label draws its glyphs: side by side, 14
// points apart and 16 wide (so that they overlap), the third one turned a little when asked.
void drawGlyphs(Renderer& r, Texture2D* texture, Vec2 at, int count, Color4B tint, BlendFunc blend,
                bool turnOne) {
    std::vector<Vertex> v;
    std::vector<uint16_t> idx;
    for (int i = 0; i < count; ++i) {
        const float x0 = at.x + 14.0f * static_cast<float>(i);
        const float lean = turnOne && i == 2 ? 3.0f : 0.0f;
        const auto base = static_cast<uint16_t>(v.size());
        v.push_back({{x0, at.y}, {0.25f, 0.75f}, tint});
        v.push_back({{x0 + 16, at.y + lean}, {0.75f, 0.75f}, tint});
        v.push_back({{x0 - lean, at.y + 16}, {0.25f, 0.25f}, tint});
        v.push_back({{x0 + 16 - lean, at.y + 16 + lean}, {0.75f, 0.25f}, tint});
        for (const uint16_t k : {0, 1, 2, 2, 1, 3})
            idx.push_back(static_cast<uint16_t>(base + k));
    }
    r.drawTriangles(texture, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()),
                    blend);
}

// Offscreen, sprites drawn 1:1 upright or turned, and translucent colour fills, are blended straight into
// the frame by our own loops; a window's software renderer still draws them through SDL's blitter (turned
// ones from a scratch copy) and its fill.
// Both must give the same pixels, bit for bit, whatever the blending, the tint, the texels' alpha (0, 255
// and between), the position (fractions, partly outside the frame) and the clip.
TEST_F(SdlWindowRendererTest, SpritesBlendStraightIntoTheFrameAsSdlsBlitterDoes) {
    {
        auto windowed = SdlRenderer::createForWindow(window_, false);
        ASSERT_NE(windowed, nullptr);
        if (!windowed->isSoftware() || windowed->outputWidth() != 100 || windowed->outputHeight() != 100) {
            windowed.reset();
            GTEST_SKIP() << "the window's renderer is "
                         << "not a 100 x 100 software one";
        }
        auto offscreen = SdlRenderer::createSoftware(100, 100);
        ASSERT_NE(offscreen, nullptr);
        // A background of every shade, and a sprite whose alpha runs through 0 to 255.
        Image background;
        Image sprite;
        background.width = background.height = 100;
        sprite.width = sprite.height = 32;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                background.rgba.insert(background.rgba.end(),
                                       {static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 2),
                                        static_cast<uint8_t>((x * y) % 256), 255});
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int a = x < 11    ? 0
                              : x >= 21 ? 255
                                        : (x * 37 + y * 11) % 256;  // the quad shows texels 8 to 23
                sprite.rgba.insert(sprite.rgba.end(),
                                   {static_cast<uint8_t>(x * 8), static_cast<uint8_t>(255 - y * 8),
                                    static_cast<uint8_t>((x + y) * 4), static_cast<uint8_t>(a)});
            }
        RefPtr<Texture2D> under = Texture2D::createWithImage(std::move(background));
        RefPtr<Texture2D> texture = Texture2D::createWithImage(std::move(sprite));
        Texture2D* t = texture.get();
        const Color4B white{255, 255, 255, 255};
        const BlendFunc alpha = BlendFunc::alpha();
        const BlendFunc additive = BlendFunc::additive();
        struct Case {
            const char* name;
            std::function<void(SdlRenderer&)> draw;
        };
        const Case cases[] = {
            {"turned", [&](SdlRenderer& r) { drawTurned(r, t, 15.0f, white, alpha, false); }},
            {"turned, tinted",
             [&](SdlRenderer& r) {
                 drawTurned(r, t, -40.0f, {200, 150, 255, 255}, alpha, false);
             }},
            {"turned, faded",
             [&](SdlRenderer& r) {
                 drawTurned(r, t, 70.0f, {255, 255, 255, 140}, alpha, false);
             }},
            {"turned, additive", [&](SdlRenderer& r) { drawTurned(r, t, 200.0f, white, additive, false); }},
            {"turned, additive, tinted",
             [&](SdlRenderer& r) {
                 drawTurned(r, t, -8.0f, {90, 255, 30, 200}, additive, false);
             }},
            {"turned, modulated",
             [&](SdlRenderer& r) {
                 drawTurned(r, t, 123.0f, white, {BlendFactor::DstColor, BlendFactor::Zero}, false);
             }},
            {"upright", [&](SdlRenderer& r) { drawUpright(r, t, Rect(20, 30, 16, 16), white, alpha, true); }},
            {"upright, at fractions, tinted",
             [&](SdlRenderer& r) {
                 drawUpright(r, t, Rect(20.5f, 30.25f, 16, 16), {200, 90, 255, 170}, alpha, false);
             }},
            {"upright, partly outside, additive",
             [&](SdlRenderer& r) { drawUpright(r, t, Rect(-6.7f, -3.2f, 16, 16), white, additive, true); }},
            {"upright, additive, tinted",
             [&](SdlRenderer& r) {
                 drawUpright(r, t, Rect(60, 60, 16, 16), {40, 255, 128, 90}, additive, true);
             }},
            {"upright, clipped",
             [&](SdlRenderer& r) {
                 r.beginStencil(1.0f);
                 fillRect(r, Rect(25, 25, 30, 30), white);
                 r.beginClippedContent(false);
                 drawUpright(r, t, Rect(20, 20, 16, 16), white, alpha, true);
                 drawUpright(r, t, Rect(45.5f, 44, 16, 16), white, additive, false);
                 r.endClipping();
             }},
            {"upright, scaled",
             [&](SdlRenderer& r) { drawUpright(r, t, Rect(10, 10, 32, 24), white, alpha, true); }},
            {"upright, scaled twice, additive, tinted, drawn twice",
             [&](SdlRenderer& r) {
                 drawUpright(r, t, Rect(20.5f, 30, 32, 32), {255, 200, 100, 230}, additive, true);
                 drawUpright(r, t, Rect(40, 50, 32, 32), {255, 200, 100, 230}, additive, true);
             }},
            {"upright, shrunk, tinted",
             [&](SdlRenderer& r) {
                 drawUpright(r, t, Rect(50, 12.75f, 11, 7), {120, 255, 255, 200}, alpha, true);
             }},
            {"upright, scaled, partly outside",
             [&](SdlRenderer& r) { drawUpright(r, t, Rect(80, 70, 40, 40), white, additive, true); }},
            {"glyphs in one draw, side by side, at fractions",
             [&](SdlRenderer& r) {
                 drawGlyphs(r, t, {10.5f, 40.25f}, 5, {255, 220, 160, 210}, alpha, false);
             }},
            {"glyphs in one draw, one of them turned",
             [&](SdlRenderer& r) {
                 drawGlyphs(r, t, {-4.0f, 60.0f}, 4, white, additive, true);
             }},
            {"upright, mirrored",
             [&](SdlRenderer& r) { drawUpright(r, t, Rect(10, 10, 16, 16), white, alpha, true, true); }},
            {"colour fill: a veil over everything",
             [&](SdlRenderer& r) {
                 fillRect(r, Rect(0, 0, 100, 100), {0, 0, 0, 190});
             }},
            {"colour fill at fractions, and one thinner than a pixel",
             [&](SdlRenderer& r) {
                 fillRect(r, Rect(10.6f, 20.3f, 30.8f, 15.5f), {200, 120, 40, 100});
                 fillRect(r, Rect(50.2f, 10, 0.4f, 30), {255, 255, 255, 128});
             }},
            {"colour fill, additive, partly outside",
             [&](SdlRenderer& r) {
                 fillRect(r, Rect(-5.5f, 80.7f, 40, 40), {90, 60, 200, 150}, additive);
             }},
            {"colour fill, transparent",
             [&](SdlRenderer& r) {
                 fillRect(r, Rect(5, 5, 50, 50), {255, 0, 0, 0});
             }},
            {"colour fill, clipped, and under an inverted clip",
             [&](SdlRenderer& r) {
                 r.beginStencil(1.0f);
                 fillRect(r, Rect(25.5f, 25, 30, 30.5f), white);
                 r.beginClippedContent(false);
                 fillRect(r, Rect(0, 0, 100, 100), {30, 200, 90, 120});
                 r.endClipping();
                 r.beginStencil(1.0f);
                 fillRect(r, Rect(40, 10, 20, 20), white);
                 r.beginClippedContent(true);
                 fillRect(r, Rect(0, 0, 100, 50), {0, 0, 0, 190});
                 r.endClipping();
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Image drawn[2];
            for (int i = 0; i < 2; ++i) {
                SdlRenderer& r = i == 0 ? *offscreen : *windowed;
                r.beginFrame({0, 0, 0, 255});
                const Vertex v[4] = {{{0, 0}, {0, 1}, white},
                                     {{100, 0}, {1, 1}, white},
                                     {{100, 100}, {1, 0}, white},
                                     {{0, 100}, {0, 0}, white}};
                const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
                r.drawTriangles(under.get(), v, 4, idx, 6, BlendFunc::alpha());
                c.draw(r);
                r.endFrame();
                ASSERT_TRUE(r.readPixels(drawn[i]));
            }
            int differ = 0;
            for (size_t k = 0; k < drawn[0].rgba.size(); ++k)
                differ += drawn[0].rgba[k] != drawn[1].rgba[k];
            EXPECT_EQ(differ, 0);
        }
        offscreen->releaseTexture(texture.get());
        offscreen->releaseTexture(under.get());
        windowed->releaseTexture(texture.get());
        windowed->releaseTexture(under.get());
    }
}

TEST_F(SdlRendererTest, AScaledSpriteShowsItsTexturesNewPixels) {
    // The offscreen renderer keeps a smoothly scaled sprite's stretched pixels from frame to frame: new
    // pixels in the texture must show at once.
    RefPtr<Texture2D> texture = Texture2D::createWithImage(solidImage({255, 0, 0, 200}));
    for (const Color4B colour : {Color4B{255, 0, 0, 200}, Color4B{0, 0, 255, 200}}) {
        if (colour.b == 255) {
            ASSERT_TRUE(texture->initWithImage(solidImage(colour)));
        }
        renderer_->beginFrame({0, 0, 0, 255});
        drawUpright(*renderer_, texture.get(), Rect(10, 10, 40, 40), {255, 255, 255, 255}, BlendFunc::alpha(),
                    true);
        renderer_->endFrame();
        expectPixel(frame(), 30, 70, {colour.r * 200 / 255, 0, colour.b * 200 / 255});
    }
    renderer_->releaseTexture(texture.get());
}

TEST(SdlRendererTextureTest, TexturesFollowNewPixelsAndSurviveTheRenderersThatDrewThem) {
    RefPtr<Texture2D> texture = Texture2D::createWithImage(solidImage({255, 0, 0, 255}));
    AutoreleasePool::instance().drain();
    auto first = SdlRenderer::createSoftware(100, 100);
    auto second = SdlRenderer::createSoftware(100, 100);
    Image image;
    drawTexture(*first, texture.get());
    ASSERT_TRUE(first->readPixels(image));
    expectPixel(image, 50, 50, {255, 0, 0});
    drawTexture(*second, texture.get());  // the slot belongs to the first renderer
    ASSERT_TRUE(second->readPixels(image));
    expectPixel(image, 50, 50, {255, 0, 0});

    ASSERT_TRUE(texture->initWithImage(solidImage({0, 0, 255, 255})));
    drawTexture(*first, texture.get());
    ASSERT_TRUE(first->readPixels(image));
    expectPixel(image, 50, 50, {0, 0, 255});
    first.reset();  // leaves a stale slot behind
    drawTexture(*second, texture.get());
    ASSERT_TRUE(second->readPixels(image));
    expectPixel(image, 50, 50, {0, 0, 255});
    auto third = SdlRenderer::createSoftware(100, 100);
    drawTexture(*third, texture.get());
    ASSERT_TRUE(third->readPixels(image));
    expectPixel(image, 50, 50, {0, 0, 255});
    third->releaseTexture(texture.get());
    second->releaseTexture(texture.get());
}

// Left half opaque red, right half fully transparent green.
Image halfImage() {
    Image image;
    image.width = image.height = 4;
    for (int i = 0; i < 16; ++i) {
        const bool left = i % 4 < 2;
        image.rgba.insert(image.rgba.end(),
                          {static_cast<uint8_t>(left ? 255 : 0), static_cast<uint8_t>(left ? 0 : 255), 0,
                           static_cast<uint8_t>(left ? 255 : 0)});
    }
    return image;
}

// The texture as an alpha-tested stencil over the whole area, then blue inside it.
void drawThroughTexture(SdlRenderer& r, Texture2D* texture) {
    const Color4B white{255, 255, 255, 255};
    const Vertex v[4] = {{{0, 0}, {0, 1}, white},
                         {{100, 0}, {1, 1}, white},
                         {{100, 100}, {1, 0}, white},
                         {{0, 100}, {0, 0}, white}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    r.beginFrame({0, 0, 0, 255});
    r.beginStencil(0.5f);
    r.drawTriangles(texture, v, 4, idx, 6, BlendFunc::alpha());
    r.beginClippedContent(false);
    fillRect(r, Rect(0, 0, 100, 100), {0, 0, 255, 255});
    r.endClipping();
    r.endFrame();
}

TEST(SdlRendererTextureTest, DrawnTexturesLetGoOfTheirPixelsAndBringThemBackFromTheirSource) {
    int made = 0;
    bool sourceWorks = true;
    RefPtr<Texture2D> texture = Texture2D::createWithImage(halfImage());
    texture->setPixelSource([&](Image& out) {
        ++made;
        out = halfImage();
        return sourceWorks;
    });
    RefPtr<Texture2D> kept = Texture2D::createWithImage(halfImage());  // no source: keeps its pixels
    AutoreleasePool::instance().drain();
    auto first = SdlRenderer::createSoftware(100, 100);
    Image image;

    drawTexture(*first, texture.get());
    ASSERT_TRUE(first->readPixels(image));  // the screenshot reads the frame, not the decoded copy
    expectPixel(image, 25, 50, {255, 0, 0});
    expectPixel(image, 75, 50, {0, 0, 0});
    EXPECT_TRUE(texture->getImage().rgba.empty()) << "the renderer's texture holds the pixels";
    EXPECT_EQ(texture->getPixelsWide(), 4);
    drawTexture(*first, texture.get());  // drawn from the renderer's copy
    EXPECT_EQ(made, 0);
    drawTexture(*first, kept.get());
    EXPECT_EQ(kept->getImage().rgba.size(), 64u);

    drawThroughTexture(*first, kept.get());
    ASSERT_TRUE(first->readPixels(image));
    {
        SCOPED_TRACE("kept");
        expectPixel(image, 25, 50, {0, 0, 255});
    }
    // An alpha-tested stencil needs the pixels again: they come back once, and go again.
    drawThroughTexture(*first, texture.get());
    ASSERT_TRUE(first->readPixels(image));
    expectPixel(image, 25, 50, {0, 0, 255});
    expectPixel(image, 75, 50, {0, 0, 0});
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(texture->getImage().rgba.empty());
    drawThroughTexture(*first, texture.get());
    EXPECT_EQ(made, 1) << "the mask is kept";

    // So does a renderer that has not drawn it yet.
    auto second = SdlRenderer::createSoftware(100, 100);
    drawTexture(*second, texture.get());
    ASSERT_TRUE(second->readPixels(image));
    expectPixel(image, 25, 50, {255, 0, 0});
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(texture->getImage().rgba.empty());

    // A source that fails leaves a gap, not garbage.
    sourceWorks = false;
    auto third = SdlRenderer::createSoftware(100, 100);
    drawTexture(*third, texture.get());
    ASSERT_TRUE(third->readPixels(image));
    expectPixel(image, 25, 50, {0, 0, 0});
    for (SdlRenderer* r : {first.get(), second.get(), third.get()}) {
        r->releaseTexture(texture.get());
        r->releaseTexture(kept.get());
    }
}

}  // namespace
}  // namespace engine
