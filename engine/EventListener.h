#pragma once
// Base of the event listeners. A listener is registered once, either bound to a node (scene-graph
// priority: front-most node first) or with a fixed priority. It receives events only while enabled, not
// paused and, when bound to a node, while that node is running.

#include "engine/Ref.h"

namespace engine {

class Node;

class EventListener : public Ref {
  public:
    enum class Type { TouchOneByOne, Keyboard, Mouse };
    Type getType() const { return type_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    /// True while registered with the event dispatcher.
    bool isRegistered() const { return registered_; }
    /// The node it is bound to (scene-graph priority), or null.
    Node* getAssociatedNode() const { return node_; }
    int getFixedPriority() const { return fixedPriority_; }
    bool isPaused() const { return paused_; }
    /// False when the callbacks it needs are missing.
    virtual bool checkAvailable() const = 0;
    /// A copy with the same callbacks, not registered (autoreleased).
    virtual EventListener* clone() const = 0;

  protected:
    explicit EventListener(Type type) : type_(type) {}

  private:
    friend class EventDispatcher;
    Type type_;
    bool enabled_ = true;
    bool registered_ = false;
    bool paused_ = false;
    Node* node_ = nullptr;
    int fixedPriority_ = 0;
    unsigned long long order_ = 0;  // order of registration
};

}  // namespace engine
