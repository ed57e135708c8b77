// The countdown before a run and the tutorial overlay.

#include "PlayFixture.h"
#include "engine/ClippingNode.h"
#include "engine/Director.h"
#include "engine/DrawNode.h"
#include "engine/LayerColor.h"
#include "engine/Scene.h"
#include "engine/SdlRenderer.h"
#include "engine/SpriteFrameCache.h"
#include "game/CountingDownLabel.h"
#include "game/GuideLayer.h"

namespace {

// Each finish is recorded with its time, so a test can check when the countdown ended and also
// that it ended just once.
class CountdownTest : public PlayFixture {
  protected:
    // The label is in the running scene but idle on return. The test calls startCountingDown
    // itself, so it can read now() right before.
    CountingDownLabel* start() {
        loadSheets();
        engine::Scene* scene = engine::Scene::create();
        CountingDownLabel* label = CountingDownLabel::create();
        label->setCountingFinishCallback([this](CountingDownLabel* l) {
            finishedAt_.push_back(now());
            sender_ = l;
        });
        scene->addChild(label);
        runScene(scene);
        return label;
    }
    // One entry per callback call, kept across restarts of the same label, so the size counts
    // finishes.
    std::vector<double> finishedAt_;
    CountingDownLabel* sender_ = nullptr;
};

TEST_F(CountdownTest, ReadyThenGoThenFinishAfterTwoPointOneSeconds) {
    CountingDownLabel* label = start();
    EXPECT_EQ(label->getContentSize(), engine::Size(144, 256));
    EXPECT_EQ(label->getCountingDownType(), COUNTING_DOWN_TYPE_START);
    EXPECT_FALSE(label->isVisible());

    const double t0 = now();
    label->startCountingDown();
    step(0.4);
    EXPECT_FALSE(label->isVisible());
    step(0.2);  // 0.6 s: the ready picture pops
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(showsFrame(label, "counting_ready.png"));
    // The sample falls somewhere within the pop, so only the range of the scale is checked, not an
    // exact value.
    EXPECT_GE(label->getScale(), 1.0f);
    EXPECT_LE(label->getScale(), 1.2f);
    step(0.8);  // 1.4 s: the go picture
    EXPECT_TRUE(showsFrame(label, "counting_go.png"));
    EXPECT_GE(label->getScale(), 1.0f);
    EXPECT_LE(label->getScale(), 1.2f);
    EXPECT_TRUE(finishedAt_.empty());

    // The steps now add up to 0.4 + 0.2 + 0.8 + 1.0 = 2.4 s, just past the expected finish at 2.1
    // s.
    step(1.0);
    ASSERT_EQ(finishedAt_.size(), 1u);
    // The callback can only fire on a frame, hence a tolerance of one and a half frames at 60 a
    // second, 0.025 s.
    EXPECT_NEAR(finishedAt_[0] - t0, 2.1, 1.5 / 60);
    EXPECT_EQ(sender_, label);
    EXPECT_FALSE(label->isVisible());
    EXPECT_FLOAT_EQ(label->getScale(), 0.01f);
}

TEST_F(CountdownTest, StartingAgainRunsTheWholeCountdownOnce) {
    CountingDownLabel* label = start();
    label->startCountingDown();
    step(1.0);
    const double restart = now();
    label->startCountingDown();
    // Long enough to expose a leftover first run: it would finish 1.1 s after the restart and add
    // a second entry.
    step(3.0);
    ASSERT_EQ(finishedAt_.size(), 1u);
    EXPECT_NEAR(finishedAt_[0] - restart, 2.1, 1.5 / 60);

    label->startCountingDown();
    step(2.5);
    EXPECT_EQ(finishedAt_.size(), 2u);
}

class GuideLayerTest : public PlayFixture {
  protected:
    /// The guide over a mid-grey screen, drawn by the software renderer.
    engine::Image draw(GUIDE_TYPE type, engine::Vec2 pos, engine::Rect rect) {
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::LayerColor::create(engine::Color4B{200, 200, 200, 255}));
        GuideLayer* guide = GuideLayer::create();
        // The guide's properties must be set before it enters the running scene, because later
        // changes do not alter its view.
        guide->setGuideType(type);
        guide->setClipPos(pos);
        guide->setClipRect(rect);
        guide->setClipRadius(100);
        scene->addChild(guide, 1001);
        runScene(scene);
        guide_ = guide;
        auto renderer = engine::SdlRenderer::createSoftware(720, 1280);
        engine::Director::instance().drawScene(*renderer);
        engine::Image image;
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this method returns
        // an image.
        EXPECT_TRUE(renderer->readPixels(image));
        return image;
    }
    /// Red channel at design point (x, y).
    static int red(const engine::Image& image, int x, int y) {
        // Image rows run from the top down while design y runs up, so y = 320 in a 1280-high image
        // is row 959. Each pixel takes four bytes, red first.
        return image.rgba[(static_cast<size_t>(image.height - 1 - y) * image.width + x) * 4];
    }
    GuideLayer* guide_ = nullptr;
};

