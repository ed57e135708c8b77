/*
 * Checks the test support itself: that a reset empties the engine's singletons, that each test
 * gets its own data directory, that system calls are recorded and that time advances in whole
 * frames. One helper dirties the singletons on purpose, and a test then resets the engine and
 * looks for leftovers. A singleton declared here shows that registering with the engine scope is
 * enough to be included in a reset. Other engine tests build on these guarantees to stay
 * independent of the order they run in.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/ActionInterval.h"
#include "engine/ActionManager.h"
#include "engine/AnimationCache.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouchOneByOne.h"
#include "engine/FileUtils.h"
#include "engine/HostBridge.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/NotificationCenter.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/Settings.h"
#include "engine/SingletonRegistry.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/View.h"
#include "support/TestHost.h"

using namespace engine;

namespace {

// Adds nothing to the fixture, because the fixture is what is being tested.
class TestHostTest : public hqtest::EngineTest {};

// Leaves something behind in every engine singleton.
void dirtyEverything() {
    Director& director = Director::instance();
    Scene* scene = Scene::create();
    director.runWithScene(scene);
    director.frame(1.0f / 60.0f);
    Node* node = Node::create();
    scene->addChild(node);
    node->runAction(MoveBy::create(10.0f, {1, 1}));
    node->schedule([](float) {}, 0.0f, "tick");
    // Only its address matters, as the key that the timer and the observer are registered under.
    // Being static, it stays valid after this function returns, while both are still registered.
    static int target;
    director.getScheduler().schedule([](float) {}, &target, 1.0f, false, "loose");
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [](Touch*, Event*) { return true; };
    director.getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, node);
    director.getNotificationCenter().addObserver(
        &target, [](Ref*) {}, "pause");
    director.performInMainThread([] {});
    Image image;
    image.width = image.height = 1;
    // One pixel of four bytes, to match the width and height of 1.
    image.rgba.assign(4, 0);
    TextureCache::instance().addImage(std::move(image), "mem");
    SpriteFrameCache::instance().addSpriteFrame(
        SpriteFrame::createWithTexture(TextureCache::instance().getTextureForKey("mem"), {0, 0, 1, 1}), "f");
    AnimationCache::instance().addAnimation(Animation::create(), "a");
    // Differs from the 720 x 1280 that the reset has to bring back, so a view left alone by the
    // reset would be noticed.
    director.getView().setFrameSize(100, 100);
    Settings::instance().setInt("left", 1);
}

}  // namespace

TEST_F(TestHostTest, ResetLeavesNothingBehind) {
    dirtyEverything();
    // Called by hand in the middle of a test. The fixture must remain usable afterwards, as the
    // rest of this test runs a scene on it.
    hqtest::resetEngine();
    Director& director = Director::instance();
    EXPECT_EQ(director.getRunningScene(), nullptr);
    EXPECT_EQ(director.getSceneCount(), 0u);
    EXPECT_EQ(director.getScheduler().getTimerCount(), 0u);
    EXPECT_EQ(director.getActionManager().getTargetCount(), 0u);
    EXPECT_EQ(director.getEventDispatcher().getListenerCount(), 0u);
    EXPECT_EQ(director.getNotificationCenter().getObserverCount(), 0u);
    EXPECT_EQ(TextureCache::instance().getTextureCount(), 0u);
    EXPECT_EQ(SpriteFrameCache::instance().getSpriteFrameCount(), 0u);
    EXPECT_EQ(AnimationCache::instance().size(), 0u);
    EXPECT_EQ(director.getView().getFrameSize(), Size(720, 1280));
    EXPECT_EQ(director.getWinSize(), Size(720, 1280));
    // The action manager still steps after a reset.
    Node* node = Node::create();
    Scene* scene = Scene::create();
    scene->addChild(node);
    runScene(scene);
    node->runAction(MoveBy::create(0.5f, {10, 0}));
    // The move lasts as long as this step, so the node arrives at its full 10 points only if the
    // actions are still driven by the frames.
    step(0.5);
    EXPECT_EQ(node->getPositionX(), 10.0f);
}

namespace {

// A singleton the test host has never heard of, made the way engine singletons are.
struct Tally {
    int count = 0;
    static Tally& instance() {
        // The static initializer runs once in the process, so the object is registered on first
        // use and not again. The reset only zeroes the count and keeps the object, so the pointer
        // it captured and references already handed out remain usable.
        static Tally* tally = [] {
            auto* made = new Tally;
            registerSingleton(made, "test tally", SingletonScope::Engine, [made] { made->count = 0; });
            return made;
        }();
        return *tally;
    }
};

}  // namespace

TEST_F(TestHostTest, ASingletonMadeInATestIsResetWithoutTheHostNamingIt) {
    Tally::instance().count = 3;
    // Ends the host's run and begins another inside one test, which is what happens between two
    // tests. The count set to 3 must not cross that border.
    stop();
    start("second");
    EXPECT_EQ(Tally::instance().count, 0);
}

TEST_F(TestHostTest, EachTestHasItsOwnFilesAndRecordsWhatTheSystemDid) {
    EXPECT_FALSE(Settings::instance().has("left"));  // another test's settings live in its own directory
    EXPECT_TRUE(std::filesystem::is_directory(dataDir()));
    EXPECT_EQ(FileUtils::instance().getWritablePath(), dataDir().string() + "/");
    writePackageFile("data/x.txt", "hello");
    EXPECT_EQ(FileUtils::instance().getStringFromFile("data/x.txt"), "hello");
    Settings::instance().setInt("k", 3);
    // Nothing asks for a save in between: setting the value is enough to put the file on disk.
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "settings.xml"));

    log("Play the note index: %d", 7);  // captured although the log is off
    EXPECT_TRUE(logContains("Play the note index: 7"));
    // The message comes first and the title second, as the two checks below confirm.
    messageBox("bad file", "Error");
    ASSERT_EQ(messageBoxes().size(), 1u);
    EXPECT_EQ(messageBoxes()[0].title, "Error");
    EXPECT_EQ(messageBoxes()[0].message, "bad file");

    // The host is told of the class before the bridge looks up its method. The signature stands
    // for one int and no result, which matches the single argument passed below.
    host().acceptClass("com/example/Host");
    HostMethodInfo info;
    ASSERT_TRUE(HostBridge::instance().getStaticMethodInfo(info, "com/example/Host", "ping", "(I)V"));
    const HostValue args[] = {HostValue(5)};
    HostBridge::instance().callStaticVoidMethod(info, args);
    EXPECT_EQ(host().callsTo("ping").size(), 1u);

    Director::instance().getNotificationCenter().postNotification("resume");
    // The recorder sees the posted name although this test adds no observer for it.
    EXPECT_EQ(notificationNames(), std::vector<std::string>{"resume"});
}

TEST_F(TestHostTest, TheClockAdvancesByWholeFrames) {
    step(1.0);
    EXPECT_NEAR(now(), 1.0, 1e-5);
    frames(3, 30);
    EXPECT_NEAR(now(), 1.1, 1e-5);
    // One second is 60 frames, and three more at 30 a second add 0.1 seconds, so 63 frames make
    // 1.1 seconds. The rate changes the length of a frame, not how frames are counted.
    EXPECT_EQ(Director::instance().getTotalFrames(), 63u);
    EXPECT_EQ(renderer().frames(), 0);  // nothing runs, so nothing is drawn
}
