/*
 * Drives a MySprite with simulated touches and checks three things together: the feedback it shows
 * while pressed, whether it claims the touch, and when its click callback runs. The fixture puts
 * the sprite on a running scene in front of a counting listener, so a touch ends up in clicks_, in
 * reachedBelow_, or in neither when a claimed press is cancelled. The click and the scaling both
 * need engine time, so a test must advance frames before it reads the outcome.
 */
#include "guilib/Classes/gui/MySprite.h"

#include <cmath>

#include "engine/EventDispatcher.h"
#include "engine/Scene.h"
#include "support/game/AppFixture.h"

namespace {

// A 40 x 20 click sprite centred at (100, 100) on a running scene, with a listener behind everything that
// records the touches nobody swallowed.
class MySpriteTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        writePackagePng("img/button.png", 40, 20);
        scene_ = engine::Scene::create();
        runScene(scene_);
        below_ = countTouchesBehind(reachedBelow_, 1);
    }

    MySprite* add(EClickEffect effect, bool withClick = true) {
        MySprite* sprite = MySprite::create("img/button.png",
                                            withClick ? MySprite::ClickCallback([this](engine::Ref* sender) {
                                                ++clicks_;
                                                sender_ = sender;
                                            })
                                                      : MySprite::ClickCallback(),
                                            effect);
        // EXPECT rather than ASSERT, because the fatal form returns without a value and so
        // compiles only in a void function.
        EXPECT_NE(sprite, nullptr);
        sprite->setPosition(100, 100);
        scene_->addChild(sprite);
        return sprite;
    }

    engine::Scene* scene_ = nullptr;
    engine::EventListenerTouchOneByOne* below_ = nullptr;
    int reachedBelow_ = 0;
    int clicks_ = 0;
    engine::Ref* sender_ = nullptr;
};

TEST_F(MySpriteTest, CreationCentresTheAnchorAndFailsWithoutImage) {
    MySprite* sprite = MySprite::create("img/button.png", nullptr, ClickEffectGrow);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(sprite->getContentSize(), engine::Size(40, 20));
    EXPECT_EQ(sprite->getClickEffect(), ClickEffectGrow);
    EXPECT_TRUE(sprite->isEnabled());

    // A missing file, a null name and an unknown frame all come back as a null pointer, so callers
    // must test the result before using it.
    EXPECT_EQ(MySprite::create("img/missing.png", nullptr, ClickEffectNone), nullptr);
    EXPECT_EQ(MySprite::create(nullptr, nullptr, ClickEffectNone), nullptr);
    EXPECT_EQ(MySprite::createWithSpriteFrameName("no_such_frame.png", nullptr, ClickEffectNone), nullptr);

    writeSheet("sheet.plist", "sheet.png", {"btn.png"}, 16, 8);
    writePackagePng("sheet.png", 16, 8);
    ASSERT_EQ(engine::SpriteFrameCache::instance().addSpriteFramesWithFile("sheet.plist"), 1);
    MySprite* framed = MySprite::createWithSpriteFrameName("btn.png", nullptr, ClickEffectShrink);
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->getContentSize(), engine::Size(16, 8));
    EXPECT_EQ(framed->getClickEffect(), ClickEffectShrink);
}

TEST_F(MySpriteTest, ATapClicksOnceAfterTheDelayAndSwallowsTheTouch) {
    MySprite* sprite = add(ClickEffectNone);
    // The sprite covers x 80 to 120 and y 90 to 110, so (110, 105) hits it and (125, 100) further
    // down misses by 5.
    tap({110, 105});
    EXPECT_EQ(reachedBelow_, 0);
    EXPECT_EQ(clicks_, 0) << "the click waits for its timer";
    step(0.1);
    EXPECT_EQ(clicks_, 1);
    EXPECT_EQ(sender_, sprite);
    step(0.5);
    EXPECT_EQ(clicks_, 1);

    // Off the sprite's content rectangle the touch is not taken.
    tap({125, 100});
    step(0.1);
    EXPECT_EQ(clicks_, 1);
    EXPECT_EQ(reachedBelow_, 1);
}

