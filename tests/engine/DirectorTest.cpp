/*
 * Tests of the director, driven frame by frame through the fixture's helpers. Scene changes are
 * requests that the next frame carries out, so the tests ask first, run a frame and then compare a
 * log of what happened, where order counts as much as content. The scene tests share one log that
 * the scenes write to as they enter, exit, clean up and die. The later tests cover the main thread
 * queue, the frame counters, and the mapping between screen pixels and design coordinates.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouchOneByOne.h"
#include "engine/Scene.h"
#include "engine/View.h"
#include "support/TestHost.h"

using namespace engine;

namespace {

class DirectorTest : public hqtest::EngineTest {
  protected:
    Director& director() { return Director::instance(); }
    std::vector<std::string> log;
};

class TracingScene : public Scene {
  public:
    // The caller gets a pointer that the autorelease pool owns, so the scene has to be handed to
    // the director before the pool drains. The log has to outlive the scene, because the
    // destructor still writes to it.
    static TracingScene* create(std::string name, std::vector<std::string>* log) {
        auto* scene = new TracingScene;
        scene->init();
        scene->setName(std::move(name));
        scene->log_ = log;
        scene->autorelease();
        return scene;
    }
    void onEnter() override {
        Scene::onEnter();
        log_->push_back("enter " + getName());
    }
    void onExit() override {
        // Logged ahead of the base call, the reverse of onEnter, so the entry stands before
        // anything the base does on leaving.
        log_->push_back("exit " + getName());
        Scene::onExit();
    }
    void cleanup() override {
        log_->push_back("cleanup " + getName());
        Scene::cleanup();
    }
    // The Scene part is still whole while this body runs, so the name can be read here.
    ~TracingScene() override { log_->push_back("delete " + getName()); }
    std::vector<std::string>* log_ = nullptr;
};

}  // namespace

TEST_F(DirectorTest, SceneStackEntersAndLeaves) {
    director().runWithScene(TracingScene::create("home", &log));
    EXPECT_EQ(director().getRunningScene(), nullptr);  // takes effect at the next frame
    frames(1);
    EXPECT_EQ(log, std::vector<std::string>{"enter home"});

    log.clear();
    director().pushScene(TracingScene::create("game", &log));
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"exit home", "enter game"}));  // covered, not cleaned up

    // Pop and push in one frame (a game over screen replacing the game): the game goes for good, before
    // the coming scene enters (what only it held is free by the time that one builds).
    log.clear();
    director().popScene();
    director().pushScene(TracingScene::create("over", &log));
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"exit game", "cleanup game", "delete game", "enter over"}));
    // "home" was covered but never popped, so it still lies under "over".
    EXPECT_EQ(director().getSceneCount(), 2u);

    log.clear();
    // Replacing swaps only the top scene: "home" neither enters here nor leaves the stack.
    director().replaceScene(TracingScene::create("again", &log));
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"exit over", "cleanup over", "delete over", "enter again"}));

    log.clear();
    // The uncovered "home" enters a second time as the same object; it was not cleaned up when
    // covered.
    director().popScene();
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"exit again", "cleanup again", "delete again", "enter home"}));

    // Popping the last scene ends the stage.
    log.clear();
    director().popScene();
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"exit home", "cleanup home", "delete home"}));
    EXPECT_TRUE(director().hasEnded());
    EXPECT_FALSE(director().isAnimating());
}

TEST_F(DirectorTest, EndingWorksWhileTheFrameLoopIsStopped) {
    director().runWithScene(TracingScene::create("home", &log));
    frames(1);
    director().stopAnimation();  // in the background
    director().end();
    // The end is carried out inside a frame, so one is run by hand with no time passing. The log
    // was not cleared, hence the leading "enter home".
    director().frame(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"enter home", "exit home", "cleanup home", "delete home"}));
    EXPECT_TRUE(director().hasEnded());
}

TEST_F(DirectorTest, FrameRunsTheMainThreadQueueFirstEvenWhenStopped) {
    std::vector<std::string> order;
    Scene* scene = Scene::create();
    runScene(scene);
    scene->schedule([&](float) { order.push_back("tick"); }, 0.0f, "tick");
    std::thread worker([&] { director().performInMainThread([&] { order.push_back("task"); }); });
    // Joining makes sure the task is queued before the frame starts; otherwise the order checked
    // below would depend on thread timing.
    worker.join();
    frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"task", "tick"}));

    // A task queued by a task waits for the next frame.
    order.clear();
    director().performInMainThread([&] {
        order.push_back("outer");
        director().performInMainThread([&] { order.push_back("inner"); });
    });
    frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "tick"}));

    order.clear();
    director().stopAnimation();
    director().performInMainThread([&] { order.push_back("while stopped"); });
    // "inner" is left over from the frame before. Both tasks run once in the three frames, and no
    // tick appears because scheduled callbacks rest while stopped.
    frames(3);
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "while stopped"}));
    director().startAnimation();
    frames(1);
    EXPECT_EQ(order.back(), "tick");
}

TEST_F(DirectorTest, FramesDrawTheRunningSceneAndDrainThePool) {
    runScene(Scene::create());
    const int before = renderer().frames();
    Node* loose = Node::create();
    // This second reference keeps the node alive once the pool lets go, so its count can still be
    // read.
    loose->retain();
    frames(2);
    EXPECT_EQ(renderer().frames(), before + 2);
    EXPECT_EQ(loose->getReferenceCount(), 1u);  // the pool's reference went at the end of the first frame
    loose->release();
    // Two frames from this test plus the one that had already run when the scene was put on.
    EXPECT_EQ(director().getTotalFrames(), 3u);
}

TEST_F(DirectorTest, ShowAllKeepsTheWholeDesignAreaVisible) {
    // The scale is the smaller of width / 720 and height / 1280, and the rest is split evenly into
    // bars. For 1080x1280 that is min(1.5, 1) = 1, leaving (1080 - 720) / 2 = 180 on each side;
    // for 360x1280 it is 0.5, leaving (1280 - 640) / 2 = 320 above and below.
    struct Case {
        Size frame;
        Rect viewport;
        float scale;
    };
    const Case cases[] = {
        {{720, 1280}, {0, 0, 720, 1280}, 1.0f},
        {{1440, 2560}, {0, 0, 1440, 2560}, 2.0f},
        {{1080, 1280}, {180, 0, 720, 1280}, 1.0f},  // wider: bars left and right
        {{360, 1280}, {0, 320, 360, 640}, 0.5f},    // narrower: bars above and below
    };
    View& view = director().getView();
    for (const Case& c : cases) {
        view.setFrameSize(c.frame.width, c.frame.height);
        view.setDesignResolutionSize(720, 1280, ResolutionPolicy::ShowAll);
        EXPECT_EQ(view.getViewport(), c.viewport) << c.frame.width << "x" << c.frame.height;
        EXPECT_FLOAT_EQ(view.getScaleX(), c.scale);
        EXPECT_EQ(director().getWinSize(), Size(720, 1280));
        EXPECT_EQ(director().getVisibleSize(), Size(720, 1280));
        EXPECT_EQ(director().getVisibleOrigin(), Vec2(0, 0));
        // The viewport's top-left pixel is the design area's top-left corner; y flips.
        const Vec2 topLeft = view.convertToDesign(c.viewport.origin);
        EXPECT_NEAR(topLeft.x, 0, 1e-3);
        EXPECT_NEAR(topLeft.y, 1280, 1e-3);
        // In the 1080x1280 case x = 123 lies inside the left bar and maps to -57, so the round
        // trip also shows that points outside the design area are not clamped.
        const Vec2 back = view.convertToScreen(view.convertToDesign({123, 456}));
        EXPECT_NEAR(back.x, 123, 1e-3);
        EXPECT_NEAR(back.y, 456, 1e-3);
    }
    // A design extended along the screen's longer axis fills a frame of the same aspect ratio.
    view.setFrameSize(1080, 1920);
    view.setDesignResolutionSize(720, 1280, ResolutionPolicy::ShowAll);
    // Both ratios are 1.5, so no bars remain.
    EXPECT_EQ(view.getViewport(), Rect(0, 0, 1080, 1920));
}

TEST_F(DirectorTest, ScreenTouchesArriveInDesignCoordinates) {
    View& view = director().getView();
    view.setFrameSize(1080, 1280);  // 180-pixel bars on either side
    view.setDesignResolutionSize(720, 1280, ResolutionPolicy::ShowAll);
    Scene* scene = Scene::create();
    runScene(scene);
    Vec2 seen;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch* touch, Event*) {
        seen = touch->getLocation();
        return false;
    };
    director().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, scene);
    const int id = 0;
    // At scale 1, x is 190 - 180 = 10 and the flipped y is 1280 - 1270 = 10.
    const Vec2 screen{190, 1270};
    view.handleTouchesBegan(std::span(&id, 1), std::span(&screen, 1));
    EXPECT_EQ(seen, Vec2(10, 10));
}

TEST_F(DirectorTest, TheApplicationIsTheOneMadeLast) {
    struct App : Application {
        bool applicationDidFinishLaunching() override { return true; }
        void applicationDidEnterBackground() override {}
        void applicationWillEnterForeground() override {}
    };
    EXPECT_EQ(Application::getInstance(), nullptr);
    {
        // The inner scope ends the application's life before the last check: its destructor has to
        // clear the instance.
        App app;
        EXPECT_EQ(Application::getInstance(), &app);
        EXPECT_EQ(app.getSurfaceAttributes().stencilBits, 8);
    }
    EXPECT_EQ(Application::getInstance(), nullptr);
}
