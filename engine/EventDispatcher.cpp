/*
 * Input is routed to registered listeners through a sorted snapshot built afresh for each event,
 * so callbacks may change the registry while it is being walked. Because the snapshot can go
 * stale, each listener is tested again just before its callback. Touches carry state between
 * events: the listeners that accept a touch when it begins are stored under its id, and only they
 * can receive its later phases. Keys and scrolls keep no such record and are offered afresh each
 * time.
 */
#include "engine/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Director.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/EventListenerMouse.h"
#include "engine/EventListenerTouchOneByOne.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {

namespace {

// Numbers the nodes of a tree in drawing order (children with negative z, the node, the others).
void numberInDrawOrder(const Node* node, std::unordered_map<const Node*, size_t>& order) {
    // The children must already be sorted by local z-order, because the first loop stops at the
    // first one that is not negative. With children at -1 and 2, the numbers are 0 for the first
    // child, 1 for the node and 2 for the second child; the highest number is front-most.
    const auto& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        numberInDrawOrder(children[i], order);
    order.emplace(node, order.size());
    for (; i < children.size(); ++i)
        numberInDrawOrder(children[i], order);
}

const Node* rootOf(const Node* node) {
    while (node->getParent())
        node = node->getParent();
    return node;
}

}  // namespace

EventDispatcher::~EventDispatcher() {
    // Listeners that someone else still retains must not go on reporting themselves as registered.
    removeAllEventListeners();
}

void EventDispatcher::add(EventListener* listener) {
    listener->registered_ = true;
    // The rising number settles ties between equal priorities or the same node: the earlier
    // registration is called first.
    listener->order_ = nextOrder_++;
    listeners_.emplace_back(listener);
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || listener->registered_)
        return;
    // The node is held as a plain pointer and is not retained, so the binding has to be removed
    // before the node is destroyed. Priority 0 marks the node-bound kind, and a pause left from an
    // earlier registration is cleared.
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    listener->paused_ = false;
    add(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    // Priority 0 is refused because it belongs to node-bound listeners.
    if (!listener || priority == 0 || listener->registered_)
        return;
    listener->node_ = nullptr;
    listener->fixedPriority_ = priority;
    listener->paused_ = false;
    add(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener)
        return;
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end())
        return;
    // The registry may hold the last reference, so this one keeps the listener alive while its
    // fields are cleared after the erase. Touch claims are left alone; the cleared registered_
    // flag is what stops further delivery.
    RefPtr<EventListener> keep = *it;
    listeners_.erase(it);
    listener->registered_ = false;
    listener->node_ = nullptr;
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    if (!node)
        return;
    // Matches are collected first because removal erases from listeners_, which would invalidate a
    // loop running over it.
    std::vector<RefPtr<EventListener>> bound;
    for (const auto& listener : listeners_)
        if (listener->node_ == node)
            bound.push_back(listener);
    for (const auto& listener : bound)
        removeEventListener(listener.get());
    if (recursive)
        for (Node* child : node->getChildren())
            removeEventListenersForTarget(child, true);
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<RefPtr<EventListener>> all;
    // Swapping empties the registry before any flag changes, and the references are dropped only
    // when the local list goes out of scope.
    all.swap(listeners_);
    for (const auto& listener : all) {
        listener->registered_ = false;
        listener->node_ = nullptr;
    }
    // Active touches are forgotten without a cancel callback.
    touches_.clear();
}

void EventDispatcher::pauseEventListenersForTarget(Node* node, bool recursive) {
    if (!node)
        return;
    // Only listeners registered now are marked; one bound to this node later starts unpaused.
    for (const auto& listener : listeners_)
        if (listener->node_ == node)
            listener->paused_ = true;
    if (recursive)
        for (Node* child : node->getChildren())
            pauseEventListenersForTarget(child, true);
}

void EventDispatcher::resumeEventListenersForTarget(Node* node, bool recursive) {
    if (!node)
        return;
    for (const auto& listener : listeners_)
        if (listener->node_ == node)
            listener->paused_ = false;
    if (recursive)
        for (Node* child : node->getChildren())
            resumeEventListenersForTarget(child, true);
}

