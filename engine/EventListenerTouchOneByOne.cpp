/*
 * Makes autoreleased single-touch listeners and copies them. A clone gets the four callbacks and
 * the swallow flag one by one, so a member added to the class must be copied in clone() as well.
 */
#include "engine/EventListenerTouchOneByOne.h"

#include <new>

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* listener = new (std::nothrow) EventListenerTouchOneByOne;
    if (listener)
        listener->autorelease();
    return listener;
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() const {
    EventListenerTouchOneByOne* copy = create();
    if (!copy)
        return nullptr;
    copy->onTouchBegan = onTouchBegan;
    copy->onTouchMoved = onTouchMoved;
    copy->onTouchEnded = onTouchEnded;
    copy->onTouchCancelled = onTouchCancelled;
    copy->swallowTouches_ = swallowTouches_;
    return copy;
}

}  // namespace engine
