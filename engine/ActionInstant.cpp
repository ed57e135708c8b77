/*
 * Implements actions that finish in one step: running a callback, switching a node's visibility or
 * removing the node. Each create() returns an autoreleased object, so a caller that keeps it must
 * retain it. clone() goes back through create() with the stored settings, which gives an unstarted
 * copy.
 */
#include "engine/ActionInstant.h"

#include <new>

#include "engine/Node.h"

namespace engine {

namespace {
// Passes null through, since the non-throwing `new` used here returns null when memory runs out.
template <typename T>
T* autoreleased(T* action) {
    if (action)
        action->autorelease();
    return action;
}
}  // namespace

CallFunc* CallFunc::create(std::function<void()> function) {
    // An empty function yields null instead of an action, so callers must check the result.
    if (!function)
        return nullptr;
    auto* action = new (std::nothrow) CallFunc;
    if (action)
        action->function_ = std::move(function);
    return autoreleased(action);
}

CallFunc* CallFunc::clone() const {
    // The copy gets its own function object, but whatever that captured by pointer or reference is
    // still shared.
    return create(function_);
}

void CallFunc::execute() {
    if (function_)
        function_();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> function) {
    if (!function)
        return nullptr;
    auto* action = new (std::nothrow) CallFuncN;
    if (action)
        action->function_ = std::move(function);
    return autoreleased(action);
}

CallFuncN* CallFuncN::clone() const {
    return create(function_);
}

void CallFuncN::execute() {
    if (function_)
        function_(target_);
}

Show* Show::create() {
    return autoreleased(new (std::nothrow) Show);
}
Show* Show::clone() const {
    return create();
}
void Show::execute() {
    // The target is null before a start and after stop(), in which case nothing happens.
    if (target_)
        target_->setVisible(true);
}

Hide* Hide::create() {
    return autoreleased(new (std::nothrow) Hide);
}
Hide* Hide::clone() const {
    return create();
}
void Hide::execute() {
    if (target_)
        target_->setVisible(false);
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* action = new (std::nothrow) RemoveSelf;
    if (action)
        action->cleanup_ = cleanup;
    return autoreleased(action);
}
RemoveSelf* RemoveSelf::clone() const {
    return create(cleanup_);
}
void RemoveSelf::execute() {
    if (target_)
        target_->removeFromParentAndCleanup(cleanup_);
}

}  // namespace engine
