/*
 * Moves a container node inside a clipped rectangle in response to a finger, the mouse wheel or a
 * call. The container's position is the stored offset, and its limits are recomputed from the
 * current sizes on demand. Finger and wheel input both go through applyDrag(); a release hands the
 * measured velocity to startGlide(), and update() advances the glide until it is slow enough for
 * relocateContainer() to spring any excess back as an animated move. Code that starts a motion
 * must reach updateScheduling(), because the per-frame update runs only while a motion needs it.
 */
#include "engine/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerMouse.h"
#include "engine/EventListenerTouchOneByOne.h"
#include "engine/Renderer.h"
#include "engine/Touch.h"

namespace engine {
namespace {

// Velocity decays as exp(-3t), so a glide covers roughly a third of its starting speed: released
// at 900 points/s it travels about 300 points and ends after about 1.5 s.
constexpr float kFriction = 3.0f;             // 1/s: a glide loses 95% of its speed in a second
// Applied on top of kFriction, so past an edge the speed decays at 23/s in total.
constexpr float kOverscrollFriction = 20.0f;  // 1/s: past an edge the glide stops quickly
constexpr float kStopSpeed = 10.0f;           // points/s: slower glides end
constexpr float kBounceDuration = 0.2f;       // s: spring back into the limits
constexpr float kAnimatedOffsetDuration = 0.15f;
constexpr float kMaxOverscroll = 0.5f;  // of the view size
// Stands in for the frame time when a finger lifts between two updates and the real one is not
// known.
constexpr float kAssumedFrame = 1.0f / 60.0f;
constexpr float kCatchSpeed = 60.0f;  // points/s: a touch that stops a faster glide is no tap

float lengthOf(const Vec2& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The valid interval of one axis: [lo, hi]. When the container is smaller than the view the interval
// collapses so that it sits at the left (x: the max side) and at the top (y: the min side).
void limitsX(float minOffset, float maxOffset, float& lo, float& hi) {
    // Keeps lo <= hi, which std::clamp requires. View 200 and content 500 give min -300, so [-300,
    // 0]; content 100 gives min 100, so [0, 0] and the container stays at the left.
    hi = maxOffset;
    lo = std::min(minOffset, maxOffset);
}

void limitsY(float minOffset, float maxOffset, float& lo, float& hi) {
    // The same small content (view 200, content 100, min 100) gives [100, 100] here: the
    // container's bottom sits at 100 and its top edge meets the view's top at 200.
    lo = minOffset;
    hi = std::max(minOffset, maxOffset);
}

}  // namespace

ScrollView::ScrollView() = default;

ScrollView::~ScrollView() {
    // The listener callbacks capture a raw `this`, so a listener that is still registered must
    // leave the dispatcher before the view is gone. onExit() normally has done this already.
    if (listener_ && listener_->isRegistered()) {
        Director::instance().getEventDispatcher().removeEventListener(listener_.get());
    }
    if (wheelListener_ && wheelListener_->isRegistered()) {
        Director::instance().getEventDispatcher().removeEventListener(wheelListener_.get());
    }
}

ScrollView* ScrollView::create(const Size& viewSize, Node* container) {
    auto* view = new ScrollView();
    return autoreleaseIfInitialised(view, view->initWithViewSize(viewSize, container));
}

bool ScrollView::init() {
    return initWithViewSize(Size(200, 200), nullptr);
}

bool ScrollView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!Node::init()) {
        return false;
    }
    listener_ = EventListenerTouchOneByOne::create();
    if (!listener_) {
        return false;
    }
    listener_->setSwallowTouches(true);
    // The callbacks call the virtual hooks, so a subclass that overrides onTouchBegan() and its
    // siblings is reached without registering anything itself.
    listener_->onTouchBegan = [this](Touch* touch, Event*) { return onTouchBegan(touch); };
    listener_->onTouchMoved = [this](Touch* touch, Event*) { onTouchMoved(touch); };
    listener_->onTouchEnded = [this](Touch* touch, Event*) { onTouchEnded(touch); };
    listener_->onTouchCancelled = [this](Touch* touch, Event*) { onTouchCancelled(touch); };
    wheelListener_ = EventListenerMouse::create();
    if (!wheelListener_) {
        return false;
    }
    wheelListener_->onScroll = [this](const Vec2& location, const Vec2& drag) {
        return scrollByWheel(location, drag);
    };
    if (!container) {
        container = Node::create();
        if (!container) {
            return false;
        }
    }
    setContainer(container);
    setViewSize(viewSize);
    return true;
}

