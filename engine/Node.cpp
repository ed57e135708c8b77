/*
 * Keeps a tree of retained children and drives it on and off stage, through drawing and through
 * coordinate conversion. A parent owns one reference to each child, while the child's pointer back
 * is plain and is cleared on detaching. Entering and leaving the stage walk the tree and resume or
 * pause what the node has in the Director's scheduler, action manager and event dispatcher, which
 * know the node by its address. Children are sorted only when someone needs their order, and
 * transforms are computed afresh on each request.
 */
#include "engine/Node.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "engine/Action.h"
#include "engine/ActionManager.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/NotificationCenter.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/Touch.h"

namespace engine {

namespace {

// Ties of z-order draw in order of arrival; one counter for the whole process keeps that order total.
uint64_t nextArrival() {
    static uint64_t counter = 0;
    return ++counter;
}

}  // namespace

Node* Node::create() {
    Node* node = new (std::nothrow) Node;
    // If the allocation failed, node is null and init() is not called.
    return autoreleaseIfInitialised(node, node && node->init());
}

namespace {
std::atomic<size_t> liveNodes{0};  // nodes are made on the main thread, but counted safely from anywhere
}  // namespace

Node::Node() {
    liveNodes.fetch_add(1, std::memory_order_relaxed);
}

size_t Node::getLiveCount() {
    return liveNodes.load(std::memory_order_relaxed);
}

bool Node::init() {
    return true;
}

Node::~Node() {
    liveNodes.fetch_sub(1, std::memory_order_relaxed);
    // Whatever still refers to this node by pointer forgets it; a node with actions cannot get here because
    // the action manager retains it.
    Director& director = Director::instance();
    director.getScheduler().unscheduleAllForTarget(this);
    director.getEventDispatcher().removeEventListenersForTarget(this);
    director.getNotificationCenter().removeAllObservers(this);
    director.getActionManager().resumeTarget(this);  // forgets a paused state
    // A child that someone else retains outlives this node, so its parent pointer must be cleared
    // before the release. No onExit() or cleanup() is sent to the children here.
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
    children_.clear();
}

// Goes through the virtual two-argument overload, so an override of that one sees this call too.
// The tag and name overloads go straight to insertChild() and do not.
void Node::addChild(Node* child) {
    if (child)
        addChild(child, child->localZOrder_);
}

void Node::addChild(Node* child, int localZOrder) {
    if (!child || child->parent_ || child == this)
        return;
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child || child->parent_ || child == this)
        return;
    // Set before the insertion, because insertChild() may run the child's onEnter(), which can
    // then already read its tag.
    child->tag_ = tag;
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child || child->parent_ || child == this)
        return;
    child->name_ = name;
    insertChild(child, localZOrder);
}

// Expects a non-null child without a parent, which the addChild() overloads check. All links and
// ordering fields are in place before any callback runs, so onEnter() sees a fully attached child.
void Node::insertChild(Node* child, int localZOrder) {
    child->retain();
    child->localZOrder_ = localZOrder;
    child->orderOfArrival_ = nextArrival();
    child->parent_ = this;
    children_.push_back(child);
    childrenSorted_ = false;
    // Under a running parent the child enters at once; otherwise it waits for this node's own
    // onEnter() to reach it.
    if (running_ && !child->running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->parent_ != this)
        return;
    detachChild(child, cleanup);
}

void Node::detachChild(Node* child, bool cleanup) {
    // The child leaves while still attached, so its exit code may look at its parent; the callbacks keep it
    // alive even if we held the only reference.
    RefPtr<Node> keep(child);
    if (child->running_)
        child->onExit();
    if (cleanup)
        child->cleanup();
    // Searched only now because the callbacks above may have added, removed or sorted children,
    // which would make an earlier iterator invalid.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end())
        return;  // the callbacks detached it already
    children_.erase(it);
    child->parent_ = nullptr;
    // Gives back the reference taken in insertChild(); the local one still holds the child until
    // this function returns.
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag))
        removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name))
        removeChild(child, cleanup);
}

