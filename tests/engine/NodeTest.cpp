/*
 * Exercises the scene-graph node: reference counts, child order and lookup, enter and exit,
 * coordinate conversion, colour cascade, drawing and cleanup. Nodes come from create() owned by
 * the autorelease pool, so a test that drains the pool or runs frames first gives its node another
 * owner through retain(), a RefPtr or a parent. Tests that need a running tree build it under a
 * Scene, hand that to runScene() and advance time with frames(). TracingNode writes its events
 * into a log owned by the test, which then compares their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/AutoreleasePool.h"
#include "engine/Director.h"
#include "engine/LayerColor.h"
#include "engine/Node.h"
#include "engine/RefPtr.h"
#include "engine/Scene.h"
#include "support/TestHost.h"

using namespace engine;

namespace {

class NodeTest : public hqtest::EngineTest {
  protected:
    std::vector<std::string> log;  // outlives the scenes, which the fixture tears down
};

// Records enter and exit calls of a tree into a shared log.
class TracingNode : public Node {
  public:
    static TracingNode* create(std::string name, std::vector<std::string>* log) {
        auto* node = new TracingNode;
        node->setName(std::move(name));
        node->log_ = log;
        // Hands the reference from new to the pool. A caller that gives the node no other owner
        // loses it at the next drain.
        node->autorelease();
        return node;
    }
    // Logged where the call arrives: the base enters the children afterwards and exits them before.
    void onEnter() override {
        log_->push_back("enter " + getName());
        Node::onEnter();
    }
    // The parent is read at the moment of the call. The expected logs hold no "without parent", so
    // removal has to call onExit() while the parent link is still set.
    void onExit() override {
        Node::onExit();
        log_->push_back("exit " + getName() + (getParent() ? "" : " without parent"));
    }
    ~TracingNode() override {
        if (log_)
            log_->push_back("delete " + getName());
    }
    std::vector<std::string>* log_ = nullptr;
};

void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

}  // namespace

TEST_F(NodeTest, CreateIsAutoreleasedAndParentKeepsChild) {
    Node* parent = Node::create();
    // The pool owns the only other reference. Without this one the drain below would delete the
    // parent before the child's parent pointer is compared with it.
    parent->retain();
    Node* child = Node::create();
    EXPECT_EQ(child->getReferenceCount(), 1u);
    EXPECT_TRUE(AutoreleasePool::instance().contains(child));
    parent->addChild(child);
    // One reference belongs to the pool and one to the parent; the drain takes away the first.
    EXPECT_EQ(child->getReferenceCount(), 2u);
    AutoreleasePool::instance().drain();
    EXPECT_EQ(child->getReferenceCount(), 1u);
    EXPECT_EQ(child->getParent(), parent);
    // A child with a parent is not added a second time anywhere.
    Node* other = Node::create();
    other->addChild(child);
    EXPECT_EQ(other->getChildrenCount(), 0u);
    parent->release();
}

TEST_F(NodeTest, RefPtrRetainsAndReleases) {
    // Hides the fixture's log. It is declared outside the block so that it still exists when the
    // last RefPtr deletes the node and the destructor writes to it.
    std::vector<std::string> log;
    {
        RefPtr<Node> a(TracingNode::create("a", &log));
        AutoreleasePool::instance().drain();
        EXPECT_EQ(a->getReferenceCount(), 1u);
        RefPtr<Node> b = a;
        EXPECT_EQ(a->getReferenceCount(), 2u);
        b = nullptr;
        // The count is 1 here, so an assignment that released the old pointer before retaining the
        // new one would delete the object.
        a = a;  // self-assignment keeps the object
        EXPECT_EQ(a->getReferenceCount(), 1u);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, std::vector<std::string>{"delete a"});
}

TEST_F(NodeTest, EqualZOrdersKeepInsertionOrder) {
    Node* parent = Node::create();
    const int zs[] = {0, -1, 2, 0, -1, 2, 0};
    std::vector<Node*> added;
    for (int i = 0; i < 7; ++i) {
        Node* child = Node::create();
        child->setTag(i);
        parent->addChild(child, zs[i]);
        added.push_back(child);
    }
    std::vector<int> tags;
    // No frame has run since the children were added, so the list has to be in z order whenever it
    // is read, not just when it is drawn.
    for (Node* child : parent->getChildren())
        tags.push_back(child->getTag());
    // z -1 holds tags 1 and 4, z 0 holds 0, 3 and 6, and z 2 holds 2 and 5, each group in the
    // order of adding.
    EXPECT_EQ(tags, (std::vector<int>{1, 4, 0, 3, 6, 2, 5}));
    // Reordering to an equal z puts the child behind its new equals.
    added[0]->setLocalZOrder(2);
    tags.clear();
    for (Node* child : parent->getChildren())
        tags.push_back(child->getTag());
    EXPECT_EQ(tags, (std::vector<int>{1, 4, 3, 6, 2, 5, 0}));
}

TEST_F(NodeTest, LookUpsByTagAndName) {
    Node* parent = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    // The type of the third argument picks the overload: a string sets the child's name, an
    // integer its tag.
    parent->addChild(a, 0, "menu");
    parent->addChild(b, 0, 7);
    EXPECT_EQ(parent->getChildByName("menu"), a);
    EXPECT_EQ(parent->getChildByTag(7), b);
    EXPECT_EQ(parent->getChildByName("none"), nullptr);
    EXPECT_EQ(parent->getChildByName(""), nullptr);
    parent->removeChildByName("menu");
    parent->removeChildByTag(7);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST_F(NodeTest, EnterAndExitReachTheWholeSubtreeInOrder) {
    Scene* scene = Scene::create();
    TracingNode* a = TracingNode::create("a", &log);
    TracingNode* b = TracingNode::create("b", &log);
    TracingNode* c = TracingNode::create("c", &log);
    a->addChild(b);
    b->addChild(c);
    scene->addChild(a);
    runScene(scene);
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "enter b", "enter c"}));
    EXPECT_TRUE(c->isRunning());

    log.clear();
    // The pool's references have to be gone before the release below, or the nodes would outlive
    // it and log no deletion.
    AutoreleasePool::instance().drain();
    // Keeps the subtree alive through its removal, so that the exit log holds no deletions and b
    // can still be asked whether it runs.
    a->retain();
    a->removeFromParent();
    EXPECT_EQ(log, (std::vector<std::string>{"exit c", "exit b", "exit a"}));
    EXPECT_FALSE(b->isRunning());
    a->release();  // the scene held the only other reference
    // The destructor of a logs first, then its base lets go of b, which lets go of c in the same
    // way, so the deepest node comes last.
    EXPECT_EQ(log.back(), "delete c");

    // Adding to a running parent enters at once.
    log.clear();
    scene->addChild(TracingNode::create("d", &log));
    EXPECT_EQ(log, std::vector<std::string>{"enter d"});
}

TEST_F(NodeTest, ConversionsAreExactUnderNestedTransforms) {
    Node* outer = Node::create();
    outer->setContentSize({200, 100});
    outer->setAnchorPoint({0.5f, 0.5f});
    outer->setPosition(300, 400);
    outer->setScale(2.0f);
    outer->setRotation(90.0f);  // clockwise
    Node* inner = Node::create();
    inner->setContentSize({10, 20});
    inner->setAnchorPoint({0.0f, 1.0f});
    inner->setPosition(50, 25);
    // With unequal scales, scaling and rotating give different results in a different order, so a
    // mix-up of the two shows in the checks below.
    inner->setScale(0.5f, 3.0f);
    inner->setRotation(-30.0f);
    outer->addChild(inner);

    // The outer centre sits at its position; its +x axis points down the screen after the clockwise turn.
    expectNear(outer->convertToWorldSpace({100, 50}), {300, 400});
    // The point is 10 right of the anchor at (100, 50). Scale 2 makes that 20, and the clockwise
    // quarter turn points it down: 400 - 20 = 380.
    expectNear(outer->convertToWorldSpace({110, 50}), {300, 380});
    expectNear(outer->convertToWorldSpace({100, 60}), {320, 400});

    // Two opposite corners of the inner node and two points outside it: conversions must not clamp
    // to the content size.
    const Vec2 probes[] = {{0, 0}, {10, 20}, {-3.5f, 7.25f}, {100, -40}};
    for (const Vec2& p : probes) {
        const Vec2 world = inner->convertToWorldSpace(p);
        expectNear(inner->convertToNodeSpace(world), p);
        expectNear(inner->convertToNodeSpaceAR(inner->convertToWorldSpaceAR(p)), p);
    }
    // The inner anchor (its top-left corner) is at its position in the outer node.
    expectNear(inner->convertToWorldSpace({0, 20}), outer->convertToWorldSpace({50, 25}));
}

TEST_F(NodeTest, BoundingBoxAndIgnoredAnchor) {
    Node* node = Node::create();
    node->setContentSize({40, 20});
    node->setAnchorPoint({0.5f, 0.5f});
    node->setPosition(100, 100);
    // The anchor is the middle, so the origin is 100 - 20 = 80 and 100 - 10 = 90.
    EXPECT_EQ(node->getBoundingBox(), Rect(80, 90, 40, 20));
    // A quarter turn about the anchor swaps the sides: 20 wide and 40 high, starting at (90, 80).
    node->setRotation(90);
    const Rect box = node->getBoundingBox();
    EXPECT_NEAR(box.origin.x, 90, 1e-3);
    EXPECT_NEAR(box.origin.y, 80, 1e-3);
    EXPECT_NEAR(box.size.width, 20, 1e-3);
    EXPECT_NEAR(box.size.height, 40, 1e-3);

    // Layers are placed by their bottom-left corner and fill the design area.
    Layer* layer = Layer::create();
    layer->setPosition(10, 20);
    EXPECT_EQ(layer->getContentSize(), Size(720, 1280));
    EXPECT_EQ(layer->getBoundingBox(), Rect(10, 20, 720, 1280));
}

TEST_F(NodeTest, OpacityAndColourCascadeOnlyWhenAsked) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    parent->setColor({255, 0, 128});
    child->setOpacity(128);
    // The parent already has opacity 128, but without cascading the child shows just its own.
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(child->getDisplayedColor(), Color3B::white());
    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    // Switching the cascade on updates existing children at once. The factors multiply: 128 * 128
    // / 255 is 64.25, shown as 64, and a white child takes on the parent's colour.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(child->getDisplayedColor(), (Color3B{255, 0, 128}));
}

TEST_F(NodeTest, DrawingFollowsZOrderAndSkipsInvisibleSubtrees) {
    Scene* scene = Scene::create();
    LayerColor* back = LayerColor::create({255, 0, 0, 255});
    LayerColor* front = LayerColor::create({0, 255, 0, 255});
    LayerColor* hidden = LayerColor::create({0, 0, 255, 255});
    hidden->addChild(LayerColor::create({1, 1, 1, 255}));
    hidden->setVisible(false);
    // Added in the opposite order to their z, so drawing in insertion order would put the wrong
    // colour last.
    scene->addChild(front, 1);
    scene->addChild(back, -1);
    scene->addChild(hidden, 2);
    runScene(scene);
    // One call each for back and front. The hidden layer draws nothing, and neither does its
    // child, although that one is itself visible.
    EXPECT_EQ(renderer().drawCalls(), 2);
    EXPECT_EQ(renderer().lastColor(), (Color4B{0, 255, 0, 255}));  // front drawn last
    front->setOpacity(0);
    frames(1);
    // A fully transparent layer issues no draw call, which leaves the back one. The counter covers
    // the latest frame and does not add up over frames.
    EXPECT_EQ(renderer().drawCalls(), 1);
}

TEST_F(NodeTest, RemovalWithCleanupStopsSchedulesAndActionsOfTheSubtree) {
    Scene* scene = Scene::create();
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    runScene(scene);
    int calls = 0;
    child->schedule([&](float) { ++calls; }, 0.0f, "tick");
    frames(2);
    EXPECT_EQ(calls, 2);
    // Keeps parent and child alive after the removal, so that the child can still be asked about
    // its schedule.
    parent->retain();
    parent->removeFromParent();
    EXPECT_FALSE(child->isScheduled("tick"));
    frames(2);
    EXPECT_EQ(calls, 2);
    parent->release();

    // Without cleanup the schedule only pauses, and runs again when the node comes back.
    Node* keeper = Node::create();
    scene->addChild(keeper);
    keeper->schedule([&](float) { ++calls; }, 0.0f, "tick");
    // The frames below drain the pool, so this reference alone keeps the node while it has no
    // parent. It is given back once the scene owns the node again.
    keeper->retain();
    keeper->removeFromParentAndCleanup(false);
    frames(2);
    EXPECT_EQ(calls, 2);
    scene->addChild(keeper);
    keeper->release();
    frames(1);
    EXPECT_EQ(calls, 3);
}
