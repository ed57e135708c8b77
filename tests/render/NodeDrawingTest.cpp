// Scene-graph nodes drawn by the software renderer, proven by the pixels they leave.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/AutoreleasePool.h"
#include "engine/Base64.h"
#include "engine/ClippingNode.h"
#include "engine/Director.h"
#include "engine/DrawNode.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/LabelAtlas.h"
#include "engine/LayerColor.h"
#include "engine/ParticleSystem.h"
#include "engine/Random.h"
#include "engine/SdlRenderer.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/View.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Ints rather than bytes, so that sums such as p.r + p.g + p.b and expected values worked out in a
// loop need no casts.
struct Rgb {
    int r, g, b;
};

using hqtest::makeImage;

Image solid(int w, int h, Color4B c) {
    return makeImage(w, h, [c](int, int) { return c; });
}

// Gives each test its own 200 x 200 software renderer and an empty root node. A test hangs nodes
// under root_, calls render() to fill frame_, and then reads pixels through at() or expectAt(),
// which look only at the last frame rendered.
class NodeDrawingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        renderer_ = SdlRenderer::createSoftware(200, 200);
        ASSERT_NE(renderer_, nullptr);
        root_ = Node::create();
        // This reference is the fixture's own and is paired with the release in TearDown, so root_
        // stays valid through the whole test.
        root_->retain();
    }
    // The root gives up its reference first, then the pool lets go of what it still holds. Both
    // happen while renderer_ exists, since the members are destroyed only after TearDown.
    void TearDown() override {
        root_->release();
        AutoreleasePool::instance().drain();
    }
    // Draws the root over `clear` and reads the frame; pixel (x, y) below is in design points, y up.
    void render(Color4B clear = {0, 0, 0, 255}) {
        renderer_->beginFrame(clear);
        root_->visit(*renderer_, AffineTransform::identity());
        renderer_->endFrame();
        ASSERT_TRUE(renderer_->readPixels(frame_));
    }
    // Turns a design point into an index into the RGBA bytes. The frame's first row is the top
    // one, so y is flipped: at(10, 20) reads row 179 and starts at byte (179 * 200 + 10) * 4 =
    // 143240. Both coordinates must lie in 0 to 199.
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(199 - y) * frame_.width + x) * 4;
        return {frame_.rgba[i], frame_.rgba[i + 1], frame_.rgba[i + 2]};
    }
    // The default tolerance of 3 levels per channel leaves room for rounding in blending and
    // scaling.
    void expectAt(int x, int y, Rgb want, int tolerance = 3) const {
        const Rgb got = at(x, y);
        EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
    }
    // Returns the full path, ready to hand to a create() call; the file lies in this test's own
    // temporary directory.
    std::string writePng(const std::string& name, const Image& image) {
        const std::string path = (dir_ / name).string();
        EXPECT_TRUE(savePng(image, path));
        return path;
    }

    std::unique_ptr<SdlRenderer> renderer_;
    Node* root_ = nullptr;
    Image frame_;
    // Must stay declared above dir_, which is initialised from it: members are initialised in the
    // order of their declaration.
    testsupport::TempDir temp_{"hq-nodes"};
    const fs::path dir_ = temp_.path();
};

