/*
 * Checks how actions run on a node while the test drives the clock by hand. Typically a test
 * starts actions, steps a set number of frames or seconds, then reads the node's state or the
 * count of actions still running. The fixture puts a scene on stage first, because actions advance
 * only while their node is on stage and not paused. Actions and nodes from create calls go with
 * the frame's autorelease pool unless something holds them, so tests make them just before use or
 * keep a reference.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/ActionManager.h"
#include "engine/Animate.h"
#include "engine/Director.h"
#include "engine/RefPtr.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "support/TestHost.h"

using namespace engine;

namespace {

// Gives each test its own running scene with one empty node. The scene owns the node, so the plain
// pointer is good only until the node is removed.
class ActionTest : public hqtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        runScene(scene);
        node = Node::create();
        scene->addChild(node);
    }
    // Frames (60 fps) until `done` becomes true; -1 if it does not within `limit`.
    int framesUntil(const bool& done, int limit = 1000) {
        for (int i = 1; i <= limit; ++i) {
            frames(1);
            if (done)
                return i;
        }
        return -1;
    }
    // Makes an opaque white texture in memory, four bytes a pixel: 40 x 10 fills 1600 bytes.
    Texture2D* texture(int w, int h) {
        Image image;
        image.width = w;
        image.height = h;
        image.rgba.assign(static_cast<size_t>(w * h * 4), 255);
        return TextureCache::instance().addImage(std::move(image), "mem");
    }
    Scene* scene = nullptr;
    Node* node = nullptr;
};

}  // namespace

// Appends a callback to each action and counts frames until it fires, which must be the very frame
// where the duration runs out. Delay 0.3 s plus blink 1 s is 1.3 s, or 78 frames at 60 fps.
// Rounding that piles up over the steps would shift the count.
TEST_F(ActionTest, DurationsEndOnTheClock) {
    // Made when run: an action nobody runs is gone after the frame's autorelease pool.
    using Make = FiniteTimeAction* (*)();
    struct Case {
        const char* what;
        Make make;
        int fps;
        int frames;
    };
    // A spawn lasts as long as its longest part, so 2 s at 30 fps gives 60 frames. Instant actions
    // take no time but still need one frame to run.
    const Case cases[] = {
        {"move 1 s",
         []() -> FiniteTimeAction* {
             return MoveTo::create(1.0f, {10, 0});
         },
         60, 60},
        {"delay 0.3 s then blink 1 s",
         []() -> FiniteTimeAction* {
             return Sequence::create(DelayTime::create(0.3f), Blink::create(1.0f, 4));
         },
         60, 78},
        {"three 0.1 s steps",
         []() -> FiniteTimeAction* {
             return Sequence::create(DelayTime::create(0.1f), DelayTime::create(0.1f),
                                     DelayTime::create(0.1f));
         },
         60, 18},
        {"repeat 0.2 s five times",
         []() -> FiniteTimeAction* { return Repeat::create(DelayTime::create(0.2f), 5); }, 60, 60},
        {"spawn of 0.5 s and 2 s",
         []() -> FiniteTimeAction* { return Spawn::create(DelayTime::create(0.5f), FadeOut::create(2.0f)); },
         30, 60},
        {"instant only",
         []() -> FiniteTimeAction* { return Sequence::create(Show::create(), Hide::create()); }, 60, 1},
    };
    for (const Case& c : cases) {
        bool done = false;
        node->runAction(Sequence::create(c.make(), CallFunc::create([&] { done = true; })));
        int count = 0;
        while (!done && count < 1000) {
            frames(1, c.fps);
            ++count;
        }
        EXPECT_EQ(count, c.frames) << c.what;
        // The callback refers to `done`, which goes away with this pass, so no action may outlive
        // it.
        node->stopAllActions();
    }
}

// Time that one step leaves over must go to the next within the same frame. If it were dropped,
// the move would start a frame late and repeated passes would drift.
TEST_F(ActionTest, LeftoverTimeCarriesIntoTheNextStep) {
    node->runAction(Sequence::create(DelayTime::create(0.01f), MoveBy::create(1.0f, {100, 0})));
    frames(1, 10);  // 0.1 s: 0.09 s of the move
    EXPECT_NEAR(node->getPositionX(), 9.0f, 1e-3f);

    // A repeating 0.25 s pass counts exactly on frames that do not divide it.
    int calls = 0;
    node->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(0.25f), CallFunc::create([&] { ++calls; }))));
    frames(12, 10);  // 1.2 s
    EXPECT_EQ(calls, 4);
}

// By-actions work from the start value: (10,20) plus (5,-5) is (15,15), and scale 2 times 1.5 and
// 0.5 gives 3 and 1. To-actions end on the value given, such as opacity 100.
TEST_F(ActionTest, IntervalActionsReachTheirTargets) {
    node->setPosition(10, 20);
    node->setScale(2.0f);
    node->setRotation(350.0f);
    node->setOpacity(200);
    node->setColor({0, 100, 200});
    node->runAction(Spawn::create(MoveBy::create(0.5f, {5, -5}), ScaleBy::create(0.5f, 1.5f, 0.5f),
                                  RotateTo::create(0.5f, 10.0f), FadeTo::create(0.5f, 100),
                                  TintTo::create(0.5f, 200, 100, 0)));
    frames(15);
    EXPECT_NEAR(node->getRotation(), 360.0f, 1e-3f);  // the short way round, halfway
    frames(15);
    EXPECT_EQ(node->getPosition(), Vec2(15, 15));
    EXPECT_FLOAT_EQ(node->getScaleX(), 3.0f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 1.0f);
    // From 350 to 10 degrees the short way is 20 forwards, so the angle ends at 370 and is not
    // wrapped back to 10.
    EXPECT_NEAR(node->getRotation(), 370.0f, 1e-3f);
    EXPECT_EQ(node->getOpacity(), 100);
    EXPECT_EQ(node->getColor(), (Color3B{200, 100, 0}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    // Two moves at once add up.
    node->setPosition(0, 0);
    node->runAction(MoveBy::create(1.0f, {100, 0}));
    node->runAction(MoveBy::create(1.0f, {0, 50}));
    step(1.0);
    // Each move must add its own share to the current position; writing start plus offset would
    // wipe out the other move.
    EXPECT_EQ(node->getPosition(), Vec2(100, 50));
}

TEST_F(ActionTest, BlinkTogglesAndRestoresVisibility) {
    node->runAction(Blink::create(1.0f, 4));
    std::vector<bool> visible;
    for (int i = 0; i < 16; ++i) {
        frames(1, 16);  // four frames per blink: sampled a quarter and three quarters into each
        if (i % 2 == 0)
            visible.push_back(node->isVisible());
    }
    // One blink lasts 0.25 s, hidden in its first half and visible in its second. Sampling after
    // odd frames keeps clear of the moments when it switches.
    EXPECT_EQ(visible, (std::vector<bool>{false, true, false, true, false, true, false, true}));
    frames(1, 16);
    EXPECT_TRUE(node->isVisible());  // restored at the end
    node->setVisible(false);
    node->runAction(Blink::create(1.0f, 2));
    frames(1, 3);
    // A third of a second in, the first half-second blink is in its visible half, so only a
    // restore on stopping can make the node hidden again.
    node->stopAllActions();
    EXPECT_FALSE(node->isVisible());
}

// Callbacks here remove the node, or stop and start actions, while the manager is still stepping
// that node. It must cope with this and not go on with the sequence that was cut off.
TEST_F(ActionTest, CallbacksMayRemoveTheirOwnNodeOrStopItsActions) {
    bool after = false;
    node->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(),
                                     CallFunc::create([&] { after = true; })));
    step(0.2);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_FALSE(after);  // removal with cleanup stopped the rest of the sequence

    Node* other = Node::create();
    scene->addChild(other);
    int calls = 0;
    other->runAction(RepeatForever::create(Sequence::create(
        DelayTime::create(0.1f), CallFuncN::create([&](Node* target) {
            ++calls;
            target->stopAllActions();
            target->runAction(MoveBy::create(0.1f, {1, 0}));  // a new action from inside the manager
            target->removeFromParent();
        }))));
    step(0.5);
    // Left alone, the 0.1 s loop would have fired several times in 0.5 s.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    // The removal's cleanup also stopped the move started a moment before.
    EXPECT_EQ(Director::instance().getActionManager().getTargetCount(), 0u);
}

TEST_F(ActionTest, TagsAndPausedTargets) {
    Action* move = MoveBy::create(1.0f, {10, 0});
    move->setTag(3);
    node->runAction(move);
    node->runAction(DelayTime::create(2.0f));
    EXPECT_EQ(node->getActionByTag(3), move);
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    node->stopActionByTag(3);
    EXPECT_EQ(node->getActionByTag(3), nullptr);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);

    // Actions of a node that is not on stage wait.
    Node* offstage = Node::create();
    // Nothing owns this node yet, so without the retain the pool would free it during the step
    // below. Once the scene holds it, the extra reference is given back.
    offstage->retain();
    offstage->runAction(MoveTo::create(0.5f, {50, 0}));
    step(1.0);
    EXPECT_EQ(offstage->getPositionX(), 0.0f);
    scene->addChild(offstage);
    offstage->release();
    step(0.5);
    // Waiting time does not count: the move still needs its full 0.5 s after the node joins the
    // scene.
    EXPECT_EQ(offstage->getPositionX(), 50.0f);

    // A node paused on stage holds actions started afterwards too, until it resumes.
    offstage->pause();
    offstage->runAction(MoveBy::create(0.5f, {10, 0}));
    step(1.0);
    EXPECT_EQ(offstage->getPositionX(), 50.0f);
    offstage->resume();
    step(0.5);
    EXPECT_EQ(offstage->getPositionX(), 60.0f);
}

TEST_F(ActionTest, FrameAnimationsShowEachFrameForItsDelayAndRestore) {
    Texture2D* sheet = texture(40, 10);
    std::vector<SpriteFrame*> frames4;
    for (int i = 0; i < 4; ++i)
        frames4.push_back(SpriteFrame::createWithTexture(sheet, Rect(i * 10.0f, 0, 10, 10)));
    // Starts on the cell at x 30, which the animation does not use, so a restored frame cannot be
    // mistaken for a played one.
    Sprite* sprite = Sprite::createWithSpriteFrame(frames4[3]);
    scene->addChild(sprite);

    RefPtr<Animation> animation(Animation::create());  // reused after the first run
    animation->addFrame(frames4[0], 1.0f);
    animation->addFrame(frames4[1], 2.0f);  // shown twice as long
    animation->addFrame(frames4[2], 1.0f);
    animation->setDelayPerUnit(0.1f);
    animation->setLoops(2);
    animation->setRestoreOriginalFrame(true);
    Animate* animate = Animate::create(animation.get());
    ASSERT_NE(animate, nullptr);
    // Units 1 + 2 + 1 at 0.1 s make 0.4 s a loop, so two loops last 0.8 s.
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.8f);
    sprite->runAction(animate);

    std::vector<float> shown;
    for (int i = 0; i < 8; ++i) {
        frames(1, 10);
        shown.push_back(sprite->getTextureRect().origin.x);
    }
    // 0.1 s steps: frame 0 at 0, frame 1 at 0.1-0.3, frame 2 at 0.3; the last step ends and restores.
    EXPECT_EQ(shown, (std::vector<float>{10, 10, 20, 0, 10, 10, 20, 30}));
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);

    // Without restoring, the last frame stays; an animation without frames makes no action.
    animation->setRestoreOriginalFrame(false);
    animation->setLoops(1);
    sprite->runAction(Animate::create(animation.get()));
    step(1.0);
    EXPECT_EQ(sprite->getTextureRect().origin.x, 20.0f);
    EXPECT_EQ(Animate::create(Animation::create()), nullptr);
}

// Factories with nothing to run return null, so callers must check the result before using it.
TEST_F(ActionTest, CompositesRefuseMissingParts) {
    EXPECT_EQ(Sequence::create(std::vector<FiniteTimeAction*>{}), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 3), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(CallFunc::create(nullptr), nullptr);
    // A failed part (null) inside a sequence is skipped.
    Sequence* sequence = Sequence::create(DelayTime::create(0.5f), nullptr, DelayTime::create(0.5f));
    ASSERT_NE(sequence, nullptr);
    EXPECT_FLOAT_EQ(sequence->getDuration(), 1.0f);
    // Clones run on their own.
    node->runAction(sequence->clone());
    node->runAction(sequence->clone());
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
}
