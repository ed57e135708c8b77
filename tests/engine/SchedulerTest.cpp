#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "support/TestHost.h"

using namespace engine;

namespace {

class SchedulerTest : public hqtest::EngineTest {
  protected:
    Scheduler& scheduler() { return Director::instance().getScheduler(); }
    int target = 0;  // an opaque target
    std::vector<std::string> calls;
};

class UpdatingNode : public Node {
  public:
    static UpdatingNode* create(std::vector<std::string>* log, std::string name) {
        auto* node = new UpdatingNode;
        node->log_ = log;
        node->setName(std::move(name));
        node->autorelease();
        return node;
    }
    void update(float) override { log_->push_back(getName()); }
    std::vector<std::string>* log_ = nullptr;
};

}  // namespace

TEST_F(SchedulerTest, IntervalRepeatAndDelayFireOnTheClock) {
    struct Case {
        float interval;
        unsigned repeat;
        float delay;
        std::vector<int> expectedFrames;  // frames (1-based, 60 fps) at which the callback runs
    };
    const Case cases[] = {
        {0.5f, Scheduler::kRepeatForever, 0.0f, {30, 60, 90}},
        {0.5f, 1, 0.0f, {30, 60}},       // repeat 1: two runs in all
        {0.25f, 2, 1.0f, {60, 75, 90}},  // the first after the delay, then every interval
        {0.0f, 0, 1.0f, {60}},           // one-shot
        {0.0f, 2, 0.0f, {1, 2, 3}},      // every frame
    };
    for (const Case& c : cases) {
        std::vector<int> fired;
        int frame = 0;
        scheduler().schedule([&](float) { fired.push_back(frame); }, &target, c.interval, c.repeat, c.delay,
                             false, "k");
        for (frame = 1; frame <= 100; ++frame)
            frames(1);
        EXPECT_EQ(fired, c.expectedFrames) << "interval " << c.interval << " repeat " << c.repeat;
        scheduler().unschedule("k", &target);
    }
}

TEST_F(SchedulerTest, CallbacksReceiveTheTimeSinceTheirLastRun) {
    std::vector<float> elapsed;
    scheduler().schedule([&](float dt) { elapsed.push_back(dt); }, &target, 0.1f, false, "k");
    step(0.5, 20);  // 50 ms frames: a run every other frame
    ASSERT_EQ(elapsed.size(), 5u);
    for (float e : elapsed)
        EXPECT_NEAR(e, 0.1f, 1e-5f);
    // An interval shorter than a frame runs once per frame with the frame's time.
    elapsed.clear();
    scheduler().schedule([&](float dt) { elapsed.push_back(dt); }, &target, 0.01f, false, "k");
    frames(3);
    EXPECT_EQ(elapsed.size(), 3u);
    for (float e : elapsed)
        EXPECT_NEAR(e, 1.0f / 60.0f, 1e-5f);
}

TEST_F(SchedulerTest, SchedulingTheSameKeyAgainReplacesTheEntry) {
    int first = 0, second = 0;
    scheduler().schedule([&](float) { ++first; }, &target, 0.0f, false, "k");
    scheduler().schedule([&](float) { ++second; }, &target, 0.0f, false, "k");
    EXPECT_EQ(scheduler().getTimerCount(), 1u);
    frames(2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
    // Another target or key is another entry.
    int other = 0;
    scheduler().schedule([&](float) {}, &other, 0.0f, false, "k");
    scheduler().schedule([&](float) {}, &target, 0.0f, false, "j");
    EXPECT_EQ(scheduler().getTimerCount(), 3u);
}

TEST_F(SchedulerTest, CallbacksMayChangeTheSchedulerWhileItRuns) {
    scheduler().schedule(
        [&](float) {
            calls.push_back("a");
            scheduler().unschedule("a", &target);  // itself
            scheduler().unschedule("b", &target);  // one later in this frame
            scheduler().schedule([&](float) { calls.push_back("c"); }, &target, 0.0f, false, "c");
            // Replacing a running entry from inside it keeps one entry and takes effect next frame.
        },
        &target, 0.0f, false, "a");
    scheduler().schedule([&](float) { calls.push_back("b"); }, &target, 0.0f, false, "b");
    scheduler().schedule(
        [&](float) {
            calls.push_back("d");
            scheduler().schedule([&](float) { calls.push_back("d2"); }, &target, 0.0f, false, "d");
        },
        &target, 0.0f, false, "d");
    frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "d"}));  // additions wait for the next frame
    calls.clear();
    frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"d2", "c"}));  // "d" kept its slot
    EXPECT_EQ(scheduler().getTimerCount(), 2u);
}