// Each case puts the same sprite at the same spot by a different route, so one set of sample
// points serves the three of them; flipping only swaps which half is inked.
TEST_F(NodeDrawingTest, SpriteLandsWhereItsWholeTransformSays) {
    // 20 x 10 texture: the left half opaque white, the right half transparent.
    const Image halves = makeImage(20, 10, [](int x, int) {
        return x < 10 ? Color4B{255, 255, 255, 255} : Color4B{0, 0, 0, 0};
    });
    struct Case {
        const char* name;
        bool flipX;
        bool nested;
    };
    for (const Case c :
         {Case{"plain", false, false}, Case{"flipped", true, false}, Case{"nested", false, true}}) {
        SCOPED_TRACE(c.name);
        root_->removeAllChildren();
        // Passes a copy, so that halves is still intact for the next case.
        Sprite* sprite = Sprite::createWithTexture(Texture2D::createWithImage(Image(halves)));
        ASSERT_NE(sprite, nullptr);
        sprite->setAnchorPoint({0.5f, 0.5f});
        sprite->setScaleX(2.0f);
        sprite->setScaleY(3.0f);
        sprite->setRotation(90.0f);  // clockwise: the left half ends up on top
        sprite->setColor({255, 0, 0});
        sprite->setOpacity(128);
        sprite->setFlippedX(c.flipX);
        if (c.nested) {
            Node* parent = Node::create();
            // The parent's offset and the sprite's add up to (20 + 80, 10 + 90) = (100, 100), the
            // position the other cases set directly.
            parent->setPosition({20, 10});
            parent->addChild(sprite);
            sprite->setPosition({80, 90});
            root_->addChild(parent);
        } else {
            sprite->setPosition({100, 100});
            root_->addChild(sprite);
        }
        // White tinted red at opacity 128 over black gives 255 * 128 / 255 = 128 in red and
        // nothing in the other channels. The transparent half leaves the black clear colour.
        render();
        // Scaled to 40 x 30, turned upright: 30 wide (85..115) and 40 high (80..120).
        const Rgb tinted{128, 0, 0};
        const Rgb black{0, 0, 0};
        expectAt(100, c.flipX ? 90 : 110, tinted);
        expectAt(100, c.flipX ? 110 : 90, black);
        // Two points inside the footprint's corner at (85, 120), or (85, 80) when flipped, which
        // shows that the inked half reaches its full width and height.
        expectAt(87, c.flipX ? 82 : 118, tinted);
        expectAt(82, 110, black);   // left of the footprint
        expectAt(118, 100, black);  // right of it
        expectAt(100, 123, black);  // above it
    }
}

TEST_F(NodeDrawingTest, ZOrderDecidesWhatIsOnTopAndTiesKeepInsertionOrder) {
    // With the anchor at the lower left corner, a 40-point square placed at (10, 10) covers 10 to
    // 50 on both axes.
    auto square = [](Color4B c, Vec2 at) {
        Sprite* s = Sprite::createWithTexture(Texture2D::createWithImage(solid(40, 40, c)));
        s->setAnchorPoint({0, 0});
        s->setPosition(at);
        return s;
    };
    root_->addChild(square({255, 0, 0, 255}, {10, 10}), 1);
    root_->addChild(square({0, 0, 255, 255}, {30, 30}), 0);  // added later but lower
    root_->addChild(square({0, 255, 0, 255}, {100, 100}), 5);
    root_->addChild(square({255, 255, 0, 255}, {120, 120}), 5);  // same z, added later: on top
    render();
    // Red covers 10 to 50 and blue 30 to 70, so (40, 40) lies in both and shows the winner, while
    // (60, 60) lies in blue alone. The second pair is sampled the same way, at (130, 130) in the
    // overlap and (110, 110) in green alone.
    expectAt(40, 40, {255, 0, 0});
    expectAt(60, 60, {0, 0, 255});
    expectAt(130, 130, {255, 255, 0});
    expectAt(110, 110, {0, 255, 0});
}

TEST_F(NodeDrawingTest, ScreenBlendedSpriteFallsBackToAdditive) {
    LayerColor* background = LayerColor::create({0, 0, 200, 255}, 200, 200);
    root_->addChild(background);
    Sprite* glow = Sprite::createWithTexture(Texture2D::createWithImage(solid(50, 50, {100, 100, 100, 255})));
    glow->setPosition({100, 100});
    glow->setBlendFunc(BlendFunc::screen());
    root_->addChild(glow);
    render();
    // The renderer must report that it cannot do this blend exactly; the pixel below then shows
    // what it did instead. Blue tells the two apart: 200 + 100 is cut off at 255, while screening
    // gives 200 + 100 - 200 * 100 / 255 = 222.
    EXPECT_FALSE(renderer_->isBlendExact(BlendFunc::screen()));
    expectAt(100, 100, {100, 100, 255});  // added, not screened (which would give 100, 100, 222)
    expectAt(10, 10, {0, 0, 200});
}

