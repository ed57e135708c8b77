#pragma once
// A scrolling view: a rectangle (the view size, which is also the node's content size) that shows part of
// a larger container node and clips everything outside it. A finger drags the container (after it has
// moved beyond a small threshold, so taps stay taps); on release the container glides on with friction,
// and when it was pulled past an edge it springs back. The mouse wheel over the view drags it the same
// way (same limits, same resistance past an edge) and lets go a moment after the last turn. The content
// offset is the container's position in the view: (0, 0) puts the container's bottom-left corner at the
// view's bottom-left corner, and offsets between minContainerOffset() and maxContainerOffset() keep the view
// filled.

#include <vector>

#include "engine/Node.h"
#include "engine/RefPtr.h"

namespace engine {

class EventListenerMouse;
class EventListenerTouchOneByOne;
class ScrollView;
class Touch;

/// Told about scrolling; not retained by the view, so clear it before the delegate goes away.
class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    /// The content offset changed (drag, glide, bounce or a call).
    virtual void scrollViewDidScroll(ScrollView* view) {}
    /// Kept for delegates written against zooming views; this view does not zoom.
    virtual void scrollViewDidZoom(ScrollView* view) {}
};

class ScrollView : public Node {
  public:
    enum class Direction { None, Horizontal, Vertical, Both };

    /// A view of `viewSize` over `container` (a new empty node when null), autoreleased; null on failure.
    static ScrollView* create(const Size& viewSize, Node* container = nullptr);
    bool init() override;
    virtual bool initWithViewSize(const Size& viewSize, Node* container = nullptr);
    ~ScrollView() override;

    /// The visible rectangle's size (also the node's content size).
    void setViewSize(const Size& size);
    const Size& getViewSize() const { return getContentSize(); }
    void setContentSize(const Size& size) override { setViewSize(size); }
    /// The scrolled node; replacing it puts the new one at offset (0, 0).
    void setContainer(Node* container);
    Node* getContainer() const { return container_.get(); }
    /// The size of what scrolls (the container's content size).
    void setContainerSize(const Size& size);
    Size getContainerSize() const;

    void setDirection(Direction direction) { direction_ = direction; }
    Direction getDirection() const { return direction_; }

    /// Moves the container to `offset`; when `animated`, over a short ease-out. Offsets outside the limits
    /// are taken as they are (a later touch or relocate brings them back).
    void setContentOffset(const Vec2& offset, bool animated = false);
    /// Moves the container to `offset` over `duration` seconds.
    void setContentOffsetInDuration(const Vec2& offset, float duration);
    Vec2 getContentOffset() const;
    /// The offset limits: the bottom-left and top-right-aligned positions. When the container is smaller
    /// than the view, min exceeds max and the container sits at the view's left and top.
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;
    /// Brings the offset back within the limits along the scrolling axes (animated or at once).
    void relocateContainer(bool animated);

    void setBounceable(bool bounceable) { bounceable_ = bounceable; }
    bool isBounceable() const { return bounceable_; }
    void setClippingToBounds(bool clipping) { clipping_ = clipping; }
    bool isClippingToBounds() const { return clipping_; }
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    /// The distance in points a finger must move before a touch counts as a drag (12 by default).
    void setTouchMoveThreshold(float points) { moveThreshold_ = points; }
    float getTouchMoveThreshold() const { return moveThreshold_; }

    /// True while a finger that went down in the view is on the screen.
    bool isDragging() const { return dragging_; }
    /// True once the current touch has moved beyond the threshold (a drag, not a tap); false again when
    /// that finger lifts.
    bool isTouchMoved() const { return touchMoved_; }
    /// Seconds after the last wheel turn before a container pulled past an edge springs back.
    static constexpr float kWheelSettle = 0.15f;
    /// A wheel scroll at `worldPoint` standing for a drag of `drag`: taken (true) when the point is in
    /// the view, the view is shown and no finger drags it.
    bool scrollByWheel(const Vec2& worldPoint, const Vec2& drag);

    /// True while the container glides or moves by an animated offset.
    bool isScrolling() const { return decelerating_ || animating_; }

    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }
    ScrollViewDelegate* getDelegate() const { return delegate_; }

    /// Whether a world point lies in the visible rectangle (a hidden or clipped-away part does not count).
    bool isWorldPointInView(const Vec2& worldPoint) const;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

  protected:
    ScrollView();
    /// Runs after every change of the content offset; the base tells the delegate.
    virtual void onContentOffsetChanged();
    /// Touch hooks for subclasses; the base handles dragging. `location` is in world points.
    virtual bool onTouchBegan(Touch* touch);
    virtual void onTouchMoved(Touch* touch);
    virtual void onTouchEnded(Touch* touch);
    virtual void onTouchCancelled(Touch* touch);
    /// During onTouchEnded, before the base runs: whether the lifting finger made a tap (it neither moved
    /// beyond the threshold nor stopped a glide).
    bool isTap() const { return dragging_ && !touchMoved_ && !caughtGlide_; }

    /// `offset` brought within the limits along the scrolling axes.
    Vec2 clampOffset(const Vec2& offset) const;

  private:
    Vec2 allowedAxes() const;
    void applyDrag(const Vec2& delta);
    void startGlide();
    void stepGlide(float dt);
    void stepAnimation(float dt);
    void updateScheduling();
    void stopMotion();
    bool isShownOnStage() const;

    RefPtr<Node> container_;
    RefPtr<EventListenerTouchOneByOne> listener_;
    RefPtr<EventListenerMouse> wheelListener_;
    float wheelIdle_ = 0.0f;  // > 0: a wheel drag is in progress; counts down to the settle
    ScrollViewDelegate* delegate_ = nullptr;
    Direction direction_ = Direction::Both;
    bool bounceable_ = true;
    bool clipping_ = true;
    bool touchEnabled_ = true;
    float moveThreshold_ = 12.0f;

    // The tracked finger.
    int touchId_ = -1;
    bool dragging_ = false;
    bool touchMoved_ = false;
    bool caughtGlide_ = false;  // the touch stopped a moving container: not a tap
    Vec2 touchStart_;
    Vec2 lastTouch_;
    Vec2 frameDrag_;  // drag applied since the last frame, for the velocity estimate
    Vec2 velocity_;   // points per second, smoothed over the drag's frames

    bool decelerating_ = false;
    bool animating_ = false;
    Vec2 animationFrom_;
    Vec2 animationTo_;
    float animationTime_ = 0.0f;
    float animationDuration_ = 0.0f;
    bool updateScheduled_ = false;
};

}  // namespace engine