TEST_F(MySpriteTest, TouchesPassThroughWithoutClickOrWhenTheCheckRefuses) {
    MySprite* noClick = add(ClickEffectGray, false);
    tap({100, 100});
    step(0.1);
    EXPECT_EQ(reachedBelow_, 1);
    EXPECT_EQ(noClick->getColor(), engine::Color3B::white());
    noClick->removeFromParent();

    MySprite* checked = add(ClickEffectNone);
    bool allow = false;
    int checks = 0;
    // The callback captures allow by reference, so flipping the flag later changes its answer
    // without setting it again. A whole tap asks once: checks is 1 after press and release.
    checked->setCheckCallback([&](engine::Ref* sender) {
        EXPECT_EQ(sender, checked);
        ++checks;
        return allow;
    });
    tap({100, 100});
    step(0.1);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(reachedBelow_, 2);
    EXPECT_EQ(clicks_, 0);

    allow = true;
    tap({100, 100});
    step(0.1);
    EXPECT_EQ(reachedBelow_, 2) << "claimed and swallowed";
    EXPECT_EQ(clicks_, 1);
}

TEST_F(MySpriteTest, ShrinkAndGrowScaleFromThePressScaleAndBack) {
    // At a rest scale of 1.2 the press should settle at 1.14 for shrink and 1.26 for grow, so the
    // factor multiplies the sprite's own scale rather than replacing it.
    const struct {
        EClickEffect effect;
        float pressed;
    } cases[] = {{ClickEffectShrink, 1.2f * 0.95f}, {ClickEffectGrow, 1.2f * 1.05f}};
    for (const auto& c : cases) {
        MySprite* sprite = add(c.effect);
        sprite->setScale(1.2f);
        touchBegan(0, {100, 100});
        step(0.1);
        EXPECT_NEAR(sprite->getScale(), c.pressed, 1e-4) << c.effect;
        EXPECT_NEAR(sprite->getScaleY(), c.pressed, 1e-4);
        const int before = clicks_;
        touchEnded(0, {100, 100});
        frames(2);
        EXPECT_EQ(clicks_, before) << "not before 0.05 s";
        step(0.1);
        EXPECT_FLOAT_EQ(sprite->getScale(), 1.2f);
        EXPECT_EQ(clicks_, before + 1);
        sprite->removeFromParent();
    }
}

// Each press lands while the previous release is still scaling back. Taking the scale of that
// moment as the rest scale would drift: a press from 1.14 would aim at 1.083, and the sprite would
// not return to 1.2. All five clicks must arrive as well, so a new press may not drop the pending
// click of the one before.
TEST_F(MySpriteTest, QuickTapsDoNotWalkTheRestScale) {
    MySprite* sprite = add(ClickEffectShrink);
    sprite->setScale(1.2f);
    for (int i = 0; i < 5; ++i) {
        touchBegan(0, {100, 100});
        frames(2);
        touchEnded(0, {100, 100});
        frames(1);  // the release is still scaling back when the next press comes
    }
    step(0.2);
    EXPECT_FLOAT_EQ(sprite->getScale(), 1.2f);
    EXPECT_EQ(clicks_, 5);
}

TEST_F(MySpriteTest, GreyWhilePressedWhiteAfter) {
    MySprite* sprite = add(ClickEffectGray);
    touchBegan(0, {100, 100});
    // No frame is stepped before this check: the tint is applied in the touch call itself.
    EXPECT_EQ(sprite->getColor(), engine::Color3B(166, 166, 166));
    touchEnded(0, {100, 100});
    EXPECT_EQ(sprite->getColor(), engine::Color3B::white());
    step(0.1);
    EXPECT_EQ(clicks_, 1);
}