void Node::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // Reads the list anew on every round, so an exit callback may remove siblings without
    // upsetting the loop. Taking the last child also avoids shifting the rest.
    while (!children_.empty())
        detachChild(children_.back(), cleanup);
}

void Node::removeFromParent() {
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_)
        parent_->removeChild(this, cleanup);
}

// Children nobody tagged all carry kInvalidTag, so searching for -1 finds the first of them in
// drawing order.
Node* Node::getChildByTag(int tag) const {
    for (Node* child : getChildren())
        if (child->tag_ == tag)
            return child;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    // Unnamed children have an empty name, so without this test an empty search would match one of
    // them.
    if (name.empty())
        return nullptr;
    for (Node* child : getChildren())
        if (child->name_ == name)
            return child;
    return nullptr;
}

// Returns the live list, not a copy. Adding, removing or reordering children while iterating over
// it can invalidate the iterators, which is why the stage callbacks below walk copies.
const std::vector<Node*>& Node::getChildren() const {
    sortAllChildren();
    return children_;
}

Scene* Node::getScene() const {
    const Node* node = this;
    while (node->parent_)
        node = node->parent_;
    // The topmost ancestor, or the node itself if it has no parent, counts only if it really is a
    // Scene; a detached subtree gives null.
    return dynamic_cast<Scene*>(const_cast<Node*>(node));
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->parent_ != this)
        return;
    child->localZOrder_ = localZOrder;
    // A fresh arrival number puts the child behind its equals even when the z-order stays the
    // same. setLocalZOrder() returns early in that case, so there the child keeps its place.
    child->orderOfArrival_ = nextArrival();
    childrenSorted_ = false;
}

// Const because it changes only the mutable order, not which children there are. Children given as
// (z, arrival) (1, 5), (0, 9), (1, 2) end up as (0, 9), (1, 2), (1, 5).
void Node::sortAllChildren() const {
    if (childrenSorted_)
        return;
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->localZOrder_ != b->localZOrder_)
            return a->localZOrder_ < b->localZOrder_;
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenSorted_ = true;
}

void Node::setLocalZOrder(int z) {
    if (z == localZOrder_)
        return;
    if (parent_)
        parent_->reorderChild(this, z);
    else
        localZOrder_ = z;
}

void Node::setPosition(const Vec2& position) {
    position_ = position;
}
void Node::setAnchorPoint(const Vec2& anchor) {
    anchorPoint_ = anchor;
}
Vec2 Node::getAnchorPointInPoints() const {
    return {anchorPoint_.x * contentSize_.width, anchorPoint_.y * contentSize_.height};
}
void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    ignoreAnchorForPosition_ = ignore;
}
void Node::setContentSize(const Size& size) {
    contentSize_ = size;
}
// Writes both fields directly, so overrides of setScaleX() and setScaleY() are not called; the
// two-argument overload does call them.
void Node::setScale(float scale) {
    scaleX_ = scale;
    scaleY_ = scale;
}
void Node::setScale(float scaleX, float scaleY) {
    setScaleX(scaleX);
    setScaleY(scaleY);
}
void Node::setScaleX(float scaleX) {
    scaleX_ = scaleX;
}
void Node::setScaleY(float scaleY) {
    scaleY_ = scaleY;
}
void Node::setRotation(float degrees) {
    rotation_ = degrees;
}
void Node::setVisible(bool visible) {
    visible_ = visible;
}
void Node::setOpacity(uint8_t opacity) {
    opacity_ = opacity;
}
void Node::setColor(const Color3B& color) {
    color_ = color;
}

