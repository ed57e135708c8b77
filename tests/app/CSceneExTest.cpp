/*
 * Checks how CSceneEx handles keys, follows its place on the stage and adds its optional
 * background. One subclass overrides the key handlers with counters, the other overrides nothing
 * and so shows the base behaviour. Scenes are run through the director, with a frame after each
 * scene change before the result is read, and keys are fed straight to the event dispatcher.
 */
#include "app/CSceneEx.h"

#include "engine/EventDispatcher.h"
#include "engine/LayerColor.h"
#include "support/game/AppFixture.h"

namespace {

// Adds only a factory: init() runs after construction, then autorelease() hands over the creator's
// reference, so a test that needs the scene for longer must hold it.
class PlainScene : public CSceneEx {
  public:
    static PlainScene* create() {
        auto* scene = new PlainScene();
        scene->init();
        scene->autorelease();
        return scene;
    }
};

class KeyScene : public CSceneEx {
  public:
    static KeyScene* create() {
        auto* scene = new KeyScene();
        scene->init();
        scene->autorelease();
        return scene;
    }
    // Overrides without calling the base, so the counters are the only effect of a key.
    void onkeyBack() override { ++backs; }
    void onKeyMenu() override { ++menus; }
    int backs = 0;
    int menus = 0;
};

class CSceneExTest : public AppFixture {
  protected:
    void TearDown() override {
        // The flag is static and would otherwise carry over into the scenes of later tests, even
        // when an assertion ended this one early.
        CSceneEx::setEnableBgColor(false);
        AppFixture::TearDown();
    }
    static engine::EventDispatcher& dispatcher() { return engine::Director::instance().getEventDispatcher(); }
};

TEST_F(CSceneExTest, BackAndMenuReachTheirHandlersOnRelease) {
    KeyScene* scene = KeyScene::create();
    engine::Director::instance().runWithScene(scene);
    frames(1);
    struct Step {
        engine::KeyCode key;
        bool press;
        int backs, menus;
    };
    // The counts are running totals after each step, not changes: Back pressed leaves 0, Back
    // released makes 1, and the last two rows show that other keys add nothing.
    const Step steps[] = {
        {engine::KeyCode::Back, true, 0, 0},   {engine::KeyCode::Back, false, 1, 0},
        {engine::KeyCode::Menu, true, 1, 0},   {engine::KeyCode::Menu, false, 1, 1},
        {engine::KeyCode::Enter, false, 1, 1}, {engine::KeyCode::Other, false, 1, 1},
    };
    for (const Step& step : steps) {
        step.press ? dispatcher().keyPressed(step.key) : dispatcher().keyReleased(step.key);
        EXPECT_EQ(scene->backs, step.backs);
        EXPECT_EQ(scene->menus, step.menus);
    }
}

TEST_F(CSceneExTest, BaseSceneIgnoresBackAndMenu) {
    PlainScene* scene = PlainScene::create();
    engine::Director::instance().runWithScene(scene);
    frames(1);
    for (engine::KeyCode key : {engine::KeyCode::Back, engine::KeyCode::Menu}) {
        dispatcher().keyPressed(key);
        dispatcher().keyReleased(key);
    }
    // Leaves time for an end or a scene change requested by a key to take effect before the
    // checks.
    frames(2);
    EXPECT_FALSE(engine::Director::instance().hasEnded());
    EXPECT_EQ(engine::Director::instance().getRunningScene(), scene);
    EXPECT_FALSE(scene->TouchBegin(nullptr, nullptr));
    EXPECT_FALSE(scene->top_touchBegin(nullptr, nullptr));
}

TEST_F(CSceneExTest, OneKeyListenerWhileOnStageAndActiveFlagFollows) {
    KeyScene* scene = KeyScene::create();
    EXPECT_FALSE(scene->getIsActive());
    // Creation alone registers nothing; the listener comes with entering the stage.
    EXPECT_EQ(dispatcher().getListenerCountForTarget(scene), 0u);

    engine::Director::instance().runWithScene(scene);
    frames(1);
    EXPECT_TRUE(scene->getIsActive());
    EXPECT_EQ(dispatcher().getListenerCountForTarget(scene), 1u);

    // Covered: leaves the stage, hears no keys.
    engine::RefPtr<KeyScene> cover(KeyScene::create());  // kept for its counters after the pop
    engine::Director::instance().pushScene(cover.get());
    frames(1);
    EXPECT_FALSE(scene->getIsActive());
    EXPECT_EQ(dispatcher().getListenerCountForTarget(scene), 0u);
    // One release tells the two scenes apart: only the cover counts it, so the covered scene's 0
    // is not due to a lost key.
    dispatcher().keyReleased(engine::KeyCode::Back);
    EXPECT_EQ(scene->backs, 0);
    EXPECT_EQ(cover->backs, 1);

    // Revealed: enters again with exactly one listener.
    engine::Director::instance().popScene();
    frames(1);
    EXPECT_TRUE(scene->getIsActive());
    EXPECT_EQ(dispatcher().getListenerCountForTarget(scene), 1u);
    // The totals now show where the key went: the revealed scene moves from 0 to 1 while the
    // popped one stays at 1.
    dispatcher().keyReleased(engine::KeyCode::Back);
    EXPECT_EQ(scene->backs, 1);
    EXPECT_EQ(cover->backs, 1);
}

TEST_F(CSceneExTest, WhiteBackgroundLayerOnlyWhileEnabled) {
    // Must come before create(): the flag takes effect when a scene is made, as the end of this
    // test shows.
    CSceneEx::setEnableBgColor(true);
    PlainScene* withBg = PlainScene::create();
    ASSERT_EQ(withBg->getChildrenCount(), 1u);
    auto* layer = dynamic_cast<engine::LayerColor*>(withBg->getChildren().front());
    ASSERT_NE(layer, nullptr);
    // A negative order draws the layer behind children at the default order 0.
    EXPECT_EQ(layer->getLocalZOrder(), -2);
    EXPECT_EQ(layer->getColor(), engine::Color3B::white());
    EXPECT_EQ(layer->getOpacity(), 255);

    CSceneEx::setEnableBgColor(false);
    EXPECT_EQ(PlainScene::create()->getChildrenCount(), 0u);
    // Scenes made earlier keep theirs.
    EXPECT_EQ(withBg->getChildrenCount(), 1u);
}

TEST_F(CSceneExTest, EndAsksTheEngineToEnd) {
    PlainScene* scene = PlainScene::create();
    engine::Director::instance().runWithScene(scene);
    frames(1);
    scene->end();
    // The end is checked after a further frame, not straight after the request.
    frames(1);
    EXPECT_TRUE(engine::Director::instance().hasEnded());
}

}  // namespace
