/*
 * Draws a scroll view offscreen with the software renderer and probes single pixels, to check that
 * its red content is cut at the view's bounds at several offsets and spills past them once
 * clipping is off.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/AutoreleasePool.h"
#include "engine/LayerColor.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "engine/SdlRenderer.h"

using namespace engine;

namespace {

// A 100 x 100 view at (50, 50) over a red container three views tall, drawn into a 200 x 200 frame.
class ScrollViewDrawingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        renderer_ = SdlRenderer::createSoftware(200, 200);
        ASSERT_NE(renderer_, nullptr);
        view_ = ScrollView::create(Size(100, 100));
        view_->retain();
        view_->setPosition(50, 50);
        view_->setContainerSize(Size(100, 300));
        view_->getContainer()->addChild(LayerColor::create({255, 0, 0, 255}, 100, 300));
    }
    void TearDown() override {
        // The fixture's own reference goes before the pool is drained, while renderer_ still
        // exists: members are destroyed only after TearDown.
        view_->release();
        AutoreleasePool::instance().drain();
    }
    // Every call draws a fresh frame, so a changed offset or clipping setting shows in the next
    // probe.
    bool redAt(int x, int y) {
        renderer_->beginFrame({0, 0, 0, 255});
        view_->visit(*renderer_, AffineTransform::identity());
        renderer_->endFrame();
        Image frame;
        EXPECT_TRUE(renderer_->readPixels(frame));
        // Design y counts up from the bottom, image rows down from the top: (100, 160) is row 39,
        // so byte (39 * 200 + 100) * 4 = 31600.
        const size_t i =
            (static_cast<size_t>(199 - y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)) * 4;
        return frame.rgba[i] > 200 && frame.rgba[i + 1] < 50;
    }
    std::unique_ptr<SdlRenderer> renderer_;
    ScrollView* view_ = nullptr;
};

TEST_F(ScrollViewDrawingTest, ContentOutsideTheViewIsClippedAtAnyOffset) {
    // From 0 to 100 - 300 = -200 the container still covers the whole view.
    for (float offset : {0.0f, -100.0f, -200.0f}) {
        view_->setContentOffset(Vec2(0, offset));
        EXPECT_TRUE(redAt(100, 100)) << offset;
        EXPECT_TRUE(redAt(52, 52)) << offset;
        EXPECT_TRUE(redAt(147, 147)) << offset;
        EXPECT_FALSE(redAt(100, 160)) << offset;  // above the view
        EXPECT_FALSE(redAt(100, 40)) << offset;   // below
        EXPECT_FALSE(redAt(40, 100)) << offset;   // left
    }
    // The container's bottom edge moves up to 50 + 40 = 90, so y = 60 is background and y = 100 is
    // red.
    view_->setContentOffset(Vec2(0, 40));  // pulled past the top: the view shows the gap
    EXPECT_FALSE(redAt(100, 60));
    EXPECT_TRUE(redAt(100, 100));
    view_->setContentOffset(Vec2(0, 0));
    view_->setClippingToBounds(false);
    EXPECT_TRUE(redAt(100, 160));
}

}  // namespace