TEST_F(MySpriteTest, SlidingOffEndsTheFeedbackAndCancelsTheClick) {
    MySprite* grey = add(ClickEffectGray);
    touchBegan(0, {100, 100});
    touchMoved(0, {100, 140});
    EXPECT_EQ(grey->getColor(), engine::Color3B::white());
    touchMoved(0, {100, 100});  // back in: the press stays cancelled
    EXPECT_EQ(grey->getColor(), engine::Color3B::white());
    touchEnded(0, {100, 100});
    step(0.2);
    EXPECT_EQ(clicks_, 0);
    grey->removeFromParent();

    MySprite* shrink = add(ClickEffectShrink);
    // At scale 2 the sprite reaches from x 60 to 140 and y 80 to 120, so the move below goes well
    // outside that.
    shrink->setScale(2.0f);
    touchBegan(1, {100, 100});
    step(0.1);
    touchMoved(1, {300, 300});
    step(0.1);
    EXPECT_FLOAT_EQ(shrink->getScale(), 2.0f);
    touchEnded(1, {300, 300});
    step(0.2);
    EXPECT_EQ(clicks_, 0);
    EXPECT_EQ(reachedBelow_, 0) << "the touch stays claimed after sliding off";
}

TEST_F(MySpriteTest, HiddenSpriteRefusesAndShowingEnablesAgain) {
    MySprite* sprite = add(ClickEffectNone);
    sprite->setVisible(false);
    EXPECT_FALSE(sprite->isEnabled());
    tap({100, 100});
    step(0.1);
    EXPECT_EQ(clicks_, 0);
    EXPECT_EQ(reachedBelow_, 1);
    // Calling activate directly bypasses the touch path, so the enabled state has to count there
    // too.
    sprite->activate(0);
    EXPECT_EQ(clicks_, 0) << "a disabled sprite does not click";

    sprite->setVisible(true);
    EXPECT_TRUE(sprite->isEnabled());
    tap({100, 100});
    step(0.1);
    EXPECT_EQ(clicks_, 1);
}

TEST_F(MySpriteTest, ListenerOnlyWhileOnStage) {
    auto& dispatcher = engine::Director::instance().getEventDispatcher();
    engine::RefPtr<MySprite> sprite(add(ClickEffectShrink));
    EXPECT_EQ(dispatcher.getListenerCountForTarget(sprite.get()), 1u);
    sprite->setScale(1.5f);
    touchBegan(0, {100, 100});
    step(0.1);
    sprite->removeFromParent();
    EXPECT_EQ(dispatcher.getListenerCountForTarget(sprite.get()), 0u);
    EXPECT_FLOAT_EQ(sprite->getScale(), 1.5f) << "a press cut short leaves no shrunk sprite";
    // The touch ends after its sprite has left the scene. The count of one at the end covers this
    // press too, so it must not have produced a click.
    touchEnded(0, {100, 100});

    scene_->addChild(sprite.get());
    EXPECT_EQ(dispatcher.getListenerCountForTarget(sprite.get()), 1u) << "re-entered once, one listener";
    tap({100, 100});
    step(0.1);
    EXPECT_EQ(clicks_, 1);
}

TEST_F(MySpriteTest, AClickThatRemovesTheSpriteIsSafe) {
    MySprite* sprite = add(ClickEffectShrink);
    // This replaces the callback from add, so it has to count the click itself. Removing the
    // sender drops the scene's hold on the sprite while its click is still being delivered, so the
    // click code must not rely on the parent to keep it alive.
    sprite->setCallback([&](engine::Ref* sender) {
        ++clicks_;
        static_cast<engine::Node*>(sender)->removeFromParent();
    });
    tap({100, 100});
    step(0.1);
    EXPECT_EQ(clicks_, 1);
    EXPECT_EQ(scene_->getChildrenCount(), 0u);
}

}  // namespace