void ScrollView::setViewSize(const Size& size) {
    // Qualified on purpose: this class's setContentSize() forwards to setViewSize(), so an
    // unqualified call would recurse without end. The offset is not touched here; the limits shift
    // with the new size.
    Node::setContentSize(size);
}

void ScrollView::setContainer(Node* container) {
    // Null is ignored, so a container can be replaced but not taken away. Setting the current one
    // again keeps its offset instead of resetting it to (0, 0).
    if (!container || container == container_.get()) {
        return;
    }
    if (container_) {
        removeChild(container_.get());
    }
    container_ = container;
    // With the anchor in force at (0, 0), the container's position is its bottom-left corner. The
    // offset getters and the limit arithmetic rely on that.
    container_->setIgnoreAnchorPointForPosition(false);
    container_->setAnchorPoint(Vec2(0, 0));
    container_->setPosition(Vec2(0, 0));
    addChild(container_.get());
}

void ScrollView::setContainerSize(const Size& size) {
    if (container_) {
        container_->setContentSize(size);
    }
}

Size ScrollView::getContainerSize() const {
    return container_ ? container_->getContentSize() : Size();
}

Vec2 ScrollView::getContentOffset() const {
    return container_ ? container_->getPosition() : Vec2();
}

Vec2 ScrollView::minContainerOffset() const {
    if (!container_) {
        return {};
    }
    const Size& view = getViewSize();
    const Size& content = container_->getContentSize();
    // The offset at which the container's right and top edges meet the view's. The scale counts:
    // view 200 and content 500 at scale 2 give 200 - 1000 = -800.
    return {view.width - content.width * container_->getScaleX(),
            view.height - content.height * container_->getScaleY()};
}

Vec2 ScrollView::maxContainerOffset() const {
    return {0.0f, 0.0f};
}

Vec2 ScrollView::clampOffset(const Vec2& offset) const {
    const Vec2 lo = minContainerOffset();
    const Vec2 hi = maxContainerOffset();
    float loX, hiX, loY, hiY;
    limitsX(lo.x, hi.x, loX, hiX);
    limitsY(lo.y, hi.y, loY, hiY);
    // Only the axes the view scrolls along are limited; the others stay where they were put.
    const Vec2 axes = allowedAxes();
    return {axes.x != 0.0f ? std::clamp(offset.x, loX, hiX) : offset.x,
            axes.y != 0.0f ? std::clamp(offset.y, loY, hiY) : offset.y};
}

Vec2 ScrollView::allowedAxes() const {
    switch (direction_) {
        case Direction::Horizontal:
            return {1, 0};
        case Direction::Vertical:
            return {0, 1};
        case Direction::Both:
            return {1, 1};
        case Direction::None:
            break;
    }
    return {0, 0};
}

void ScrollView::setContentOffset(const Vec2& offset, bool animated) {
    if (animated) {
        setContentOffsetInDuration(offset, kAnimatedOffsetDuration);
        return;
    }
    // Ends a running glide or animation first; otherwise the next update would carry the container
    // away from the offset set here.
    stopMotion();
    if (!container_) {
        return;
    }
    // With bouncing on, an offset outside the limits is kept; with it off, the offset is clamped
    // along the scrolling axes.
    container_->setPosition(bounceable_ ? offset : clampOffset(offset));
    onContentOffsetChanged();
}

