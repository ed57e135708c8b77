#pragma once
// A listener that handles each finger on its own: onTouchBegan returns true to claim the touch, and then
// moved, ended and cancelled of that touch go to it. With swallowing on, a claimed touch goes to no
// listener after it.

#include <functional>

#include "engine/Event.h"
#include "engine/EventListener.h"
#include "engine/Touch.h"

namespace engine {

class EventListenerTouchOneByOne : public EventListener {
  public:
    using BeganCallback = std::function<bool(Touch*, Event*)>;
    using Callback = std::function<void(Touch*, Event*)>;

    /// A listener with no callbacks yet (autoreleased).
    static EventListenerTouchOneByOne* create();
    bool checkAvailable() const override { return static_cast<bool>(onTouchBegan); }
    EventListenerTouchOneByOne* clone() const override;
    void setSwallowTouches(bool swallow) { swallowTouches_ = swallow; }
    bool isSwallowTouches() const { return swallowTouches_; }

    BeganCallback onTouchBegan;
    Callback onTouchMoved;
    Callback onTouchEnded;
    Callback onTouchCancelled;

  private:
    EventListenerTouchOneByOne() : EventListener(Type::TouchOneByOne) {}
    bool swallowTouches_ = false;
};

}  // namespace engine
