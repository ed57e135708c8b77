#pragma once
// A bot that plays the running chord layer perfectly by injecting touches, for demos, soak tests and
// benchmarks. Each tile is touched when its bottom edge reaches the beat line (two block units up, where a
// tile's note meets the accompaniment, moved by the player's audio offset): short tiles are tapped, long
// tiles held until their pressed bar reaches the top, and from a finished long tile the finger slides over
// to the port tile above when that reaches the line. With lane keys to play through, the bot presses and
// releases keys instead, as a person at a keyboard would: the key of the next tile's lane, and for a port
// tile the key of its lane while the long tile's key is still down. Call advance() once before every frame.

#include <cstddef>

#include "engine/Math.h"
#include "engine/RefPtr.h"
#include "game/TimingJudge.h"

class ChordLayer;
class ChordNode;
class PlayFeedback;

namespace desktop {

class LaneKeys;

class Autoplay {
  public:
    struct Stats {
        size_t taps = 0;     // short tiles tapped
        size_t holds = 0;    // long tiles pressed
        size_t slides = 0;   // port tiles reached by sliding
        int score = 0;       // score of the field played last
        size_t misses = 0;   // runs lost while the bot played
        TimingTally timing;  // the timing words of every run the bot played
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

    /// What the bot has played so far (the timing words as the scenes have judged them).
    const Stats& stats() {
        countTiming();
        return stats_;
    }

  private:
    bool holding() const { return static_cast<bool>(held_); }
    void keepHolding(ChordLayer* layer);
    void touchNext(ChordLayer* layer);
    void countTiming();

    engine::RefPtr<ChordLayer> layer_;       // the field seen last, to notice a lost run once
    engine::RefPtr<PlayFeedback> feedback_;  // the judge of that field's scene, if it has one
    TimingTally earlierTiming_;              // of the fields before it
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