TEST_F(NodeDrawingTest, InvertedClippingNodeLeavesHolesWhereTheStencilDraws) {
    root_->addChild(LayerColor::create({255, 255, 255, 255}, 200, 200));
    DrawNode* stencil = DrawNode::create();
    stencil->drawSolidCircle({60, 60}, 30, 0, 360, 1, 1, {1, 1, 1, 1});
    // The first corner is repeated as the fifth point, which closes the outline.
    const Vec2 rect[5] = {{120, 40}, {120, 160}, {170, 160}, {170, 40}, {120, 40}};
    stencil->drawPolygon(rect, 5, {1, 1, 1, 1}, 1.0f, {1, 1, 1, 1});
    ClippingNode* clip = ClippingNode::create(stencil);
    // Inverted, the clip draws its child where the stencil leaves no mark, so the veil covers the
    // stage except for the two shapes.
    clip->setInverted(true);
    clip->addChild(LayerColor::create({0, 0, 0, 190}, 200, 200));
    root_->addChild(clip);
    render();
    // Black at alpha 190 over white leaves 255 * (1 - 190 / 255) = 65.
    const Rgb veiled{65, 65, 65};
    const Rgb clear{255, 255, 255};
    expectAt(60, 60, clear);    // the circle's hole
    expectAt(80, 60, clear);    // still inside the radius
    expectAt(60, 95, veiled);   // just outside it
    expectAt(145, 100, clear);  // the rectangle's hole
    expectAt(145, 170, veiled);
    expectAt(10, 190, veiled);
}

TEST_F(NodeDrawingTest, ClippingByATexturedStencilHonoursTheAlphaThreshold) {
    root_->addChild(LayerColor::create({0, 0, 0, 255}, 200, 200));
    // Stencil: opaque top half, faint (alpha 60) bottom half.
    const Image shape = makeImage(100, 100, [](int, int y) {
        return y < 50 ? Color4B{255, 255, 255, 255} : Color4B{255, 255, 255, 60};
    });
    // The faint half has an alpha of 60 / 255, about 0.24. A threshold of 0.5 therefore cuts it
    // out of the stencil, while at 1 the test expects it to count like the opaque half, so the
    // threshold does not simply demand an alpha of 1.
    for (const float threshold : {0.5f, 1.0f}) {
        SCOPED_TRACE(threshold);
        root_->removeAllChildren();
        Sprite* stencil = Sprite::createWithTexture(Texture2D::createWithImage(Image(shape)));
        stencil->setPosition({100, 100});
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setAlphaThreshold(threshold);
        clip->addChild(LayerColor::create({0, 255, 0, 255}, 200, 200));
        root_->addChild(clip);
        render();
        // The stencil covers 50 to 150 on both axes, with its opaque half above y = 100. The three
        // points fall in the opaque half, in the faint half and outside the stencil.
        expectAt(100, 130, {0, 255, 0});
        expectAt(100, 70, threshold < 1.0f ? Rgb{0, 0, 0} : Rgb{0, 255, 0});
        expectAt(20, 20, {0, 0, 0});
    }
}