// Climbs until it meets a parent that does not cascade; the flag that matters is the parent's, not
// this node's. Opacity 128 under a cascading parent showing 128 gives 128 * 128 / 255 = 64,
// rounded down.
uint8_t Node::getDisplayedOpacity() const {
    if (!parent_ || !parent_->cascadeOpacity_)
        return opacity_;
    return static_cast<uint8_t>(opacity_ * parent_->getDisplayedOpacity() / 255);
}

Color3B Node::getDisplayedColor() const {
    if (!parent_ || !parent_->cascadeColor_)
        return color_;
    const Color3B p = parent_->getDisplayedColor();
    return {static_cast<uint8_t>(color_.r * p.r / 255), static_cast<uint8_t>(color_.g * p.g / 255),
            static_cast<uint8_t>(color_.b * p.b / 255)};
}

void Node::onEnter() {
    // Set before anything else so that a child added by a callback during the walk enters straight
    // away in insertChild(); the loop below then skips it as already running.
    running_ = true;
    resume();
    // Children may be added or removed by the callbacks: walk a retained copy and skip what left.
    std::vector<RefPtr<Node>> children(getChildren().begin(), getChildren().end());
    for (auto& child : children)
        if (child->parent_ == this && !child->running_)
            child->onEnter();
}

void Node::onEnterTransitionDidFinish() {
    std::vector<RefPtr<Node>> children(getChildren().begin(), getChildren().end());
    for (auto& child : children)
        if (child->parent_ == this && child->running_)
            child->onEnterTransitionDidFinish();
}

void Node::onExit() {
    std::vector<RefPtr<Node>> children(getChildren().begin(), getChildren().end());
    for (auto& child : children)
        if (child->parent_ == this && child->running_)
            child->onExit();
    // Comes after the children have left, and running_ drops last, so isRunning() on this node is
    // still true in their exit code.
    pause();
    running_ = false;
}

void Node::cleanup() {
    stopSchedulesAndActions();
    Director::instance().getEventDispatcher().removeEventListenersForTarget(this);
    // The copy holds references, so a child stays alive through the walk even if another child's
    // cleanup() detaches it.
    std::vector<RefPtr<Node>> children(children_.begin(), children_.end());
    for (auto& child : children)
        child->cleanup();
}

void Node::stopSchedulesAndActions() {
    stopAllActions();
    unscheduleAllCallbacks();
}

AffineTransform Node::getNodeToParentTransform() const {
    // Rotation is clockwise with y up: (x, y) turns to (x cos + y sin, -x sin + y cos).
    const float radians = degToRad(rotation_);
    // Unrotated nodes skip the trigonometry and get exact values.
    const float cosR = rotation_ == 0.0f ? 1.0f : std::cos(radians);
    const float sinR = rotation_ == 0.0f ? 0.0f : std::sin(radians);
    AffineTransform t;
    t.a = cosR * scaleX_;
    t.b = -sinR * scaleX_;
    t.c = sinR * scaleY_;
    t.d = cosR * scaleY_;
    const Vec2 anchor = getAnchorPointInPoints();
    Vec2 origin = position_;
    if (ignoreAnchorForPosition_)
        origin += anchor;
    // Chooses the translation so that the anchor lands on origin whatever the scale and rotation.
    // For size 100 x 50, anchor (0.5, 0.5), position (200, 100) and scale 2, the anchor is (50,
    // 25), so tx = 200 - 100 = 100 and ty = 100 - 50 = 50; the anchor then maps to 2 * 50 + 100 =
    // 200 in x.
    t.tx = origin.x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = origin.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

AffineTransform Node::getParentToNodeTransform() const {
    return getNodeToParentTransform().inverted();
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Works outwards from the nearest parent, since each step takes points from one node's space
    // to that of its parent. The cost grows with the depth of the tree.
    for (const Node* p = parent_; p; p = p->parent_)
        t = t.then(p->getNodeToParentTransform());
    return t;
}

// If this node or an ancestor has a scale of 0, the inverse falls back to identity and world
// points come back unchanged.
AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverted();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    // The anchor is added before the transform because it is measured in node points;
    // convertToNodeSpaceAR() subtracts it after its transform for the same reason.
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

// Transforms all four corners, since rotation can make any of them the extreme one. A 100 x 50
// node at (0, 0) with anchor (0, 0), turned by 90 degrees, gives about x 0 to 50 and y -100 to 0.
// Children do not count.
Rect Node::getBoundingBox() const {
    const AffineTransform t = getNodeToParentTransform();
    const Vec2 corners[4] = {t.apply({0, 0}), t.apply({contentSize_.width, 0}),
                             t.apply({0, contentSize_.height}),
                             t.apply({contentSize_.width, contentSize_.height})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

void Node::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!visible_)
        return;
    visitChildren(renderer, getNodeToParentTransform().then(parentTransform));
}

void Node::visitChildren(Renderer& renderer, const AffineTransform& world) {
    sortAllChildren();
    // Shared by both loops: the list is sorted, so the first loop stops at the first child with z
    // of 0 or more and the second goes on from there. With z values -1, 0 and 3, one child is
    // drawn below this node and two above it.
    size_t i = 0;
    for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i)
        children_[i]->visit(renderer, world);
    draw(renderer, world);
    for (; i < children_.size(); ++i)
        children_[i]->visit(renderer, world);
}

