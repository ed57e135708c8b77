#pragma once
// Runs every node's actions once per frame (the Director's scheduler drives it). A node with actions is
// retained until they finish, so an action may remove its own node. Actions may be added and removed,
// for any node, while the manager is updating; one added during an update first steps in the next frame.
// A removed action is stopped like a finished one (a blink puts the visibility back, a frame animation
// that restores its original frame does so).

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Action.h"
#include "engine/Node.h"
#include "engine/RefPtr.h"

namespace engine {

class ActionManager {
  public:
    ActionManager() = default;
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    /// Starts `action` on `target` (both retained). A paused target's actions wait until it resumes.
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    /// The first running action of `target` with `tag`, or null.
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    /// Number of targets with actions.
    size_t getTargetCount() const { return order_.size(); }
    /// Pauses `target`'s actions, also those started later, until resumeTarget (which also forgets it).
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;
    /// Steps every running action by `dt` seconds; finished actions are stopped and dropped.
    void update(float dt);

  private:
    struct Element {
        std::vector<RefPtr<Action>> actions;
        bool paused = false;
    };
    Element* find(const Node* target);
    const Element* find(const Node* target) const;
    void removeAt(Element& element, Node* target, size_t index);
    void dropIfEmpty(Node* target);

    std::unordered_map<const Node*, Element> elements_;
    std::vector<RefPtr<Node>> order_;  // targets in order of their first action
    std::unordered_set<const Node*> pausedTargets_;
    std::unordered_set<const Action*> fresh_;  // added during this update: first step next frame
    bool updating_ = false;
};

}  // namespace engine
