#pragma once
// One finger on the screen, in design coordinates (origin bottom-left, y up).

#include "engine/Math.h"
#include "engine/Ref.h"

namespace engine {

class Touch : public Ref {
  public:
    Touch() = default;
    /// Identifier of the finger, stable from began to ended.
    int getId() const { return id_; }
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    /// Movement since the previous event.
    Vec2 getDelta() const { return location_ - previous_; }

    /// Starts the touch at `location`.
    void setTouchInfo(int id, const Vec2& location) {
        id_ = id;
        location_ = previous_ = start_ = location;
    }
    /// Moves the touch to `location`.
    void moveTo(const Vec2& location) {
        previous_ = location_;
        location_ = location;
    }

  private:
    int id_ = 0;
    Vec2 location_;
    Vec2 previous_;
    Vec2 start_;
};

}  // namespace engine
