/*
 * Shows a fixed-picture marker and passes itself to the shared click effect, which fades it and
 * finds the tile through its parent.
 */
#include "game/ChordStartNode.h"

#include "engine/SpriteFrameCache.h"
#include "game/EffectsAni.h"

ChordStartNode* ChordStartNode::create() {
    auto* marker = new ChordStartNode();
    return engine::autoreleaseIfInitialised(marker, marker->init());
}

bool ChordStartNode::init() {
    if (!engine::Sprite::init()) {
        return false;
    }
    // A frame not in the cache does not make init fail.
    if (engine::SpriteFrame* frame =
            engine::SpriteFrameCache::instance().getSpriteFrameByName("chord/chord_start.png")) {
        setSpriteFrame(frame);
    }
    return true;
}

void ChordStartNode::startAni() {
    playMarkerClickEffect(this);
}
