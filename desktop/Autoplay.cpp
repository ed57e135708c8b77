#include "desktop/Autoplay.h"

#include "desktop/LaneKeys.h"
#include "desktop/PlayField.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "game/ChordLayer.h"
#include "game/ChordNode.h"
#include "game/GameScene.h"
#include "game/PlayFeedback.h"
#include "songdata/GameData.h"
#include "songdata/PlayTiming.h"

namespace desktop {

namespace {

constexpr float kAboveBottom = 10.0f;  // where on the tile the finger lands, over its bottom edge
constexpr int kFirstFinger = 900;
constexpr int kFingerIds = 64;

engine::EventDispatcher& dispatcher() {
    return engine::Director::instance().getEventDispatcher();
}

void inject(void (engine::EventDispatcher::*phase)(std::span<const int>, std::span<const engine::Vec2>),
            int id, engine::Vec2 at) {
    (dispatcher().*phase)(std::span<const int>(&id, 1), std::span<const engine::Vec2>(&at, 1));
}

/// Height of the beat line in `layer`, in world coordinates.
float beatLineY(ChordLayer* layer) {
    GameData* data = GameData::getInstance();
    const float offset = static_cast<float>(PlayTiming::getAudioOffsetMs()) / 1000.0f;
    const float y = TimingJudge::beatLineY(data->getBlockUnitHeight(), layer->getIsInGuideMode(),
                                           data->getBlockMoveSpeed(), offset);
    return layer->convertToWorldSpace(engine::Vec2(0.0f, y)).y;
}

}  // namespace

Autoplay::Autoplay(LaneKeys* keys) : keys_(keys) {}
Autoplay::~Autoplay() = default;

void Autoplay::advance() {
    ChordLayer* layer = playfield::findChordLayer();
    if (!layer) {
        release();
        return;
    }
    advance(layer);
}

void Autoplay::advance(ChordLayer* layer) {
    if (layer != layer_.get()) {
        release();
        countTiming();
        earlierTiming_ = stats_.timing;
        layer_ = layer;
        auto* scene = dynamic_cast<GameScene*>(layer->getParent());
        feedback_ = scene ? scene->getPlayFeedback() : nullptr;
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
    countTiming();
}

void Autoplay::countTiming() {
    // The scene judges this frame's touches in its next update, so the counts lag a frame behind.
    stats_.timing = earlierTiming_;
    if (feedback_) {
        const TimingTally& now = feedback_->getTally();
        for (size_t i = 0; i < now.counts.size(); ++i) {
            stats_.timing.counts[i] += now.counts[i];
        }
        stats_.timing.offsetSum += now.offsetSum;
    }
}

void Autoplay::release() {
    if (holding()) {
        countSlides();
        lift();
        held_ = nullptr;
    }
}

void Autoplay::lift() {
    if (keys_) {
        keys_->release(heldLane_);
    } else {
        inject(&engine::EventDispatcher::touchesEnded, fingerId_, finger_);
    }
}

void Autoplay::countSlides() {
    const size_t started = playfield::startedInChain(held_.get());
    if (started > counted_) {
        stats_.slides += started - counted_;
    }
    counted_ = started;
}

void Autoplay::keepHolding(ChordLayer* layer) {
    // The finger stays at its height while the tiles scroll under it; once a long tile is finished it moves
    // over to the lane of the port tile waiting above when that reaches the beat line, and the sliding
    // finger plays it. Through keys: the port's key goes down then (the long tile's key is let go; the
    // finger is the port key's now).
    countSlides();
    if (!layer->getIsGameOver() && playfield::chainBusy(held_.get())) {
        ChordNode* port = playfield::waitingPort(held_.get());
        if (port && layer->convertToWorldSpace(port->getPosition()).y > beatLineY(layer)) {
            port = nullptr;  // not yet
        }
        if (keys_) {
            if (port && port->getColIndex() != heldLane_) {
                const int from = heldLane_;
                heldLane_ = port->getColIndex();
                keys_->press(heldLane_);
                keys_->release(from);
            }
        } else {
            if (port) {
                finger_.x = layer->convertToWorldSpace(port->getPosition()).x;
            }
            inject(&engine::EventDispatcher::touchesMoved, fingerId_, finger_);
        }
        countSlides();
        if (playfield::chainBusy(held_.get())) {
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
    ChordNode* next = playfield::nextChord(layer);
    if (!next || next->getIsPlayStarted() || !next->hasTouchListener()) {
        return;
    }
    // In the tutorial the tile waits under its overlay; elsewhere it is touched on the line.
    const engine::Vec2 bottom = layer->convertToWorldSpace(next->getPosition());
    if (!layer->getIsInGuideMode() && bottom.y > beatLineY(layer)) {
        return;
    }
    if (keys_) {
        pressKey(next);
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
    hold(next);
    fingerId_ = id;
    finger_ = at;
}

void Autoplay::pressKey(ChordNode* next) {
    const int lane = next->getColIndex();
    keys_->press(lane);
    if (!next->getIsPlayStarted()) {
        keys_->release(lane);
        return;
    }
    if (!next->getIsLongTile()) {
        keys_->release(lane);
        ++stats_.taps;
        return;
    }
    hold(next);
    heldLane_ = lane;
}

void Autoplay::hold(ChordNode* tile) {
    ++stats_.holds;
    held_ = tile;
    counted_ = 1;
}

}  // namespace desktop
