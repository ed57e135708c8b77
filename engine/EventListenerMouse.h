#pragma once
// A listener for the mouse wheel (and a touchpad's two-finger scrolling): the pointer's position and the
// distance scrolled, both in design points. The first listener, in the usual order, that takes the
// scroll (returns true) ends its delivery.

#include <functional>

#include "engine/EventListener.h"
#include "engine/Math.h"

namespace engine {

class EventListenerMouse : public EventListener {
  public:
    /// `drag` is the finger movement the scroll stands for (design points, y up): a wheel turned away
    /// from the user drags the content down.
    using ScrollCallback = std::function<bool(const Vec2& location, const Vec2& drag)>;

    /// A listener with no callback yet (autoreleased).
    static EventListenerMouse* create();
    bool checkAvailable() const override { return static_cast<bool>(onScroll); }
    EventListenerMouse* clone() const override;

    ScrollCallback onScroll;

  private:
    EventListenerMouse() : EventListener(Type::Mouse) {}
};

}  // namespace engine