TEST_F(NodeDrawingTest, CharMapLabelDrawsGlyphsInTextOrder) {
    // Ten 8 x 8 cells in two rows of five, digit d a grey of d * 25 (with full red to tell it from black).
    const Image digits = makeImage(40, 16, [](int x, int y) {
        const int d = (y / 8) * 5 + x / 8;
        return Color4B{255, static_cast<uint8_t>(d * 25), static_cast<uint8_t>(d * 25), 255};
    });
    // The last argument is the character of the first cell, and the others follow in character
    // order: '7' is cell 7, in the second row and third column, with green and blue at 175.
    LabelAtlas* label = LabelAtlas::create("3071", writePng("digits.png", digits), 8, 8, '0');
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getContentSize(), Size(32, 8));
    label->setScale(2.0f);
    label->setAnchorPoint({0, 0});
    label->setPosition({20, 20});
    root_->addChild(label);
    render();
    const int order[4] = {3, 0, 7, 1};
    // At scale 2 each glyph is 16 points wide, and the sample is its centre: for i = 1 that is x =
    // 20 + 16 + 8 = 44, where the 0 shows as pure red.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectAt(20 + i * 16 + 8, 28, {255, order[i] * 25, order[i] * 25});
    }
    // One cell past the last glyph, where nothing may be drawn.
    expectAt(20 + 4 * 16 + 8, 28, {0, 0, 0});

    label->setString("9:");  // ':' follows '9' but the map ends at '9': a gap
    // The character without a glyph still takes up a cell, so the width is 2 * 8 = 16 although
    // only the 9 leaves ink.
    EXPECT_EQ(label->getContentSize(), Size(16, 8));
    render();
    expectAt(28, 28, {255, 225, 225});
    expectAt(44, 28, {0, 0, 0});
    EXPECT_EQ(LabelAtlas::create("1", (dir_ / "missing.png").string(), 8, 8, '0'), nullptr);
}

TEST_F(NodeDrawingTest, SystemFontLabelDrawsInItsColourAndRendersAgainOnChange) {
    Label* label = Label::createWithSystemFont("Hi", "Verdana", 40);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->getTexture(), nullptr);
    const Size first = label->getContentSize();
    EXPECT_GT(first.width, 20);
    EXPECT_GE(first.height, 40);
    label->setColor({199, 224, 246});
    label->setPosition({100, 100});
    root_->addChild(label);
    render();
    int inked = 0;
    int stray = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const Rgb p = at(x, y);
            // Full ink sums to 199 + 224 + 246 = 669, so a limit of 300 leaves out the background
            // and the faintest edge pixels.
            const bool lit = p.r + p.g + p.b > 300;
            const bool inside =
                std::abs(x - 100) <= first.width / 2 + 1 && std::abs(y - 100) <= first.height / 2 + 1;
            if (lit && inside) {
                ++inked;
                // A partly covered pixel over black is darker but keeps the ratio of red to blue,
                // 199 to 246. Cross-multiplying compares the ratio without dividing; the tolerance
                // of 246 * 6 amounts to six levels of red.
                EXPECT_NEAR(p.r * 246, p.b * 199, 246 * 6) << "the label's colour";
            }
            if (lit && !inside)
                ++stray;
        }
    EXPECT_GT(inked, 50);
    EXPECT_EQ(stray, 0);

    Texture2D* before = label->getTexture();
    label->setString("1. 小星星");
    EXPECT_NE(label->getTexture(), before);
    EXPECT_GT(label->getContentSize().width, first.width);
    // Empty text is a valid state and leaves the label without a texture, so code that reads
    // getTexture() has to expect null. A font size of 0, below, is refused at creation instead.
    label->setString("");
    EXPECT_EQ(label->getTexture(), nullptr);
    EXPECT_EQ(Label::createWithSystemFont("x", "Verdana", 0), nullptr);
}

TEST_F(NodeDrawingTest, SystemFontLabelRasterisesAtTheViewsScale) {
    View& view = Director::instance().getView();
    // The view belongs to the shared Director, so its size is kept here and put back below;
    // otherwise later tests would run at twice the scale.
    const Size frame = view.getFrameSize();
    Label* label = Label::createWithSystemFont("Sharp", "Verdana", 30);
    ASSERT_NE(label, nullptr);
    const Size designSize = label->getContentSize();
    const int pixelsAtOne = label->getTexture()->getPixelsWide();
    view.setFrameSize(frame.width * 2, frame.height * 2);
    // Going to another text and back makes the label render the same word again at the new scale,
    // so its pixel width can be compared with pixelsAtOne.
    label->setString("Sharp!");
    label->setString("Sharp");
    EXPECT_NEAR(label->getTexture()->getPixelsWide(), 2 * pixelsAtOne, 4) << "twice the pixels";
    EXPECT_NEAR(label->getContentSize().width, designSize.width, 2) << "the same size in points";
    view.setFrameSize(frame.width, frame.height);
    // No text changes here, so drawing alone has to bring the texture back to its first width.
    label->visit(*renderer_, AffineTransform::identity());  // drawing notices the scale went back
    EXPECT_EQ(label->getTexture()->getPixelsWide(), pixelsAtOne);
}

