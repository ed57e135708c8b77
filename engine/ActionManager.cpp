/*
 * Keeps a list of running actions and a pause flag for each node and steps them once per update.
 * elements_ finds a node's entry, while order_ holds the reference that keeps the node alive and
 * sets the stepping order; an entry must be added to and removed from both together. Starting,
 * stepping or stopping an action can call back into the manager, so loops work on copies, entries
 * are looked up again after such calls, and an action leaves its list before it is stopped.
 */
#include "engine/ActionManager.h"

#include <algorithm>

#include "engine/Action.h"
#include "engine/Node.h"

namespace engine {

// Done while the containers still exist, since stopping an action may call back into them.
ActionManager::~ActionManager() {
    removeAllActions();
}

// The pointer survives insertions into the map but not the removal of its own entry, so look it up
// again after anything that may drop the node's last action.
ActionManager::Element* ActionManager::find(const Node* target) {
    auto it = elements_.find(target);
    return it == elements_.end() ? nullptr : &it->second;
}

const ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = elements_.find(target);
    return it == elements_.end() ? nullptr : &it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target)
        return;
    Element* element = find(target);
    if (!element) {
        element = &elements_[target];
        // `paused` counts only when this creates the entry; later actions follow the flag the
        // entry already has.
        element->paused = paused || pausedTargets_.count(target) != 0;
        order_.emplace_back(target);
    }
    // Adding an action that already runs on this target does nothing; it is not restarted.
    for (const auto& running : element->actions)
        if (running.get() == action)
            return;
    // Listed before it starts, so code run by the start already sees it. That code may also remove
    // the entry, so `element` is not used afterwards.
    element->actions.emplace_back(action);
    // Added while updating: its first step is in the next frame, so it lasts exactly its duration from now.
    if (updating_)
        fresh_.insert(action);
    action->startWithTarget(target);
}

// The local reference keeps the action alive once it is off the list. Do not use `element` after
// this call, as its entry may be gone.
void ActionManager::removeAt(Element& element, Node* target, size_t index) {
    RefPtr<Action> action = element.actions[index];
    element.actions.erase(element.actions.begin() + static_cast<std::ptrdiff_t>(index));
    // fresh_ holds bare pointers; a leftover one could match a new action at the same address and
    // make it miss a step.
    fresh_.erase(action.get());
    if (action->getTarget())
        action->stop();
    dropIfEmpty(target);
}

// Does nothing if actions remain or the entry is already gone, so nested removals may both call
// it.
void ActionManager::dropIfEmpty(Node* target) {
    Element* element = find(target);
    if (!element || !element->actions.empty())
        return;
    elements_.erase(target);
    // The last reference may go here (an action removed its own node); keep the node until we are done.
    RefPtr<Node> keep(target);
    auto it = std::find(order_.begin(), order_.end(), target);
    if (it != order_.end())
        order_.erase(it);
}

void ActionManager::removeAction(Action* action) {
    if (!action)
        return;
    Node* target = action->getOriginalTarget();
    Element* element = find(target);
    if (!element)
        return;
    for (size_t i = 0; i < element->actions.size(); ++i) {
        if (element->actions[i].get() == action) {
            removeAt(*element, target, i);
            return;
        }
    }
}

// Removes just the first match in the order of adding.
void ActionManager::removeActionByTag(int tag, Node* target) {
    Element* element = find(target);
    if (!element)
        return;
    for (size_t i = 0; i < element->actions.size(); ++i) {
        if (element->actions[i]->getTag() == tag) {
            removeAt(*element, target, i);
            return;
        }
    }
}

// The entry is dropped before any action stops, so an action added by a stop gets a new entry that
// this loop does not touch. `keep` is needed because order_ may hold the node's last reference.
void ActionManager::removeAllActionsFromTarget(Node* target) {
    Element* element = find(target);
    if (!element)
        return;
    RefPtr<Node> keep(target);
    std::vector<RefPtr<Action>> actions;
    actions.swap(element->actions);
    dropIfEmpty(target);
    for (auto& action : actions) {
        fresh_.erase(action.get());
        if (action->getTarget())
            action->stop();
    }
}

void ActionManager::removeAllActions() {
    // A copy, because each removal erases from order_.
    std::vector<RefPtr<Node>> targets = order_;
    for (auto& target : targets)
        removeAllActionsFromTarget(target.get());
    pausedTargets_.clear();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    const Element* element = find(target);
    if (!element)
        return nullptr;
    for (const auto& action : element->actions)
        if (action->getTag() == tag)
            return action.get();
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const Element* element = find(target);
    return element ? element->actions.size() : 0;
}

void ActionManager::pauseTarget(Node* target) {
    // Remembered without actions too, so an action started on a paused node waits as well.
    pausedTargets_.insert(target);
    if (Element* element = find(target))
        element->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    pausedTargets_.erase(target);
    if (Element* element = find(target))
        element->paused = false;
}

// The entry's flag comes first, since addAction can pause a target that is not in pausedTargets_.
bool ActionManager::isTargetPaused(const Node* target) const {
    const Element* element = find(target);
    return element ? element->paused : pausedTargets_.count(target) != 0;
}

void ActionManager::update(float dt) {
    updating_ = true;
    // Copies keep targets and actions alive and let the steps change the lists.
    const std::vector<RefPtr<Node>> targets = order_;
    for (const auto& target : targets) {
        Element* element = find(target.get());
        if (!element || element->paused)
            continue;
        const std::vector<RefPtr<Action>> actions = element->actions;
        for (const auto& action : actions) {
            // The previous step may have dropped the entry or paused the target; its remaining
            // actions are then left alone.
            element = find(target.get());
            if (!element || element->paused)
                break;
            auto running = [&] {
                return std::find(element->actions.begin(), element->actions.end(), action) !=
                       element->actions.end();
            };
            // An earlier step in this frame may have removed this action, or added it to a node
            // whose turn came later; neither may be stepped now.
            if (!running() || fresh_.count(action.get()))
                continue;
            action->step(dt);
            element = find(target.get());
            if (!element)
                break;
            // Checked again because the action may have removed itself during its step.
            if (action->isDone() && running()) {
                auto it = std::find(element->actions.begin(), element->actions.end(), action);
                removeAt(*element, target.get(), static_cast<size_t>(it - element->actions.begin()));
            }
        }
    }
    fresh_.clear();
    updating_ = false;
}

}  // namespace engine