// The rectangle is passed here too, but a tap guide must ignore it: (304, 520) lies inside it and
// is still veiled.
TEST_F(GuideLayerTest, TapGuideUncoversOnlyTheCircle) {
    engine::Image image = draw(GUIDE_TYPE_TAP, {304, 320}, {254, 320, 100, 660});
    EXPECT_EQ(red(image, 304, 320), 200);  // hole centre
    EXPECT_EQ(red(image, 304 + 90, 320), 200);
    // 200 darkened by black at 190/255
    const int veiled = red(image, 304, 320 + 200);
    // In integers 200 * 65 / 255 gives 50; the margin of 3 absorbs rounding in the blend.
    EXPECT_NEAR(veiled, 200 * (255 - 190) / 255, 3);
    EXPECT_NEAR(red(image, 600, 1000), veiled, 1);
    EXPECT_NEAR(red(image, 304, 320 - 120), veiled, 1);
}

TEST_F(GuideLayerTest, HoldGuideUncoversTheCircleAndTheTile) {
    engine::Image image = draw(GUIDE_TYPE_HOLD, {304, 320}, {254, 320, 100, 660});
    EXPECT_EQ(red(image, 304, 320), 200);
    // The rectangle spans x 254 to 354 and y 320 to 980, so y = 820 is inside it, while y = 1020
    // and x = 240 below are outside.
    EXPECT_EQ(red(image, 304, 320 + 500), 200);  // inside the tile's rectangle, far above the circle
    EXPECT_EQ(red(image, 270, 960), 200);
    EXPECT_LT(red(image, 304, 320 + 700), 100);  // above the rectangle
    EXPECT_LT(red(image, 240, 700), 100);        // beside it
}

TEST_F(GuideLayerTest, CaptionAndHandLoopTheirFramesAtTheHole) {
    loadSheets();
    engine::Scene* scene = engine::Scene::create();
    GuideLayer* guide = GuideLayer::create();
    guide->setGuideType(GUIDE_TYPE_HOLD);
    guide->setClipPos({415, 330});
    scene->addChild(guide);
    runScene(scene);

    engine::SpriteFrameCache& cache = engine::SpriteFrameCache::instance();
    std::vector<engine::Sprite*> sprites;
    // The guide also has a clipping node as a child, so the cast keeps only the sprites. The order
    // of the children tells caption from hand.
    for (engine::Node* child : guide->getChildren()) {
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child)) {
            sprites.push_back(sprite);
        }
    }
    ASSERT_EQ(sprites.size(), 2u);
    engine::Sprite* caption = sprites[0];
    engine::Sprite* hand = sprites[1];
    EXPECT_EQ(caption->getPosition(), engine::Vec2(415, 330));
    const engine::Size handSize = hand->getContentSize();
    EXPECT_EQ(hand->getAnchorPoint(), engine::Vec2(1, 0));
    // With the anchor at the bottom right corner, these offsets put the hole's centre 22% of the
    // width from the hand's left edge and 97% of the way up.
    EXPECT_FLOAT_EQ(hand->getPositionX(), 415 + 0.78f * handSize.width);
    EXPECT_FLOAT_EQ(hand->getPositionY(), 330 - 0.97f * handSize.height);

    frames(1);
    EXPECT_TRUE(caption->isFrameDisplayed(cache.getSpriteFrameByName("guide_hold_label.png")));
    EXPECT_TRUE(hand->isFrameDisplayed(cache.getSpriteFrameByName("guide/hand_up.png")));
    // Each picture shows for less than 0.6 s: the second is up after this step and the first is
    // back after the next.
    step(0.3);
    EXPECT_TRUE(caption->isFrameDisplayed(cache.getSpriteFrameByName("guide_hold_label_2.png")));
    EXPECT_TRUE(hand->isFrameDisplayed(cache.getSpriteFrameByName("guide/hand_down.png")));
    step(0.3);
    EXPECT_TRUE(caption->isFrameDisplayed(cache.getSpriteFrameByName("guide_hold_label.png")));
}

TEST_F(GuideLayerTest, PropertiesSetAfterEnteringDoNotChangeTheView) {
    engine::Scene* scene = engine::Scene::create();
    GuideLayer* guide = GuideLayer::create();
    guide->setClipPos({100, 100});
    guide->setClipRadius(100);
    scene->addChild(guide);
    runScene(scene);
    auto* clipper = dynamic_cast<engine::ClippingNode*>(guide->getChildren().front());
    ASSERT_NE(clipper, nullptr);
    EXPECT_TRUE(clipper->isInverted());
    auto* stencil = dynamic_cast<engine::DrawNode*>(clipper->getStencil());
    ASSERT_NE(stencil, nullptr);
    // Baselines from the first entry. A view built again as a hold guide would change the
    // stencil's shape or add children.
    const size_t triangles = stencil->getTriangleCount();
    const size_t children = guide->getChildrenCount();

    guide->setGuideType(GUIDE_TYPE_HOLD);
    guide->setClipRect({0, 0, 100, 500});
    // Removing the guide drops the scene's reference. This extra one keeps it, and the stencil
    // checked below, alive until the scene holds it again.
    guide->retain();
    guide->removeFromParent();
    scene->addChild(guide);  // enters again
    guide->release();
    EXPECT_EQ(stencil->getTriangleCount(), triangles);
    EXPECT_EQ(guide->getChildrenCount(), children);
}

}  // namespace