TEST_F(NodeDrawingTest, SystemFontLabelAlignsWithinFixedDimensions) {
    struct Case {
        TextAlignment h;
        TextVAlignment v;
        bool right;
        bool bottom;
    };
    for (const Case c : {Case{TextAlignment::Left, TextVAlignment::Top, false, false},
                         Case{TextAlignment::Right, TextVAlignment::Bottom, true, true}}) {
        root_->removeAllChildren();
        Label* label = Label::createWithSystemFont("ab", "Verdana", 24, Size(160, 120), c.h, c.v);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getContentSize(), Size(160, 120));
        label->setAnchorPoint({0, 0});
        label->setPosition({20, 40});
        root_->addChild(label);
        render();
        // Ink only in the quarter of the 160 x 120 box the alignment names.
        int inQuarter = 0;
        int elsewhere = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const Rgb p = at(x, y);
                if (p.r + p.g + p.b < 300)
                    continue;
                // The box covers x 20 to 180 and y 40 to 160, so both of its middle lines lie at
                // 100. For Left and Top the wanted quarter is x 20 to 99 and y 100 to 159.
                const bool wantX = c.right ? x >= 100 && x < 180 : x >= 20 && x < 100;
                const bool wantY = c.bottom ? y >= 40 && y < 100 : y >= 100 && y < 160;
                (wantX && wantY ? inQuarter : elsewhere)++;
            }
        EXPECT_GT(inQuarter, 20);
        EXPECT_EQ(elsewhere, 0);
    }
}

TEST_F(NodeDrawingTest, DrawNodeCirclesAndBorderedPolygons) {
    DrawNode* shapes = DrawNode::create();
    shapes->drawSolidCircle({50, 50}, 30, 0, 6, 1, 1, {1, 0, 0, 1});
    // A filled shape of n corners takes n - 2 triangles, here 6 - 2 = 4.
    EXPECT_EQ(shapes->getTriangleCount(), 4u) << "a hexagon";
    const Vec2 square[4] = {{110, 110}, {110, 170}, {170, 170}, {170, 110}};
    // A border 6 wide reaches 3 points to either side of the edge. The right edge at 170 is green
    // from 167 to 173, which puts 172 on the border and 176 outside it.
    shapes->drawPolygon(square, 4, {0, 0, 1, 1}, 6.0f, {0, 1, 0, 1});
    root_->addChild(shapes);
    render();
    expectAt(50, 50, {255, 0, 0});
    expectAt(78, 50, {255, 0, 0});  // a hexagon's corner lies on the x axis
    expectAt(50, 78, {0, 0, 0});    // its flat top is at 30 * sin(60°) = 26
    expectAt(140, 140, {0, 0, 255});
    expectAt(110, 140, {0, 255, 0});
    expectAt(172, 140, {0, 255, 0});  // the border straddles the edge
    expectAt(176, 140, {0, 0, 0});
    shapes->clear();
    EXPECT_EQ(shapes->getTriangleCount(), 0u);
}