TEST_F(SchedulerTest, ATimerScheduledFromAFrameUpdateStartsCountingNextFrame) {
    // The play field schedules its 1.0 s game-over step from its frame update: it must come 60 frames
    // later at 60 frames a second, not 59.
    int frame = 0;
    int firedAt = -1;
    scheduler().scheduleUpdate(
        [&](float) {
            if (++frame == 1) {
                scheduler().scheduleOnce([&](float) { firedAt = frame; }, &target, 1.0f, "once");
            }
        },
        &target, 0, false);
    frames(59);
    EXPECT_EQ(firedAt, -1);
    frames(2);
    EXPECT_EQ(firedAt, 61);
}

TEST_F(SchedulerTest, UpdatesRunByPriorityBeforeIntervalCallbacks) {
    Scene* scene = Scene::create();
    for (auto [name, priority] :
         std::vector<std::pair<std::string, int>>{{"p5", 5}, {"m1", -1}, {"z0", 0}, {"z0b", 0}}) {
        UpdatingNode* node = UpdatingNode::create(&calls, name);
        scene->addChild(node);
        node->scheduleUpdateWithPriority(priority);
    }
    scheduler().schedule([&](float) { calls.push_back("timer"); }, &target, 0.0f, false, "t");
    runScene(scene);  // the nodes come on stage after this frame's updates
    calls.clear();
    frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"m1", "z0", "z0b", "p5", "timer"}));
}

TEST_F(SchedulerTest, PausedTargetsWaitAndResumeWhereTheyWere) {
    int runs = 0;
    scheduler().schedule([&](float) { ++runs; }, &target, 0.0f, 0, 0.5f, false, "once");
    step(0.25);
    scheduler().pauseTarget(&target);
    step(1.0);
    EXPECT_EQ(runs, 0);
    scheduler().resumeTarget(&target);
    step(0.25);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(scheduler().isScheduled("once", &target));
}

TEST_F(SchedulerTest, NodeSchedulesWaitUntilTheNodeRunsAndKeepItAlive) {
    Scene* scene = Scene::create();
    runScene(scene);
    Node* node = Node::create();
    node->retain();
    int runs = 0;
    node->schedule([&](float) { ++runs; }, 0.0f, "tick");
    frames(2);
    EXPECT_EQ(runs, 0);  // not on stage yet
    scene->addChild(node);
    node->release();
    frames(2);
    EXPECT_EQ(runs, 2);

    // A node removed inside its own callback lives until the callback returns.
    bool sawRunning = false;
    node->scheduleOnce(
        [&, node](float) {
            node->removeFromParent();
            sawRunning = node->isRunning();  // touches the node after its last owner let go
        },
        0.0f, "leave");
    frames(1);
    EXPECT_FALSE(sawRunning);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    frames(2);
    EXPECT_EQ(runs, 3);  // the tick of the removal frame ran before the one-shot, none after
}

TEST_F(SchedulerTest, NodeDestroyedWithoutCleanupLeavesNoEntries) {
    Node* node = Node::create();
    node->schedule([](float) {}, 0.0f, "tick");
    node->scheduleUpdate();
    EXPECT_EQ(scheduler().getTimerCount(), 1u);
    frames(1);  // the pool drops the node
    EXPECT_EQ(scheduler().getTimerCount(), 0u);
}
