#pragma once
// The four lane keys as fingers. A lane key pressed when the tile due next lies in its lane puts a finger
// on that tile's start marker; releasing the key lifts the finger. While a key holds a long tile, the key of
// the lane of the port tile joined to it slides that finger sideways onto the port tile, and the finger
// then belongs to the new key. A key for a lane whose next tile lies elsewhere touches nothing. Everything
// goes through the event dispatcher's touch path, like a real finger, so the tiles' and the tutorial's
// rules apply unchanged.

#include <array>
#include <optional>

#include "engine/Math.h"
#include "engine/RefPtr.h"

class ChordLayer;
class ChordNode;

namespace desktop {

class LaneKeys {
  public:
    static constexpr int kLanes = 4;
    /// Touch ids of the key fingers: kFirstFinger + lane, clear of the mouse, the touch screen and the bot.
    static constexpr int kFirstFinger = 800;

    LaneKeys();
    ~LaneKeys();
    LaneKeys(const LaneKeys&) = delete;
    LaneKeys& operator=(const LaneKeys&) = delete;

    /// The key of `lane` went down (a second press of a held key is ignored).
    void press(int lane);
    /// The key of `lane` came up.
    void release(int lane);
    /// The key of `lane` was down when the game went away: its finger is cancelled.
    void cancel(int lane);
    /// Once before every frame: a finger slid onto a port tile that it has not reached yet rests there,
    /// and is reported again (a real finger never keeps perfectly still).
    void advance();
    /// Whether the key of `lane` holds a finger on the screen now.
    bool holdsFinger(int lane) const { return fingers_[static_cast<size_t>(lane)].has_value(); }

  private:
    struct Finger {
        int id = 0;
        engine::Vec2 at;
        engine::RefPtr<ChordNode> tile;  // the tile it first touched (null: it touched nothing)
        engine::RefPtr<ChordLayer> layer;
        engine::RefPtr<ChordNode> target;  // the port tile it slid towards and has not reached yet
    };
    bool slide(ChordLayer* layer, int lane);
    void lift(int lane, bool cancelled);

    std::array<std::optional<Finger>, kLanes> fingers_;
};

}  // namespace desktop