// Builds a plist for a one-second emitter whose particles start at rest and are moved by gravity
// alone. The keys in extra go in just before the closing tags, so they must be whole key and value
// pairs.
std::string particlePlist(const std::string& extra) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>maxParticles</key><integer>50</integer>
<key>duration</key><real>1.0</real>
<key>emissionRate</key><real>20</real>
<key>particleLifespan</key><real>3</real>
<key>particleLifespanVariance</key><real>0</real>
<key>speed</key><real>0</real>
<key>angle</key><real>90</real>
<key>gravityx</key><real>0</real>
<key>gravityy</key><real>-40</real>
<key>startParticleSize</key><real>10</real>
<key>finishParticleSize</key><real>-1</real>
<key>startColorRed</key><real>1</real><key>startColorGreen</key><real>1</real>
<key>startColorBlue</key><real>1</real><key>startColorAlpha</key><real>1</real>
<key>finishColorRed</key><real>1</real><key>finishColorGreen</key><real>1</real>
<key>finishColorBlue</key><real>1</real><key>finishColorAlpha</key><real>1</real>
<key>blendFuncSource</key><integer>770</integer>
<key>blendFuncDestination</key><integer>1</integer>
)" + extra +
           "</dict></plist>";
}

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before the next line reads it.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST_F(NodeDrawingTest, ParticleSystemFromPlistEmitsFallsAndStops) {
    seedRandom(7);
    writePng("dot.png", solid(8, 8, {255, 255, 255, 255}));
    // The texture is given by bare file name and lies beside the plist, so loading it shows that
    // the name is looked up in the plist's directory.
    writeText(dir_ / "fall.plist", particlePlist("<key>textureFileName</key><string>dot.png</string>\n"));
    ParticleSystem* system = ParticleSystem::create((dir_ / "fall.plist").string());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getTotalParticles(), 50);
    EXPECT_EQ(system->getBlendFunc(), BlendFunc::additive());
    ASSERT_NE(system->getTexture(), nullptr);
    EXPECT_EQ(system->getTexture()->getPixelsWide(), 8);
    system->setPosition({100, 150});
    root_->addChild(system);

    // Thirty steps of 1/60 s make 0.5 s, and 0.5 * 20 = 10 particles. The tolerance of one allows
    // for rounding in the summed time steps.
    for (int i = 0; i < 30; ++i)
        system->update(1.0f / 60);  // half a second at 20 per second
    EXPECT_NEAR(system->getParticleCount(), 10, 1);
    // This brings the time to 1.5 s. Emission ended at 1 s with about 20 particles out, and with a
    // lifespan of 3 s none of them has died yet.
    for (int i = 0; i < 60; ++i)
        system->update(1.0f / 60);
    EXPECT_FALSE(system->isActive()) << "the one-second duration is over";
    const int emitted = system->getParticleCount();
    EXPECT_NEAR(emitted, 20, 1);
    render();
    // After 1.5 s under gravity -40 the first particles fell 0.5 * 40 * 1.5² = 45 points; the newest none.
    expectAt(100, 149, {255, 255, 255});
    // The oldest particle is centred near 150 - 45 = 105 and is 10 points in size, so it covers
    // about 100 to 110. The points at 190 and 90 lie clear of the column at both ends.
    expectAt(100, 108, {255, 255, 255});
    expectAt(100, 190, {0, 0, 0});
    expectAt(100, 90, {0, 0, 0});
    // The last particle is born at about 1 s and dies at about 4 s. These steps bring the time to
    // 290 / 60 = 4.8 s, so the system is both inactive and empty.
    for (int i = 0; i < 200; ++i)
        system->update(1.0f / 60);
    EXPECT_TRUE(system->isFinished());
}