size_t EventDispatcher::getListenerCountForTarget(const Node* node) const {
    return static_cast<size_t>(
        std::count_if(listeners_.begin(), listeners_.end(),
                      [node](const auto& listener) { return listener->node_ == node; }));
}

bool EventDispatcher::deliverable(const EventListener* listener) const {
    // Asked twice per event, when the snapshot is built and right before the callback, so a
    // listener that an earlier callback removed, disabled or paused is passed over.
    if (!listener->registered_ || !listener->enabled_ || listener->paused_)
        return false;
    return !listener->node_ || listener->node_->isRunning();
}

std::vector<RefPtr<EventListener>> EventDispatcher::sortedListeners(EventListener::Type type) const {
    // Fixed priorities -5, -1 and 3 plus two node-bound listeners come out as -5, -1, the nodes
    // from front to back, then 3.
    std::vector<RefPtr<EventListener>> before, graph, after;
    for (const auto& listener : listeners_) {
        if (listener->type_ != type || !deliverable(listener.get()))
            continue;
        if (listener->node_)
            graph.push_back(listener);
        else
            (listener->fixedPriority_ < 0 ? before : after).push_back(listener);
    }
    auto byPriority = [](const RefPtr<EventListener>& a, const RefPtr<EventListener>& b) {
        if (a->fixedPriority_ != b->fixedPriority_)
            return a->fixedPriority_ < b->fixedPriority_;
        return a->order_ < b->order_;
    };
    std::sort(before.begin(), before.end(), byPriority);
    std::sort(after.begin(), after.end(), byPriority);
    // The tree walk is skipped when there is nothing to order.
    if (graph.size() > 1) {
        // Front-most first: the reverse of drawing order over the trees the nodes are in.
        std::unordered_map<const Node*, size_t> drawOrder;
        for (const auto& listener : graph) {
            const Node* root = rootOf(listener->node_);
            // Each tree is numbered once into the same map, so nodes of a tree numbered later
            // count as further to the front.
            if (!drawOrder.count(root))
                numberInDrawOrder(root, drawOrder);
        }
        std::sort(graph.begin(), graph.end(),
                  [&](const RefPtr<EventListener>& a, const RefPtr<EventListener>& b) {
                      const size_t da = drawOrder[a->node_], db = drawOrder[b->node_];
                      if (da != db)
                          return da > db;
                      return a->order_ < b->order_;
                  });
    }
    before.insert(before.end(), graph.begin(), graph.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

void EventDispatcher::touchesBegan(std::span<const int> ids, std::span<const Vec2> locations) {
    // Ids and locations pair up by index; surplus entries in the longer span are ignored.
    for (size_t i = 0; i < std::min(ids.size(), locations.size()); ++i)
        dispatchTouch(Phase::Began, ids[i], locations[i]);
}

void EventDispatcher::touchesMoved(std::span<const int> ids, std::span<const Vec2> locations) {
    for (size_t i = 0; i < std::min(ids.size(), locations.size()); ++i)
        dispatchTouch(Phase::Moved, ids[i], locations[i]);
}

void EventDispatcher::touchesEnded(std::span<const int> ids, std::span<const Vec2> locations) {
    for (size_t i = 0; i < std::min(ids.size(), locations.size()); ++i)
        dispatchTouch(Phase::Ended, ids[i], locations[i]);
}

void EventDispatcher::touchesCancelled(std::span<const int> ids, std::span<const Vec2> locations) {
    for (size_t i = 0; i < std::min(ids.size(), locations.size()); ++i)
        dispatchTouch(Phase::Cancelled, ids[i], locations[i]);
}

void EventDispatcher::dispatchTouch(Phase phase, int id, const Vec2& location) {
    // While delivery is off, input is dropped before touches_ is read, so a touch already stored
    // there stays as it is.
    if (!enabled_)
        return;
    if (phase == Phase::Began) {
        // A finger that begins again without having ended: the old touch is cancelled first.
        if (touches_.count(id))
            dispatchTouch(Phase::Cancelled, id, touches_[id].touch->getLocation());
        ActiveTouch active;
        active.touch = RefPtr<Touch>(new Touch);
        active.touch->release();  // RefPtr holds the only reference
        active.touch->setTouchInfo(id, location);
        Event event(Event::Type::Touch);
        for (const auto& listener : sortedListeners(EventListener::Type::TouchOneByOne)) {
            if (!deliverable(listener.get()))
                continue;
            auto* touchListener = static_cast<EventListenerTouchOneByOne*>(listener.get());
            // Without onTouchBegan a listener cannot claim a touch, so its other touch callbacks
            // are never reached.
            if (!touchListener->onTouchBegan)
                continue;
            RefPtr<Node> keep(listener->node_);
            event.setCurrentTarget(listener->node_);
            // Returning true claims the touch. Swallowing ends the walk only together with a
            // claim, whereas stopPropagation() ends it either way, and a claim made in the same
            // call still counts.
            if (touchListener->onTouchBegan(active.touch.get(), &event)) {
                active.claimedBy.push_back(listener);
                if (touchListener->isSwallowTouches())
                    break;
            }
            if (event.isStopped())
                break;
        }
        // A touch that nobody claimed is not stored, so its later phases end at the lookup below.
        if (!active.claimedBy.empty())
            touches_[id] = std::move(active);
        return;
    }

    auto found = touches_.find(id);
    if (found == touches_.end())
        return;
    // Take the entry out first when the touch finishes, so callbacks that start new touches do not clash.
    ActiveTouch active = found->second;
    // A move keeps the entry for the phases to come. The loop works on the copy, so it stays valid
    // even if a callback clears touches_.
    if (phase != Phase::Moved)
        touches_.erase(found);
    active.touch->moveTo(location);
    Event event(Event::Type::Touch);
    // Sorting again lets the order follow nodes that changed depth since the touch began; the
    // claim check then filters out everyone else.
    for (const auto& listener : sortedListeners(EventListener::Type::TouchOneByOne)) {
        if (std::find(active.claimedBy.begin(), active.claimedBy.end(), listener) == active.claimedBy.end())
            continue;
        if (!deliverable(listener.get()))
            continue;
        auto* touchListener = static_cast<EventListenerTouchOneByOne*>(listener.get());
        const auto& callback = phase == Phase::Moved   ? touchListener->onTouchMoved
                               : phase == Phase::Ended ? touchListener->onTouchEnded
                                                       : touchListener->onTouchCancelled;
        RefPtr<Node> keep(listener->node_);
        event.setCurrentTarget(listener->node_);
        if (callback)
            callback(active.touch.get(), &event);
        // A claimant that swallows ends the walk here too, even when it has no callback for this
        // phase.
        if (touchListener->isSwallowTouches() || event.isStopped())
            break;
    }
}

void EventDispatcher::keyPressed(KeyCode key) {
    dispatchKey(key, true);
}

void EventDispatcher::keyReleased(KeyCode key) {
    dispatchKey(key, false);
}

void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    if (!enabled_)
        return;
    Event event(Event::Type::Keyboard);
    // Presses and releases are matched by no record: a release goes to whoever is deliverable now,
    // even if that listener never saw the press.
    for (const auto& listener : sortedListeners(EventListener::Type::Keyboard)) {
        if (!deliverable(listener.get()))
            continue;
        auto* keyListener = static_cast<EventListenerKeyboard*>(listener.get());
        const auto& callback = pressed ? keyListener->onKeyPressed : keyListener->onKeyReleased;
        if (!callback)
            continue;
        RefPtr<Node> keep(listener->node_);
        event.setCurrentTarget(listener->node_);
        callback(key, &event);
        // One Event is shared by the whole walk, so stopping it in any callback ends delivery for
        // the rest.
        if (event.isStopped())
            break;
    }
}

bool EventDispatcher::mouseScrolled(const Vec2& location, const Vec2& drag) {
    if (!enabled_)
        return false;
    for (const auto& listener : sortedListeners(EventListener::Type::Mouse)) {
        if (!deliverable(listener.get()))
            continue;
        auto* mouseListener = static_cast<EventListenerMouse*>(listener.get());
        if (!mouseListener->onScroll)
            continue;
        RefPtr<Node> keep(listener->node_);
        // The return value alone decides whether the scroll goes on to the next listener, as no
        // Event is passed that could be stopped.
        if (mouseListener->onScroll(location, drag))
            return true;
    }
    return false;
}

}  // namespace engine
