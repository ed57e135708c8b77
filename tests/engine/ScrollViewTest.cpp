/*
 * Checks how a scroll view moves its container by finger and by wheel, and which touches it lets
 * pass. The fixture puts a 300 by 200 view with a 600 by 800 container into a running scene, with
 * a touch counter behind it. Tests set an offset, send input through the host helpers or the
 * dispatcher, and compare the new offset. Offsets are the container's position in the view, so
 * scrolling towards the far end makes them negative.
 */
#include <gtest/gtest.h>

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouchOneByOne.h"
#include "engine/Scene.h"
#include "engine/ScrollView.h"
#include "support/TestHost.h"

using namespace engine;

namespace {

class ScrollViewTest : public hqtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene_ = Scene::create();
        runScene(scene_);
        view_ = ScrollView::create(Size(300, 200));
        view_->setPosition(100, 100);  // covers (100..400, 100..300)
        view_->setContainerSize(Size(600, 800));
        scene_->addChild(view_);
        // The count goes up for touches the view does not take, so an unchanged count means that
        // it swallowed them.
        countTouchesBehind(behind_, 10);
    }
    void drag(Vec2 from, Vec2 to) {
        touchBegan(1, from);
        touchMoved(1, to);
        frames(10);  // hold still before lifting: no glide
        touchEnded(1, to);
    }
    Scene* scene_ = nullptr;
    ScrollView* view_ = nullptr;
    int behind_ = 0;
};

TEST_F(ScrollViewTest, OffsetsAndLimits) {
    EXPECT_EQ(view_->getViewSize(), Size(300, 200));
    EXPECT_EQ(view_->getContentSize(), Size(300, 200));
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, 0));
    // The lower limit is view size minus container size: 300 - 600 = -300 and 200 - 800 = -600.
    EXPECT_EQ(view_->minContainerOffset(), Vec2(-300, -600));
    EXPECT_EQ(view_->maxContainerOffset(), Vec2(0, 0));

    view_->setContentOffset(Vec2(-50, -700));  // past the bottom: taken as it is while bouncing
    EXPECT_EQ(view_->getContentOffset(), Vec2(-50, -700));
    // Brings the container back inside the limits: y goes from -700 to -600, while x at -50 was
    // within them and stays.
    view_->relocateContainer(false);
    EXPECT_EQ(view_->getContentOffset(), Vec2(-50, -600));
    view_->setBounceable(false);
    view_->setContentOffset(Vec2(20, 20));
    // Without bouncing, the setter itself clamps, so no relocation is needed.
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, 0));

    // A container smaller than the view sits at its top-left.
    view_->setContainerSize(Size(100, 50));
    view_->setContentOffset(Vec2(0, 0));
    // y points up, so sitting at the top means an offset of 200 - 50 = 150.
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, 150));
}

TEST_F(ScrollViewTest, DirectionLimitsTheDrag) {
    // Starts well inside the limits, so the drags below move the container by their full distance
    // and no bounce mixes in.
    view_->setContentOffset(Vec2(-100, -300));
    view_->setDirection(ScrollView::Direction::Vertical);
    drag({200, 200}, {150, 240});
    // The finger moved by (-50, 40), and just the vertical part counts: -300 + 40 = -260.
    EXPECT_EQ(view_->getContentOffset(), Vec2(-100, -260));
    view_->setDirection(ScrollView::Direction::Horizontal);
    drag({200, 200}, {150, 240});
    EXPECT_EQ(view_->getContentOffset(), Vec2(-150, -260));
    view_->setDirection(ScrollView::Direction::Both);
    drag({200, 200}, {230, 180});
    EXPECT_EQ(view_->getContentOffset(), Vec2(-120, -280));
    view_->setDirection(ScrollView::Direction::None);
    drag({200, 200}, {230, 180});
    EXPECT_EQ(view_->getContentOffset(), Vec2(-120, -280));
    // The view takes the touch even when its direction lets nothing move, so the counter behind it
    // never saw one.
    EXPECT_EQ(behind_, 0);
}