void Node::draw(Renderer&, const AffineTransform&) {}

Action* Node::runAction(Action* action) {
    if (!action)
        return nullptr;
    // The last argument starts the action paused while the node is off stage; resume(), called
    // from onEnter(), sets it going.
    Director::instance().getActionManager().addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() {
    Director::instance().getActionManager().removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    Director::instance().getActionManager().removeAction(action);
}

void Node::stopActionByTag(int tag) {
    Director::instance().getActionManager().removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return Director::instance().getActionManager().getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
    return Director::instance().getActionManager().getNumberOfRunningActionsInTarget(this);
}

void Node::scheduleUpdate() {
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority) {
    Director::instance().getScheduler().scheduleUpdate(
        [this](float dt) {
            // update() may remove the node from its parent and drop the last owning reference;
            // this one delays destruction until the call is over. The lambda itself captures a
            // plain pointer, which the destructor's unscheduling keeps from being used later.
            RefPtr<Node> keep(this);
            update(dt);
        },
        this, priority, !running_);
}

void Node::unscheduleUpdate() {
    Director::instance().getScheduler().unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key) {
    schedule(std::move(callback), interval, Scheduler::kRepeatForever, 0.0f, key);
}

void Node::schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    // An empty std::function would throw when called, so it is never scheduled, and an existing
    // entry under the same key stays as it is.
    if (!callback)
        return;
    Director::instance().getScheduler().schedule(
        [this, callback = std::move(callback)](float dt) {
            RefPtr<Node> keep(this);
            callback(dt);
        },
        this, interval, repeat, delay, !running_, key);
}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
    // A repeat count of 0 means no runs after the first, so the interval of 0 has no further run
    // to space out.
    schedule(std::move(callback), 0.0f, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    Director::instance().getScheduler().unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    return Director::instance().getScheduler().isScheduled(key, this);
}

void Node::unscheduleAllCallbacks() {
    Director::instance().getScheduler().unscheduleAllForTarget(this);
}

void Node::pause() {
    Director& director = Director::instance();
    director.getScheduler().pauseTarget(this);
    director.getActionManager().pauseTarget(this);
    director.getEventDispatcher().pauseEventListenersForTarget(this);
}

// Affects this node only, not its children. onEnter() calls it without condition, so a node paused
// by hand runs again when it next enters the stage.
void Node::resume() {
    Director& director = Director::instance();
    director.getScheduler().resumeTarget(this);
    director.getActionManager().resumeTarget(this);
    director.getEventDispatcher().resumeEventListenersForTarget(this);
}

}  // namespace engine
