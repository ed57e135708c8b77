/*
 * Plays the lane keys by sending made-up touches through the engine's event dispatcher. Each lane
 * has a slot that is empty or holds one finger; press fills it, slide may move a finger from one
 * slot to another, and lift empties it for both release and cancel. advance works between these
 * calls and repeats the move of a finger that is still on its way to a port tile.
 */
#include "desktop/LaneKeys.h"

#include <span>

#include "desktop/PlayField.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "game/ChordLayer.h"
#include "game/ChordNode.h"

namespace desktop {

namespace {

using Phase = void (engine::EventDispatcher::*)(std::span<const int>, std::span<const engine::Vec2>);

// The spans point at this function's own parameters, so they are valid only during the dispatch.
void inject(Phase phase, int id, engine::Vec2 at) {
    engine::EventDispatcher& dispatcher = engine::Director::instance().getEventDispatcher();
    (dispatcher.*phase)(std::span<const int>(&id, 1), std::span<const engine::Vec2>(&at, 1));
}

bool onScreen(engine::Vec2 point) {
    const engine::Size win = engine::Director::instance().getWinSize();
    return point.x >= 0.0f && point.y >= 0.0f && point.x <= win.width && point.y <= win.height;
}

}  // namespace

// Defined here, where ChordLayer and ChordNode are complete types, because the fingers hold
// RefPtrs to them and the header only declares them.
LaneKeys::LaneKeys() = default;
LaneKeys::~LaneKeys() = default;

void LaneKeys::press(int lane) {
    if (lane < 0 || lane >= kLanes || fingers_[static_cast<size_t>(lane)]) {
        return;
    }
    ChordLayer* layer = playfield::findChordLayer();
    if (!layer) {
        return;
    }
    // Sliding comes first: a key that continues a held chain must not start a new touch.
    if (slide(layer, lane)) {
        return;
    }
    ChordNode* next = playfield::nextChord(layer);
    if (!next || next->getColIndex() != lane || !next->hasTouchListener()) {
        return;  // a touch on empty space: nothing happens
    }
    const engine::Vec2 at = playfield::markerOf(layer, next);
    if (!onScreen(at)) {
        return;  // no finger reaches a tile that has not come onto the screen
    }
    Finger finger;
    finger.id = kFirstFinger + lane;
    finger.at = at;
    finger.layer = layer;
    inject(&engine::EventDispatcher::touchesBegan, finger.id, at);
    // Read after the touch was dispatched, to learn whether the tile accepted it. If not, the
    // finger is still stored, so that its release is sent, but slide will pass it over.
    if (next->getIsPlayStarted()) {
        finger.tile = next;
    }
    fingers_[static_cast<size_t>(lane)] = std::move(finger);
}

bool LaneKeys::slide(ChordLayer* layer, int lane) {
    // The finger of another key that holds a chain whose next port tile lies in this lane.
    for (int other = 0; other < kLanes; ++other) {
        std::optional<Finger>& finger = fingers_[static_cast<size_t>(other)];
        if (!finger || !finger->tile || finger->layer.get() != layer) {
            continue;
        }
        ChordNode* port = playfield::firstUntouched(finger->tile.get());
        if (!port || port->getColIndex() != lane) {
            continue;
        }
        Finger moved = std::move(*finger);
        finger.reset();
        // Only x changes; the finger keeps its height and its id, so the dispatcher sees one touch
        // moving sideways. A finger begun by lane 0 keeps id 800 in lane 2, and releasing key 0
        // then finds an empty slot.
        moved.at.x = layer->convertToWorldSpace(engine::Vec2(layer->getLaneX(lane), 0.0f)).x;
        moved.target = port;
        inject(&engine::EventDispatcher::touchesMoved, moved.id, moved.at);
        fingers_[static_cast<size_t>(lane)] = std::move(moved);
        return true;
    }
    return false;
}

void LaneKeys::advance() {
    for (std::optional<Finger>& finger : fingers_) {
        if (!finger || !finger->target) {
            continue;
        }
        // The wait is over once the port tile has started or the layer is no longer the current
        // one.
        if (!finger->target || finger->target->getIsPlayStarted() ||
            finger->layer.get() != playfield::findChordLayer()) {
            finger->target = nullptr;
            continue;
        }
        inject(&engine::EventDispatcher::touchesMoved, finger->id, finger->at);
    }
}

void LaneKeys::release(int lane) {
    lift(lane, false);
}

void LaneKeys::cancel(int lane) {
    lift(lane, true);
}

void LaneKeys::lift(int lane, bool cancelled) {
    if (lane < 0 || lane >= kLanes || !fingers_[static_cast<size_t>(lane)]) {
        return;
    }
    // The slot is emptied before the dispatch, so handlers already see the lane as free, while
    // this local copy keeps the tile and layer referenced until they are done.
    const Finger finger = std::move(*fingers_[static_cast<size_t>(lane)]);
    fingers_[static_cast<size_t>(lane)].reset();
    inject(cancelled ? &engine::EventDispatcher::touchesCancelled : &engine::EventDispatcher::touchesEnded,
           finger.id, finger.at);
}

}  // namespace desktop
