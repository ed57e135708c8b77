#include "desktop/Autoplay.h"

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Scene.h"
#include "game/ChordLayer.h"
#include "game/ChordNode.h"
#include "songdata/GameData.h"

namespace desktop {

namespace {

constexpr float kAboveBottom = 10.0f;  // where on the tile the finger lands, over its bottom edge
constexpr float kPlayLineUnits = 2.0f;
constexpr int kFirstFinger = 900;
constexpr int kFingerIds = 64;

ChordLayer* findIn(engine::Node* node, int depth) {
    if (auto* layer = dynamic_cast<ChordLayer*>(node)) {
        return layer;
    }
    if (depth == 0) {
        return nullptr;
    }
    for (engine::Node* child : node->getChildren()) {
        if (ChordLayer* layer = findIn(child, depth - 1)) {
            return layer;
        }
    }
    return nullptr;
}

engine::EventDispatcher& dispatcher() {
    return engine::Director::instance().getEventDispatcher();
}

void inject(void (engine::EventDispatcher::*phase)(std::span<const int>, std::span<const engine::Vec2>),
            int id, engine::Vec2 at) {
    (dispatcher().*phase)(std::span<const int>(&id, 1), std::span<const engine::Vec2>(&at, 1));
}

/// The port tile waiting for the finger on `tile` (its predecessor finished), or null.
ChordNode* waitingPort(ChordNode* tile) {
    while (tile && tile->getIsPlayStarted()) {
        if (!tile->getIsPlayEnded()) {
            return nullptr;
        }
        if (tile->getIsLongTile() && !tile->getIsLongTileFinished()) {
            return nullptr;
        }
        tile = tile->getEndConnectNode() ? tile->getNextConnectChord() : nullptr;
    }
    return tile;
}

/// Whether the finger on `tile` still has work: a press running somewhere along its chain of port tiles,
/// or a finished tile whose port tile has yet to be reached.
bool chainBusy(ChordNode* tile) {
    if (waitingPort(tile)) {
        return true;
    }
    for (; tile; tile = tile->getEndConnectNode() ? tile->getNextConnectChord() : nullptr) {
        if (tile->getIsPlayStarted() && !tile->getIsPlayEnded()) {
            return true;
        }
    }
    return false;
}

/// Tiles of the chain from `tile` up that have been touched.
size_t startedInChain(ChordNode* tile) {
    size_t started = 0;
    for (; tile && tile->getIsPlayStarted();
         tile = tile->getEndConnectNode() ? tile->getNextConnectChord() : nullptr) {
        ++started;
    }
    return started;
}

}  // namespace

Autoplay::Autoplay() = default;
Autoplay::~Autoplay() = default;

ChordLayer* Autoplay::findChordLayer() {
    engine::Scene* scene = engine::Director::instance().getRunningScene();
    return scene ? findIn(scene, 3) : nullptr;
}

void Autoplay::advance() {
    ChordLayer* layer = findChordLayer();
    if (!layer) {
        release();
        return;
    }
    advance(layer);
}

void Autoplay::advance(ChordLayer* layer) {
    if (layer != layer_.get()) {
        release();
        layer_ = layer;
        lossCounted_ = false;
    }
    stats_.score = layer->getScore();
    if (layer->getIsGameOver()) {
        if (!lossCounted_) {
            lossCounted_ = true;
            ++stats_.misses;
        }
        release();
        return;
    }
    if (holding()) {
        keepHolding(layer);
    }
    if (!holding()) {
        touchNext(layer);
    }
    stats_.score = layer->getScore();
}

void Autoplay::release() {
    if (holding()) {
        inject(&engine::EventDispatcher::touchesEnded, fingerId_, finger_);
        held_ = nullptr;
    }
}

void Autoplay::keepHolding(ChordLayer* layer) {
    // The finger stays at its height while the tiles scroll under it; once a long tile is finished it moves
    // over to the lane of the port tile waiting above, which the sliding finger then plays.
    if (!layer->getIsGameOver() && chainBusy(held_.get())) {
        if (ChordNode* port = waitingPort(held_.get())) {
            finger_.x = layer->convertToWorldSpace(port->getPosition()).x;
        }
        const size_t before = startedInChain(held_.get());
        inject(&engine::EventDispatcher::touchesMoved, fingerId_, finger_);
        stats_.slides += startedInChain(held_.get()) - before;
        if (chainBusy(held_.get())) {
            return;
        }
    }
    release();
}

void Autoplay::touchNext(ChordLayer* layer) {
    if (!layer->getIsStarted() || layer->getIsGameOver() || layer->getIsPaused()) {
        return;
    }
    if (layer->getIsInGuideMode() && !layer->isGuideShown()) {
        return;
    }
    ChordNode* next = nullptr;
    for (const auto& chord : layer->getChords()) {
        if (chord->getChordIndex() == layer->getCurChordPlayedIndex() + 1) {
            next = chord.get();
            break;
        }
    }
    if (!next || next->getIsPlayStarted() || !next->hasTouchListener()) {
        return;
    }
    const float unit = GameData::getInstance()->getBlockUnitHeight();
    const engine::Vec2 bottom = layer->convertToWorldSpace(next->getPosition());
    if (bottom.y > kPlayLineUnits * unit) {
        return;
    }
    const engine::Vec2 at(bottom.x, bottom.y + kAboveBottom);
    // Each touch a fresh finger id, from a small range of its own.
    const int id = nextId_;
    nextId_ = kFirstFinger + (nextId_ - kFirstFinger + 1) % kFingerIds;
    inject(&engine::EventDispatcher::touchesBegan, id, at);
    if (!next->getIsPlayStarted()) {
        // Refused (not its turn after all): lift the finger again.
        inject(&engine::EventDispatcher::touchesEnded, id, at);
        return;
    }
    if (!next->getIsLongTile()) {
        inject(&engine::EventDispatcher::touchesEnded, id, at);
        ++stats_.taps;
        return;
    }
    ++stats_.holds;
    held_ = next;
    fingerId_ = id;
    finger_ = at;
}

}  // namespace desktop
