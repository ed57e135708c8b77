#pragma once
// The scene-graph node: a transform (position, anchor point, content size, scale, rotation), colour and
// opacity, an ordered list of retained children, the running state (on stage or not) and the node's
// actions and scheduled callbacks. Coordinates are design points, origin bottom-left, y up; rotation is in
// degrees, clockwise.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/RefPtr.h"

namespace engine {

class Action;
class Renderer;
class Scene;
class Touch;

class Node : public Ref {
  public:
    /// Tag of a node nobody tagged.
    static constexpr int kInvalidTag = -1;

    /// An empty node (autoreleased), or null.
    static Node* create();
    /// Called by create(); subclasses extend it and report failure as false.
    virtual bool init();
    ~Node() override;
    /// Nodes alive in the process now (made and not yet destroyed), on stage or not.
    static size_t getLiveCount();

    // Hierarchy
    /// Adds `child` (retained) with its current local z-order. A child that has a parent is not added.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    /// Detaches `child` (released); with `cleanup` its subtree's actions, schedules and listeners stop.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    /// Detaches this node from its parent, with cleanup. Safe inside the node's own callbacks: the node
    /// stays alive until the callback returns.
    void removeFromParent();
    void removeFromParentAndCleanup(bool cleanup);
    /// First child with this tag or name, or null.
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    /// Children in drawing order (local z-order, ties in order of addition).
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    /// The scene this node is in, or null.
    Scene* getScene() const;
    /// Moves `child` to another local z-order (it goes behind its new equals, as if added last).
    virtual void reorderChild(Node* child, int localZOrder);

    // Properties
    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder_; }
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return position_; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    /// Anchor point as a fraction of the content size: (0,0) bottom-left, (0.5,0.5) centre.
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return anchorPoint_; }
    /// The anchor point in the node's own points.
    Vec2 getAnchorPointInPoints() const;
    /// When set, the position places the bottom-left corner; the anchor still pivots scale and rotation.
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchorForPosition_; }
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return contentSize_; }
    virtual void setScale(float scale);
    void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    /// The x scale (scale x and y are the same unless set apart).
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    /// Rotation in degrees, clockwise.
    virtual void setRotation(float degrees);
    float getRotation() const { return rotation_; }
    virtual void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }
    /// An object kept (retained) for the caller's use.
    void setUserObject(Ref* object) { userObject_ = object; }
    Ref* getUserObject() const { return userObject_.get(); }
    void setUserData(void* data) { userData_ = data; }
    void* getUserData() const { return userData_; }

    // Colour and opacity. The displayed values multiply in the parent's displayed values when the parent
    // cascades them.
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return opacity_; }
    uint8_t getDisplayedOpacity() const;
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return color_; }
    Color3B getDisplayedColor() const;
    void setCascadeOpacityEnabled(bool enabled) { cascadeOpacity_ = enabled; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setCascadeColorEnabled(bool enabled) { cascadeColor_ = enabled; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }

    // Stage
    /// True between onEnter and onExit.
    bool isRunning() const { return running_; }
    /// The node goes on stage: marks it running, resumes its actions and schedules, then enters the
    /// children. Overrides call the base first.
    virtual void onEnter();
    /// Called after the whole tree has entered (parent first).
    virtual void onEnterTransitionDidFinish();
    /// The node leaves the stage: the children leave first, then it pauses its actions and schedules.
    /// Overrides call the base last.
    virtual void onExit();
    /// Stops this subtree's actions, schedules and event listeners (removal with cleanup calls it).
    virtual void cleanup();

    // Transforms and hit tests
    /// Maps node points to parent points.
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const;
    /// Maps node points to world (design) points through all ancestors.
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    /// Like convertToNodeSpace, relative to the anchor point.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    /// The touch location in this node's points.
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    /// The content rectangle in parent points (the axis-aligned box around it when rotated).
    Rect getBoundingBox() const;

    // Drawing
    /// Draws the subtree: children with negative z first, then this node, then the rest. Invisible nodes
    /// draw nothing.
    virtual void visit(Renderer& renderer, const AffineTransform& parentTransform);
    /// Draws this node alone; `world` maps its points to design points.
    virtual void draw(Renderer& renderer, const AffineTransform& world);

    // Actions
    /// Starts `action` on this node (retained by the action manager); paused until the node runs.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    /// A running action with this tag, or null.
    Action* getActionByTag(int tag) const;
    /// Actions started and not yet finished or stopped.
    size_t getNumberOfRunningActions() const;

    // Scheduling. Callbacks keep the node alive while they run; they wait while the node is not running.
    /// Calls update(dt) every frame.
    void scheduleUpdate();
    /// Lower priorities update first; every priority updates before plain interval callbacks.
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    /// Per-frame hook for scheduleUpdate.
    virtual void update(float dt);
    /// Calls `callback(elapsed)` every `interval` seconds (0: every frame). Scheduling the same key again
    /// replaces the entry.
    void schedule(std::function<void(float)> callback, float interval, const std::string& key);
    /// `repeat` runs after the first (so repeat + 1 in all), the first after `delay`.
    void schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                  const std::string& key);
    /// Calls `callback` once after `delay` seconds.
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    /// Cancels every callback of this node, update included.
    void unscheduleAllCallbacks();
    /// Pauses (and resumes) this node's actions, schedules and listeners.
    void pause();
    void resume();

  protected:
    Node();
    /// Sorts the children when an addition or z change made them unsorted.
    void sortAllChildren() const;
    /// Draws the children with negative z, then the node, then the rest.
    void visitChildren(Renderer& renderer, const AffineTransform& world);
    void setParent(Node* parent) { parent_ = parent; }

  private:
    void insertChild(Node* child, int localZOrder);
    void detachChild(Node* child, bool cleanup);
    void stopSchedulesAndActions();

    mutable std::vector<Node*> children_;
    mutable bool childrenSorted_ = true;
    Node* parent_ = nullptr;
    int localZOrder_ = 0;
    uint64_t orderOfArrival_ = 0;
    Vec2 position_;
    Vec2 anchorPoint_;
    Size contentSize_;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    float rotation_ = 0.0f;
    bool visible_ = true;
    bool ignoreAnchorForPosition_ = false;
    bool running_ = false;
    bool cascadeOpacity_ = false;
    bool cascadeColor_ = false;
    uint8_t opacity_ = 255;
    Color3B color_;
    int tag_ = kInvalidTag;
    std::string name_;
    RefPtr<Ref> userObject_;
    void* userData_ = nullptr;
};

}  // namespace engine
