/*
 * Makes autoreleased mouse listeners; a clone comes from the same factory, so it is autoreleased
 * too, and then takes over the scroll callback.
 */
#include "engine/EventListenerMouse.h"

#include <new>

namespace engine {

EventListenerMouse* EventListenerMouse::create() {
    auto* listener = new (std::nothrow) EventListenerMouse;
    if (listener)
        listener->autorelease();
    return listener;
}

EventListenerMouse* EventListenerMouse::clone() const {
    EventListenerMouse* copy = create();
    if (!copy)
        return nullptr;
    copy->onScroll = onScroll;
    return copy;
}

}  // namespace engine
