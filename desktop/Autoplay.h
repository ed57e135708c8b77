#pragma once
// A bot that plays the running chord layer perfectly by injecting touches, for demos, soak tests and
// benchmarks. Each tile is touched when its bottom edge reaches the play line (two block units up, where a
// tile's note meets the accompaniment): short tiles are tapped, long tiles held until their pressed bar
// reaches the top, and from a finished long tile the finger slides over to the port tile above as it comes
// down. With lane keys to play through, the bot presses and releases keys instead, as a person at a
// keyboard would: the key of the next tile's lane, and for a port tile the key of its lane while the long
// tile's key is still down. Call advance() once before every frame.

#include <cstddef>

#include "engine/Math.h"
#include "engine/RefPtr.h"

class ChordLayer;
class ChordNode;

namespace desktop {

class LaneKeys;

class Autoplay {
  public:
    struct Stats {
        size_t taps = 0;    // short tiles tapped
        size_t holds = 0;   // long tiles pressed
        size_t slides = 0;  // port tiles reached by sliding
        int score = 0;      // score of the field played last
        size_t misses = 0;  // runs lost while the bot played
    };

    /// A bot that touches the tiles itself, or that plays through `keys` when given.
    explicit Autoplay(LaneKeys* keys = nullptr);
    ~Autoplay();
    Autoplay(const Autoplay&) = delete;
    Autoplay& operator=(const Autoplay&) = delete;

    /// Looks for the chord layer of the running scene and plays what is due in this frame.
    void advance();
    /// Plays `layer` (the chord layer to drive) in this frame.
    void advance(ChordLayer* layer);
    /// Lifts a finger still down (the scene is going away).
    void release();

    const Stats& stats() const { return stats_; }

  private:
    bool holding() const { return static_cast<bool>(held_); }
    void keepHolding(ChordLayer* layer);
    void touchNext(ChordLayer* layer);

    engine::RefPtr<ChordLayer> layer_;  // the field seen last, to notice a lost run once
    bool lossCounted_ = false;
    void pressKey(ChordNode* next);
    void hold(ChordNode* tile);
    void countSlides();
    void lift();

    LaneKeys* keys_ = nullptr;
    engine::RefPtr<ChordNode> held_;  // the tile whose listener follows the finger
    size_t counted_ = 0;              // tiles of held_'s chain counted so far
    engine::Vec2 finger_;
    int fingerId_ = 900;
    int nextId_ = 900;
    int heldLane_ = 0;  // playing through keys: the key down
    Stats stats_;
};

}  // namespace desktop