void ScrollView::setContentOffsetInDuration(const Vec2& offset, float duration) {
    stopMotion();
    if (!container_) {
        return;
    }
    // Also keeps a zero duration away from stepAnimation(), which divides by it.
    if (duration <= 0.0f) {
        container_->setPosition(offset);
        onContentOffsetChanged();
        return;
    }
    // Nothing moves yet: the start and end are recorded and the first step comes with the next
    // update.
    animating_ = true;
    animationFrom_ = getContentOffset();
    animationTo_ = offset;
    animationTime_ = 0.0f;
    animationDuration_ = duration;
    updateScheduling();
}

void ScrollView::relocateContainer(bool animated) {
    if (!container_) {
        return;
    }
    const Vec2 current = getContentOffset();
    const Vec2 target = clampOffset(current);
    // Clamping returns an in-range value unchanged, so the exact comparison is reliable. Leaving
    // here also means a motion already running is not stopped when there is nothing to correct.
    if (target == current) {
        return;
    }
    if (animated) {
        setContentOffsetInDuration(target, kBounceDuration);
    } else {
        setContentOffset(target);
    }
}

void ScrollView::onContentOffsetChanged() {
    if (delegate_) {
        delegate_->scrollViewDidScroll(this);
    }
}

void ScrollView::setTouchEnabled(bool enabled) {
    touchEnabled_ = enabled;
    // Drops the finger in mid-drag. Its later move and end events then fail the dragging_ test and
    // are ignored, and a container left past an edge springs back.
    if (!enabled && dragging_) {
        dragging_ = false;
        touchMoved_ = false;
        touchId_ = -1;
        relocateContainer(true);
        updateScheduling();
    }
}

