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
    EXPECT_EQ(view_->minContainerOffset(), Vec2(-300, -600));
    EXPECT_EQ(view_->maxContainerOffset(), Vec2(0, 0));

    view_->setContentOffset(Vec2(-50, -700));  // past the bottom: taken as it is while bouncing
    EXPECT_EQ(view_->getContentOffset(), Vec2(-50, -700));
    view_->relocateContainer(false);
    EXPECT_EQ(view_->getContentOffset(), Vec2(-50, -600));
    view_->setBounceable(false);
    view_->setContentOffset(Vec2(20, 20));
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, 0));

    // A container smaller than the view sits at its top-left.
    view_->setContainerSize(Size(100, 50));
    view_->setContentOffset(Vec2(0, 0));
    EXPECT_EQ(view_->getContentOffset(), Vec2(0, 150));
}

TEST_F(ScrollViewTest, DirectionLimitsTheDrag) {
    view_->setContentOffset(Vec2(-100, -300));
    view_->setDirection(ScrollView::Direction::Vertical);
    drag({200, 200}, {150, 240});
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
    EXPECT_EQ(behind_, 4);
    view_->setTouchEnabled(true);
    tap({200, 200});
    EXPECT_EQ(behind_, 4);
}

TEST_F(ScrollViewTest, LeavingTheStageMidDragForgetsTheFinger) {
    view_->retain();
    touchBegan(1, {200, 200});
    touchMoved(1, {200, 260});
    EXPECT_TRUE(view_->isDragging());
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
