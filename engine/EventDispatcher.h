#pragma once
// Delivers touches and keys to listeners. Order: fixed-priority listeners with a negative priority (lowest
// first), then node-bound listeners with the front-most node first (the reverse of drawing order: higher
// z-order, and among equals the later drawn), then fixed priorities above zero. A node that is not
// running gets nothing (also for a touch it claimed before it left the stage); visibility does not matter.
// Listeners may be added or removed from inside a callback: removed ones get nothing more, added ones start
// with the next event. Every callback keeps its node alive while it runs.

#include <map>
#include <span>
#include <vector>

#include "engine/Event.h"
#include "engine/EventListener.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/Math.h"
#include "engine/RefPtr.h"
#include "engine/Touch.h"

namespace engine {

class Node;
class EventListenerTouchOneByOne;

class EventDispatcher {
  public:
    EventDispatcher() = default;
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    /// Registers `listener` (retained) bound to `node`; an already registered listener is refused.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    /// Registers `listener` (retained) with `priority` (not 0).
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    /// Removes the listeners bound to `node` (and to its subtree when `recursive`).
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void removeAllEventListeners();
    /// Pauses (resumes) the listeners bound to `node`, and its subtree when `recursive`.
    void pauseEventListenersForTarget(Node* node, bool recursive = false);
    void resumeEventListenersForTarget(Node* node, bool recursive = false);
    /// Turns all delivery off and on.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    /// Registered listeners.
    size_t getListenerCount() const { return listeners_.size(); }
    /// Listeners bound to `node`.
    size_t getListenerCountForTarget(const Node* node) const;

    /// Touch input from the host, positions in design coordinates, one entry per finger.
    void touchesBegan(std::span<const int> ids, std::span<const Vec2> locations);
    void touchesMoved(std::span<const int> ids, std::span<const Vec2> locations);
    void touchesEnded(std::span<const int> ids, std::span<const Vec2> locations);
    void touchesCancelled(std::span<const int> ids, std::span<const Vec2> locations);
    /// Fingers down now.
    size_t getActiveTouchCount() const { return touches_.size(); }
    /// Key input from the host.
    void keyPressed(KeyCode key);
    void keyReleased(KeyCode key);
    /// A wheel or touchpad scroll from the host at `location`, standing for a finger drag of `drag`
    /// (design points). True when a listener took it.
    bool mouseScrolled(const Vec2& location, const Vec2& drag);

  private:
    enum class Phase { Began, Moved, Ended, Cancelled };
    struct ActiveTouch {
        RefPtr<Touch> touch;
        std::vector<RefPtr<EventListener>> claimedBy;
    };
    void add(EventListener* listener);
    std::vector<RefPtr<EventListener>> sortedListeners(EventListener::Type type) const;
    void dispatchTouch(Phase phase, int id, const Vec2& location);
    void dispatchKey(KeyCode key, bool pressed);
    bool deliverable(const EventListener* listener) const;

    std::vector<RefPtr<EventListener>> listeners_;
    std::map<int, ActiveTouch> touches_;
    unsigned long long nextOrder_ = 1;
    bool enabled_ = true;
};

}  // namespace engine
