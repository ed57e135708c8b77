/*
 * Makes keyboard listeners and copies them: a clone is a new autoreleased object that receives its
 * own copies of both callbacks, or null when allocation fails.
 */
#include "engine/EventListenerKeyboard.h"

#include <new>

namespace engine {

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* listener = new (std::nothrow) EventListenerKeyboard;
    if (listener)
        listener->autorelease();
    return listener;
}

EventListenerKeyboard* EventListenerKeyboard::clone() const {
    EventListenerKeyboard* copy = create();
    if (!copy)
        return nullptr;
    copy->onKeyPressed = onKeyPressed;
    copy->onKeyReleased = onKeyReleased;
    return copy;
}

}  // namespace engine
