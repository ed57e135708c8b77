#pragma once
// Reading the running play field from the host side: the chord layer of the running scene, the tile due
// next, and the chains of long tiles and the port tiles joined to them. The autoplay bot and the lane keys
// both play through these.

#include <cstddef>

#include "engine/Math.h"

class ChordLayer;
class ChordNode;

namespace desktop::playfield {

/// The chord layer in the running scene's tree, or null.
ChordLayer* findChordLayer();
/// The tile whose turn it is (the one after the last played), or null.
ChordNode* nextChord(ChordLayer* layer);
/// Where a finger touches `tile`: its start marker, in world points.
engine::Vec2 markerOf(ChordLayer* layer, ChordNode* tile);
/// The port tile joined above `tile`, or null.
ChordNode* joinedPort(ChordNode* tile);
/// The port tile waiting for the finger on `tile` (every tile of the chain below it finished), or null.
ChordNode* waitingPort(ChordNode* tile);
/// The first tile of the chain from `tile` up that has not been touched, or null.
ChordNode* firstUntouched(ChordNode* tile);
/// Whether the finger on `tile` still has work: a long tile's press running somewhere along its chain of
/// port tiles, or a finished tile whose port tile has yet to be reached. A short tile's press ends by
/// itself, so the finger is free once it has reached one (and can touch the next tile on the beat).
bool chainBusy(ChordNode* tile);
/// Tiles of the chain from `tile` up that have been touched.
size_t startedInChain(ChordNode* tile);

}  // namespace desktop::playfield
