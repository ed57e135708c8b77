/*
 * Tests of how touches, keys and notifications reach their listeners. Each touch or key test hangs
 * nodes under a running scene, attaches listeners whose callbacks append to a list, feeds in
 * made-up input and compares the whole list, so a missing, extra or misplaced call fails alike.
 * Touches go from the front of the drawing order to the back, and the answer to the began phase
 * decides who hears the later ones. Several tests add or remove listeners from within a callback,
 * and the last does the same with the notification center.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/EventListenerTouchOneByOne.h"
#include "engine/Layer.h"
#include "engine/NotificationCenter.h"
#include "engine/Scene.h"
#include "support/TestHost.h"

using namespace engine;

namespace {

class EventTest : public hqtest::EngineTest {
  protected:
    // The scene has to be running before a test body starts, since listeners tied to nodes off
    // stage hear nothing.
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        runScene(scene);
    }
    EventDispatcher& dispatcher() { return Director::instance().getEventDispatcher(); }

    // A node with a touch listener that records "<name> <phase>" and claims when `claim` says so.
    EventListenerTouchOneByOne* listen(Node* node, const std::string& name, bool claim, bool swallow) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        // The name and the claim are captured by value because the callback outlives this call.
        // Returning false means this listener gets no moved, ended or cancelled for that touch.
        listener->onTouchBegan = [this, name, claim](Touch*, Event*) {
            log.push_back(name + " began");
            return claim;
        };
        listener->onTouchMoved = [this, name](Touch*, Event*) { log.push_back(name + " moved"); };
        listener->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + " ended"); };
        listener->onTouchCancelled = [this, name](Touch*, Event*) { log.push_back(name + " cancelled"); };
        // The listener is not retained here; the returned pointer serves to remove it while it is
        // still registered.
        dispatcher().addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }
    // A higher z is drawn later and so hears touches earlier; between equal z the child added last
    // is in front.
    Node* child(Node* parent, int z) {
        Node* node = Node::create();
        parent->addChild(node, z);
        return node;
    }

    Scene* scene = nullptr;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(EventTest, FrontMostNodeFirstThenBehind) {
    Node* back = child(scene, 0);
    Node* front = child(scene, 5);
    // Its z of -1 counts only among the children of `front`. The whole subtree sits at z 5 in the
    // scene, so this node still comes before both nodes at z 0.
    Node* frontChild = child(front, -1);  // drawn before its parent: behind it
    Node* sameZLater = child(scene, 0);   // drawn after `back`: in front of it
    // Registered in an order other than the expected one, so the result can only come from the
    // drawing order. All claim and none swallow, so each hears both phases.
    listen(back, "back", true, false);
    listen(front, "front", true, false);
    listen(frontChild, "frontChild", true, false);
    listen(sameZLater, "later", true, false);
    tap({1, 1});
    EXPECT_EQ(log,
              (std::vector<std::string>{"front began", "frontChild began", "later began", "back began",
                                        "front ended", "frontChild ended", "later ended", "back ended"}));
}

TEST_F(EventTest, ClaimAndSwallowDecideWhoHearsTheRest) {
    struct Case {
        bool frontClaims, frontSwallows;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, true, {"front began", "front moved", "front ended"}},
        {true,
         false,
         {"front began", "back began", "front moved", "back moved", "front ended", "back ended"}},
        {false,
         true,
         {"front began", "back began", "back moved", "back ended"}},  // swallows only what it claims
    };
    for (const Case& c : cases) {
        Node* back = child(scene, 0);
        Node* front = child(scene, 1);
        // `back` claims in every case, so whether it hears anything depends on `front` alone.
        listen(back, "back", true, false);
        listen(front, "front", c.frontClaims, c.frontSwallows);
        log.clear();
        touchBegan(0, {5, 5});
        touchMoved(0, {6, 6});
        touchEnded(0, {6, 6});
        EXPECT_EQ(log, c.expected) << c.frontClaims << c.frontSwallows;
        // Removal also drops the listeners, so the next case starts with just its own pair.
        back->removeFromParent();
        front->removeFromParent();
    }
}

TEST_F(EventTest, FixedPrioritiesSurroundTheSceneGraph) {
    Node* node = child(scene, 0);
    listen(node, "graph", true, false);
    // Lower priorities run first: negative ones ahead of the scene graph, positive ones after it.
    // They are added as 2, -1, -5, so registration order would give another result.
    for (auto [name, priority] :
         std::vector<std::pair<std::string, int>>{{"p2", 2}, {"m1", -1}, {"m5", -5}}) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [this, name](Touch*, Event*) {
            log.push_back(name);
            // Not claiming lets the touch pass on, and "graph" claims without swallowing, so "p2"
            // at the end is still asked.
            return false;
        };
        dispatcher().addEventListenerWithFixedPriority(listener, priority);
    }
    touchBegan(0, {0, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"m5", "m1", "graph began", "p2"}));
}

TEST_F(EventTest, FingersAreTrackedApartWithTheirOwnLocations) {
    Node* node = child(scene, 0);
    auto* listener = EventListenerTouchOneByOne::create();
    std::vector<std::string> seen;
    listener->onTouchBegan = [&](Touch* t, Event*) {
        seen.push_back("began " + std::to_string(t->getId()));
        return true;
    };
    listener->onTouchMoved = [&](Touch* t, Event*) {
        // The delta is taken from the same finger's last position: 130 - 100 = 30 for finger 2,
        // then 15 - 10 = 5 for finger 1, although the other finger moved in between. The casts to
        // int keep decimals out of the text.
        seen.push_back("moved " + std::to_string(t->getId()) + " by " + std::to_string(int(t->getDelta().x)) +
                       " from " + std::to_string(int(t->getStartLocation().x)));
    };
    listener->onTouchEnded = [&](Touch* t, Event*) { seen.push_back("ended " + std::to_string(t->getId())); };
    listener->onTouchCancelled = [&](Touch* t, Event*) {
        seen.push_back("cancelled " + std::to_string(t->getId()));
    };
    dispatcher().addEventListenerWithSceneGraphPriority(listener, node);
    touchBegan(1, {10, 0});
    touchBegan(2, {100, 0});
    touchMoved(2, {130, 0});
    touchMoved(1, {15, 0});
    touchEnded(1, {15, 0});
    touchCancelled(2, {130, 0});
    touchMoved(1, {20, 0});  // a finger that is up: nothing
    EXPECT_EQ(seen, (std::vector<std::string>{"began 1", "began 2", "moved 2 by 30 from 100",
                                              "moved 1 by 5 from 10", "ended 1", "cancelled 2"}));
    // Ending and cancelling both drop the touch from the active ones.
    EXPECT_EQ(dispatcher().getActiveTouchCount(), 0u);
}

TEST_F(EventTest, NodesOffStageHearNothingButInvisibleOnesDo) {
    Node* node = child(scene, 0);
    listen(node, "n", true, false);
    node->setVisible(false);
    tap({0, 0});
    // One began and one ended: hiding a node does not stop its touches.
    EXPECT_EQ(log.size(), 2u);
    log.clear();
    // The parent's reference goes with the removal, so this one keeps the node alive until the
    // scene holds it again.
    node->retain();
    node->removeFromParentAndCleanup(false);  // off stage, listener kept
    tap({0, 0});
    EXPECT_TRUE(log.empty());
    scene->addChild(node);
    node->release();
    tap({0, 0});
    EXPECT_EQ(log.size(), 2u);
    // Removal with cleanup drops the listener.
    node->removeFromParent();
    EXPECT_EQ(dispatcher().getListenerCount(), 0u);
}

TEST_F(EventTest, ListenersMayChangeDuringDispatch) {
    Node* a = child(scene, 2);
    Node* b = child(scene, 1);
    Node* c = child(scene, 0);
    listen(c, "c", true, false);
    auto* listenerB = listen(b, "b", true, false);
    auto* listenerA = EventListenerTouchOneByOne::create();
    // Runs in the first tap only, as `a` leaves the scene when that tap ends. So `listenerB` is
    // removed once and one "new" node is added.
    listenerA->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("a began");
        dispatcher().removeEventListener(listenerB);  // a later listener goes: it hears nothing more
        listen(child(scene, 3), "new", true, false);  // an added one starts with the next touch
        return true;
    };
    listenerA->onTouchEnded = [&](Touch*, Event*) {
        log.push_back("a ended");
        // `c` still has its ended phase to come in this same dispatch and must get it.
        a->removeFromParent();  // the node of the running listener leaves
    };
    dispatcher().addEventListenerWithSceneGraphPriority(listenerA, a);
    tap({0, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"a began", "c began", "a ended", "c ended"}));
    log.clear();
    tap({0, 0});
    // "new" at z 3 is now in front. It heard nothing of the first tap's end either, since it had
    // not claimed that touch.
    EXPECT_EQ(log, (std::vector<std::string>{"new began", "c began", "new ended", "c ended"}));
}

TEST_F(EventTest, RemovingTheNodeInsideItsOwnTouchIsSafe) {
    Node* node = child(scene, 0);
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [&](Touch*, Event*) { return true; };
    listener->onTouchEnded = [&, node](Touch*, Event*) {
        node->removeFromParent();
        log.push_back(node->isRunning() ? "running" : "gone");  // still alive until the callback returns
    };
    dispatcher().addEventListenerWithSceneGraphPriority(listener, node);
    tap({0, 0});
    // A full frame after the removal would bring out anything still pointing at the node.
    frames(1);
    EXPECT_EQ(log, std::vector<std::string>{"gone"});
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(EventTest, KeysReachRunningListenersInOrder) {
    Layer* layer = Layer::create();
    scene->addChild(layer);
    std::vector<std::string> keys;
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyPressed = [&](KeyCode key, Event*) {
        keys.push_back(key == KeyCode::Back ? "back" : "other");
    };
    listener->onKeyReleased = [&](KeyCode key, Event*) {
        keys.push_back(key == KeyCode::Menu ? "menu up" : "up");
    };
    dispatcher().addEventListenerWithSceneGraphPriority(listener, layer);
    auto* stopper = EventListenerKeyboard::create();
    stopper->onKeyPressed = [&](KeyCode, Event* event) {
        keys.push_back("first");
        // This stops the press only. The release is an event of its own, so the layer's listener
        // still records "up".
        event->stopPropagation();
    };
    // Priority -1 puts this listener ahead of the one on the layer, which it has to be to hold the
    // press back.
    dispatcher().addEventListenerWithFixedPriority(stopper, -1);
    pressKey(KeyCode::Back);
    EXPECT_EQ(keys, (std::vector<std::string>{"first", "up"}));
    dispatcher().removeEventListener(stopper);
    keys.clear();
    pressKey(KeyCode::Menu);
    EXPECT_EQ(keys, (std::vector<std::string>{"other", "menu up"}));
}

TEST_F(EventTest, NotificationsReachObserversAndTolerateChangesDuringAPost) {
    NotificationCenter& center = Director::instance().getNotificationCenter();
    int a = 0, b = 0, c = 0;
    // Only the addresses matter: they tell the observers apart, and the values are never read.
    int targetA = 0, targetB = 0, targetC = 0;
    center.addObserver(
        &targetA,
        [&](Ref*) {
            ++a;
            center.removeObserver(&targetB, "pause");  // a later observer: not called in this post
            center.addObserver(
                &targetC, [&](Ref*) { ++c; }, "pause");
        },
        "pause");
    center.addObserver(
        &targetB, [&](Ref*) { ++b; }, "pause");
    EXPECT_FALSE(center.addObserver(
        &targetA, [](Ref*) {}, "pause"));  // once per target and name
    // The observer of `targetA` runs, takes out that of `targetB` before its turn and adds one for
    // `targetC`, which waits for the next post: 1, 0, 0.
    center.postNotification("pause");
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{1, 0, 0}));
    center.postNotification("pause");
    center.postNotification("resume");
    // In the second post the callback runs again, but its removal finds nothing and its addition
    // is refused as a duplicate, so c rises by just one. "resume" has no observer and changes no
    // count.
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{2, 0, 1}));
    // The count of 1 shows that the refused second registration was not stored.
    EXPECT_EQ(center.removeAllObservers(&targetA), 1);
    // A post is recorded even when nobody observes it, as with "resume".
    EXPECT_EQ(notificationNames(), (std::vector<std::string>{"pause", "pause", "resume"}));

    // An observer bound to an object hears posts of that object or of none.
    Node* sender = Node::create();
    Node* other = Node::create();
    int bound = 0;
    center.addObserver(
        &targetB, [&](Ref*) { ++bound; }, "listen", sender);
    center.postNotification("listen", sender);
    center.postNotification("listen", other);
    center.postNotification("listen");
    // The post from `sender` and the one without an object count; the one from `other` is filtered
    // out.
    EXPECT_EQ(bound, 2);
}