// Equal largest and smallest radii hold the particles 60 points from the emitter while they turn,
// and an angle of 0 with a variance of 180 spreads them over the full circle.
TEST_F(NodeDrawingTest, RadialParticlesCircleTheirEmitter) {
    seedRandom(3);
    writeText(dir_ / "ring.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>emitterType</key><integer>1</integer>
<key>maxParticles</key><integer>200</integer>
<key>emissionRate</key><real>200</real>
<key>particleLifespan</key><real>5</real>
<key>angle</key><real>0</real><key>angleVariance</key><real>180</real>
<key>maxRadius</key><real>60</real><key>minRadius</key><real>60</real>
<key>rotatePerSecond</key><real>90</real>
<key>startParticleSize</key><real>6</real>
<key>startColorRed</key><real>1</real><key>startColorGreen</key><real>1</real>
<key>startColorBlue</key><real>1</real><key>startColorAlpha</key><real>1</real>
<key>finishColorRed</key><real>1</real><key>finishColorGreen</key><real>1</real>
<key>finishColorBlue</key><real>1</real><key>finishColorAlpha</key><real>1</real>
</dict></plist>)");
    ParticleSystem* ring = ParticleSystem::create((dir_ / "ring.plist").string());
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->getEmitterMode(), ParticleSystem::Mode::Radial);
    EXPECT_EQ(ring->getBlendFunc(), BlendFunc::alpha()) << "the default when the file names none";
    ring->setPosition({100, 100});
    root_->addChild(ring);
    // One second at 200 per second fills the ring, and the lifespan of 5 s keeps the particles
    // alive until the frame is drawn.
    for (int i = 0; i < 60; ++i)
        ring->update(1.0f / 60);
    render();
    int onRing = 0;
    int offRing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            if (at(x, y).r < 128)
                continue;
            // Distance of the lit pixel from the emitter. Half of a 6-point particle is 3, and its
            // corner lies about 4.2 from its centre, so a band of 6 around the radius takes in
            // whole particles.
            const float r = std::hypot(x - 100.0f, y - 100.0f);
            (std::abs(r - 60) <= 6 ? onRing : offRing)++;
        }
    EXPECT_GT(onRing, 300);
    EXPECT_EQ(offRing, 0);
}

TEST_F(NodeDrawingTest, ParticleTextureMayBeEmbeddedAndBadFilesAreRefused) {
    // Embedded: base64 of the gzip-compressed PNG file.
    const std::string png = writePng("red.png", solid(4, 4, {255, 0, 0, 255}));
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 64 spare bytes leave room for the header, the trailer and data that does not shrink, so
    // that a single deflate call can finish.
    std::string gz(bytes.size() + 64, '\0');
    z_stream zs{};
    // Window bits of 31 are 15 for the largest window plus 16, which makes zlib write a gzip
    // header and trailer instead of its own.
    ASSERT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(gz.data());
    zs.avail_out = static_cast<uInt>(gz.size());
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    // Cuts off the unused end of the buffer, so that no padding gets into the base64 text.
    gz.resize(zs.total_out);
    deflateEnd(&zs);
    // The file name points at an image this test never writes, so a texture 4 pixels wide can only
    // come from the embedded data.
    writeText(dir_ / "embedded.plist",
              particlePlist("<key>textureFileName</key><string>nowhere.png</string>\n"
                            "<key>textureImageData</key><string>" +
                            encodeBase64(gz) + "</string>\n"));
    ParticleSystem* system = ParticleSystem::create((dir_ / "embedded.plist").string());
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->getTexture(), nullptr);
    EXPECT_EQ(system->getTexture()->getPixelsWide(), 4);

    // Both calls build the same text, so a position found in one holds in the other. The 11
    // characters replaced are the first "<integer>50", the value of maxParticles, which becomes 0.
    writeText(dir_ / "empty.plist",
              particlePlist("").replace(particlePlist("").find("<integer>50"), 11, "<integer>0"));
    writeText(dir_ / "junk.plist", "not a property list");
    // A system without room for particles, a file that is no plist and a missing file each give
    // null, which callers must check before using the result.
    EXPECT_EQ(ParticleSystem::create((dir_ / "empty.plist").string()), nullptr);
    EXPECT_EQ(ParticleSystem::create((dir_ / "junk.plist").string()), nullptr);
    EXPECT_EQ(ParticleSystem::create((dir_ / "absent.plist").string()), nullptr);
}

}  // namespace
}  // namespace engine