TEST_F(ScrollViewTest, TouchesOutsideOrWhileHiddenOrDisabledPassBy) {
    tap({50, 200});   // left of the view
    tap({200, 350});  // above it
    view_->setVisible(false);
    tap({200, 200});
    view_->setVisible(true);
    view_->setTouchEnabled(false);
    tap({200, 200});
    // Two taps outside, one while hidden and one while disabled.
    EXPECT_EQ(behind_, 4);
    view_->setTouchEnabled(true);
    tap({200, 200});
    // Enabled again, the view swallows the tap and the count stays.
    EXPECT_EQ(behind_, 4);
}

TEST_F(ScrollViewTest, LeavingTheStageMidDragForgetsTheFinger) {
    // The view has to survive without a parent until it is added again below.
    view_->retain();
    touchBegan(1, {200, 200});
    touchMoved(1, {200, 260});
    EXPECT_TRUE(view_->isDragging());
    // Removal alone has to drop the finger, because the end of the touch arrives while the view is
    // off the stage.
    view_->removeFromParentAndCleanup(false);
    EXPECT_FALSE(view_->isDragging());
    EXPECT_FALSE(view_->isTouchMoved());
    touchEnded(1, {200, 260});
    scene_->addChild(view_);
    view_->release();
    tap({200, 200});
    EXPECT_FALSE(view_->isDragging());
}

}  // namespace

namespace {

// Sends a wheel turn straight to the dispatcher, given as the distance a finger would have
// dragged. The result tells whether a listener took it.
bool wheel(Vec2 at, Vec2 drag) {
    return Director::instance().getEventDispatcher().mouseScrolled(at, drag);
}

TEST_F(ScrollViewTest, TheWheelDragsLikeAFingerWithTheSameLimitsAndBounce) {
    view_->setDirection(ScrollView::Direction::Vertical);
    view_->setContentOffset(Vec2(0, -300));
    // Within the limits the container moves by exactly the distance, and does not glide on.
    EXPECT_TRUE(wheel({200, 200}, {30, -60}));
    // The horizontal 30 is dropped by the vertical direction, and -300 - 60 = -360.
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, -360));
    frames(60);
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, -360));
    // The same as a finger dragging the same distance.
    drag({200, 200}, {200, 140});
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, -420));

    // Pulled past the end (offset -600) it follows at half speed, then springs back once the wheel rests.
    view_->setContentOffset(Vec2(0, -580));
    EXPECT_TRUE(wheel({200, 200}, {0, -60}));
    // This turn starts inside the limits, so it counts in full even though it ends 40 past the
    // edge.
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, -640));
    frames(3);  // turning on: still pulled out
    EXPECT_TRUE(wheel({200, 200}, {0, -20}));
    // Now the container is already outside, so half of the 20 counts: -640 - 10 = -650.
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, -650));
    // Waits out the settling time that follows the last turn, then leaves 0.3 seconds for the way
    // back.
    step(ScrollView::kWheelSettle + 0.3f);
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, -600));

    // Not bounceable: clamped at the edge.
    view_->setBounceable(false);
    EXPECT_TRUE(wheel({200, 200}, {0, -60}));
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, -600));
}

TEST_F(ScrollViewTest, TheWheelOutsideTheViewOrWhileAFingerDragsIsNotTaken) {
    view_->setContentOffset(Vec2(0, -300));
    EXPECT_FALSE(wheel({50, 200}, {0, 60}));  // left of the view
    // A resting finger is enough to keep the wheel out; it need not have moved.
    touchBegan(1, {200, 200});
    EXPECT_FALSE(wheel({200, 200}, {0, 60}));
    touchEnded(1, {200, 200});
    view_->setVisible(false);
    EXPECT_FALSE(wheel({200, 200}, {0, 60}));
    view_->setVisible(true);
    view_->setTouchEnabled(false);
    EXPECT_FALSE(wheel({200, 200}, {0, 60}));
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, -300));

    // Of two views, the front one takes it.
    view_->setTouchEnabled(true);
    ScrollView* front = ScrollView::create(Size(300, 200));
    front->setPosition(100, 100);
    front->setContainerSize(Size(300, 800));
    scene_->addChild(front, 1);
    frames(1);
    EXPECT_TRUE(wheel({200, 200}, {0, 50}));
    // The front view starts at its upper limit of 0, which still counts as inside, so the pull
    // beyond it is taken in full.
    EXPECT_EQ(front->getContentOffset(), Vec2(0, 50));
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, -300));
}

}  // namespace