bool ScrollView::isShownOnStage() const {
    for (const Node* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return isRunning();
}

bool ScrollView::isWorldPointInView(const Vec2& worldPoint) const {
    // The test is made in the view's own space, so it holds for a moved, scaled or rotated view.
    const Size& view = getViewSize();
    return Rect(0, 0, view.width, view.height).containsPoint(convertToNodeSpace(worldPoint));
}

bool ScrollView::onTouchBegan(Touch* touch) {
    // One finger is tracked at a time: a second one is refused while dragging_ is set.
    if (!touchEnabled_ || dragging_ || !container_ || !isShownOnStage() ||
        !isWorldPointInView(touch->getLocation())) {
        return false;
    }
    // Must be read before stopMotion() clears both values. A glide at 100 points/s makes this
    // touch a catch; one at 30 still allows a tap, and so does an interrupted spring-back, which
    // is an animation and not a glide.
    caughtGlide_ = decelerating_ && lengthOf(velocity_) > kCatchSpeed;
    wheelIdle_ = 0.0f;  // a finger takes over from the wheel
    stopMotion();
    touchId_ = touch->getId();
    dragging_ = true;
    touchMoved_ = false;
    // Points are kept in the view's space, not the container's, so moving the container under the
    // finger does not alter the measured deltas.
    touchStart_ = lastTouch_ = convertToNodeSpace(touch->getLocation());
    frameDrag_ = Vec2();
    velocity_ = Vec2();
    updateScheduling();
    return true;
}

void ScrollView::onTouchMoved(Touch* touch) {
    if (!dragging_ || touch->getId() != touchId_) {
        return;
    }
    const Vec2 point = convertToNodeSpace(touch->getLocation());
    const Vec2 delta = point - lastTouch_;
    // Updated even below the threshold, so the container does not jump when the drag begins. With
    // a threshold of 12, moves of 8 and then 6 points in one direction reach 14, and only the last
    // 6 are applied.
    lastTouch_ = point;
    if (!touchMoved_) {
        if (lengthOf(point - touchStart_) < moveThreshold_) {
            return;
        }
        touchMoved_ = true;
    }
    const Vec2 axes = allowedAxes();
    applyDrag(Vec2(delta.x * axes.x, delta.y * axes.y));
}

void ScrollView::applyDrag(const Vec2& delta) {
    const Vec2 current = getContentOffset();
    Vec2 target = current + delta;
    if (bounceable_) {
        // Past an edge the container follows the finger at half speed, up to half the view size.
        const Vec2 lo = minContainerOffset();
        const Vec2 hi = maxContainerOffset();
        const Size& view = getViewSize();
        auto resist = [](float cur, float d, float low, float high, float room) {
            // Judged by the position before the move, so a step that crosses the edge counts in
            // full and later ones count half, in either direction. With limits [-300, 0] and room
            // 100, a drag of 10 takes -5 to 5 and 20 to 25, while a drag of 20 at 95 stops at 100.
            const bool outside = cur < low || cur > high;
            float next = cur + (outside ? d * 0.5f : d);
            return std::clamp(next, low - room, high + room);
        };
        float loX, hiX, loY, hiY;
        limitsX(lo.x, hi.x, loX, hiX);
        limitsY(lo.y, hi.y, loY, hiY);
        // An axis without movement is skipped so that its offset is not clamped; this keeps a
        // non-scrolling axis where it was put.
        if (delta.x != 0.0f) {
            target.x = resist(current.x, delta.x, loX, hiX, view.width * kMaxOverscroll);
        }
        if (delta.y != 0.0f) {
            target.y = resist(current.y, delta.y, loY, hiY, view.height * kMaxOverscroll);
        }
    } else {
        target = clampOffset(target);
    }
    if (target == current) {
        return;
    }
    // Records the movement after resistance and clamping, so the release speed matches the
    // container and not the finger.
    frameDrag_ += target - current;
    container_->setPosition(target);
    onContentOffsetChanged();
}

void ScrollView::onTouchEnded(Touch* touch) {
    if (!dragging_ || touch->getId() != touchId_) {
        return;
    }
    const bool moved = touchMoved_;
    // Without movement since the last update the velocity stays as it is; blending in an empty
    // sample would halve it. Otherwise velocity 300 and a drag of 4 points give 150 + 4 * 30 =
    // 270.
    if (moved && (frameDrag_.x != 0.0f || frameDrag_.y != 0.0f)) {
        velocity_ = velocity_ * 0.5f + frameDrag_ * (0.5f / kAssumedFrame);  // the not yet sampled frame
    }
    dragging_ = false;
    touchMoved_ = false;
    touchId_ = -1;
    frameDrag_ = Vec2();
    if (moved) {
        startGlide();
    } else {
        // The touch may have interrupted a spring-back, so a tap has to start it again.
        relocateContainer(true);
    }
    updateScheduling();
}

void ScrollView::onTouchCancelled(Touch* touch) {
    if (!dragging_ || touch->getId() != touchId_) {
        return;
    }
    dragging_ = false;
    touchMoved_ = false;
    touchId_ = -1;
    frameDrag_ = Vec2();
    // A cancelled drag does not glide; it only returns to the limits.
    velocity_ = Vec2();
    relocateContainer(true);
    updateScheduling();
}

bool ScrollView::scrollByWheel(const Vec2& worldPoint, const Vec2& drag) {
    if (!touchEnabled_ || dragging_ || !container_ || !isShownOnStage() || !isWorldPointInView(worldPoint)) {
        return false;
    }
    // Like a finger that went down, moved by `drag` and rests: a glide stops, nothing glides after.
    decelerating_ = false;
    animating_ = false;
    velocity_ = Vec2();
    const Vec2 axes = allowedAxes();
    // applyDrag() adds to frameDrag_, which feeds the finger's velocity estimate. Restoring it
    // keeps wheel movement out of that estimate.
    const Vec2 before = frameDrag_;
    applyDrag(Vec2(drag.x * axes.x, drag.y * axes.y));
    frameDrag_ = before;
    // Each turn restarts the countdown, so the spring-back waits until the wheel has rested. The
    // turn counts as taken even when the container is at its limit and did not move.
    wheelIdle_ = kWheelSettle;
    updateScheduling();
    return true;
}

void ScrollView::startGlide() {
    const Vec2 axes = allowedAxes();
    velocity_ = Vec2(velocity_.x * axes.x, velocity_.y * axes.y);
    // Too slow to glide, so any overscroll is corrected right away. Otherwise the glide starts,
    // even from past an edge, and the correction waits until it ends.
    if (lengthOf(velocity_) < kStopSpeed) {
        velocity_ = Vec2();
        relocateContainer(true);
        return;
    }
    decelerating_ = true;
}

void ScrollView::stepGlide(float dt) {
    const Vec2 current = getContentOffset();
    Vec2 target = current + velocity_ * dt;
    const Vec2 lo = minContainerOffset();
    const Vec2 hi = maxContainerOffset();
    const Size& view = getViewSize();
    float loX, hiX, loY, hiY;
    limitsX(lo.x, hi.x, loX, hiX);
    limitsY(lo.y, hi.y, loY, hiY);
    auto axis = [&](float& value, float& speed, float low, float high, float room) {
        if (value >= low && value <= high) {
            // Within the limits the axis keeps its value and speed; only the general friction
            // below applies.
            return;
        }
        // Without bouncing the axis stops dead at the edge, while the other axis may glide on.
        if (!bounceable_) {
            value = std::clamp(value, low, high);
            speed = 0.0f;
            return;
        }
        // At 60 frames per second this factor is about 0.72, and about 0.68 together with the
        // general friction. Reaching the end of the overscroll room stops the axis completely.
        speed *= std::exp(-kOverscrollFriction * dt);
        if (value < low - room || value > high + room) {
            value = std::clamp(value, low - room, high + room);
            speed = 0.0f;
        }
    };
    const Vec2 axes = allowedAxes();
    if (axes.x != 0.0f) {
        axis(target.x, velocity_.x, loX, hiX, view.width * kMaxOverscroll);
    }
    if (axes.y != 0.0f) {
        axis(target.y, velocity_.y, loY, hiY, view.height * kMaxOverscroll);
    }
    // The exponential makes the decay independent of the frame rate: two steps of half the length
    // give the same factor as one full step.
    velocity_ = velocity_ * std::exp(-kFriction * dt);
    if (target != current) {
        container_->setPosition(target);
        onContentOffsetChanged();
    }
    if (lengthOf(velocity_) < kStopSpeed) {
        // The glide is ended before relocating, so that a spring-back started there is what the
        // next update advances.
        decelerating_ = false;
        velocity_ = Vec2();
        relocateContainer(true);
    }
}

void ScrollView::stepAnimation(float dt) {
    animationTime_ += dt;
    const float f = std::min(1.0f, animationTime_ / animationDuration_);
    // Cubic ease-out: halfway through the time (f = 0.5) the container has covered 1 - 0.125 =
    // 87.5% of the way.
    const float eased = 1.0f - (1.0f - f) * (1.0f - f) * (1.0f - f);
    // Cleared before the change is reported, so an animation that a delegate starts from that
    // callback is not cancelled.
    if (f >= 1.0f) {
        animating_ = false;
    }
    // The last step assigns the target itself, so rounding cannot leave the container slightly off
    // a limit.
    container_->setPosition(f >= 1.0f ? animationTo_
                                      : animationFrom_ + (animationTo_ - animationFrom_) * eased);
    onContentOffsetChanged();
}

void ScrollView::update(float dt) {
    if (dragging_ && touchMoved_ && dt > 0.0f) {
        // Averages the old velocity with this frame's speed. A steady 5 points per 1/60 s gives
        // 150, 225, and so on towards 300. A resting finger halves it every frame, so after five
        // frames 300 has become about 9.4, too slow to glide.
        velocity_ = velocity_ * 0.5f + frameDrag_ * (0.5f / dt);
        frameDrag_ = Vec2();
    }
    if (wheelIdle_ > 0.0f) {
        wheelIdle_ -= dt;
        if (wheelIdle_ <= 0.0f) {
            wheelIdle_ = 0.0f;
            // A spring-back started here takes its first step in this same update, since the
            // motion is advanced below.
            relocateContainer(true);
        }
    }
    if (decelerating_ && dt > 0.0f) {
        stepGlide(dt);
    } else if (animating_) {
        stepAnimation(dt);
    }
    updateScheduling();
}

void ScrollView::updateScheduling() {
    // A held finger counts even when it rests, because the velocity must keep decaying.
    // updateScheduled_ remembers the current state so that calls that change nothing neither
    // schedule nor unschedule again.
    const bool needed = dragging_ || decelerating_ || animating_ || wheelIdle_ > 0.0f;
    if (needed && !updateScheduled_) {
        scheduleUpdate();
        updateScheduled_ = true;
    } else if (!needed && updateScheduled_) {
        unscheduleUpdate();
        updateScheduled_ = false;
    }
}

void ScrollView::stopMotion() {
    // Leaves dragging_ and wheelIdle_ alone, so the update stays scheduled while either still
    // needs it.
    decelerating_ = false;
    animating_ = false;
    velocity_ = Vec2();
    updateScheduling();
}

void ScrollView::onEnter() {
    Node::onEnter();
    EventDispatcher& dispatcher = Director::instance().getEventDispatcher();
    // onExit() removes the listeners and they are added again here; the check prevents a double
    // registration.
    if (listener_ && !listener_->isRegistered()) {
        dispatcher.addEventListenerWithSceneGraphPriority(listener_.get(), this);
    }
    if (wheelListener_ && !wheelListener_->isRegistered()) {
        dispatcher.addEventListenerWithSceneGraphPriority(wheelListener_.get(), this);
    }
}

void ScrollView::onExit() {
    if (listener_ && listener_->isRegistered()) {
        Director::instance().getEventDispatcher().removeEventListener(listener_.get());
    }
    if (wheelListener_ && wheelListener_->isRegistered()) {
        Director::instance().getEventDispatcher().removeEventListener(wheelListener_.get());
    }
    // The finger is lost with the listener; motion resumes with the node.
    dragging_ = false;
    // Without this reset a view that left in mid-drag would refuse every new touch on its return,
    // since onTouchBegan() rejects while dragging_ is set.
    touchMoved_ = false;
    touchId_ = -1;
    Node::onExit();
}

void ScrollView::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!isVisible()) {
        return;
    }
    if (!clipping_) {
        Node::visit(renderer, parentTransform);
        return;
    }
    const Size& view = getViewSize();
    // An empty view shows nothing, so the children are not visited either.
    if (view.width <= 0.0f || view.height <= 0.0f) {
        return;
    }
    // Used for the mask only; Node::visit() gets parentTransform, as in the unclipped path.
    // Transforming the four corners makes the clip follow a rotated view instead of its bounding
    // box.
    const AffineTransform world = getNodeToParentTransform().then(parentTransform);
    Vertex quad[4];
    const Vec2 corners[4] = {{0, 0}, {view.width, 0}, {0, view.height}, {view.width, view.height}};
    for (int i = 0; i < 4; ++i) {
        quad[i].position = world.apply(corners[i]);
        quad[i].color = Color4B{255, 255, 255, 255};
    }
    // Two triangles sharing the diagonal from bottom-right (1) to top-left (2) cover the
    // rectangle.
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
    // The order matters: the quad drawn first forms the mask, the content drawn after
    // beginClippedContent() is limited to it, and endClipping() must follow so that later nodes
    // are not clipped.
    renderer.beginStencil(0.0f);
    renderer.drawTriangles(nullptr, quad, 4, kIndices, 6, BlendFunc::alpha());
    renderer.beginClippedContent(false);
    Node::visit(renderer, parentTransform);
    renderer.endClipping();
}

}  // namespace engine
