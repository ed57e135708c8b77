#pragma once
// The start marker at the bottom edge of an ordinary tile.

#include "engine/Sprite.h"

class ChordStartNode : public engine::Sprite {
  public:
    /// The marker of frame "chord/chord_start.png" (empty when the frame is not loaded); null on failure.
    static ChordStartNode* create();
    bool init() override;
    /// The click burst: fades the marker out and plays the click effect at the tile.
    void startAni();

  protected:
    ChordStartNode() = default;
};
