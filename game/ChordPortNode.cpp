/*
 * Shows a screen-blended marker whose picture is picked once, during init, and hands its click
 * burst to the shared marker effect.
 */
#include "game/ChordPortNode.h"

#include "engine/SpriteFrameCache.h"
#include "game/EffectsAni.h"

ChordPortNode* ChordPortNode::create(int isShortPort) {
    auto* marker = new ChordPortNode();
    return engine::autoreleaseIfInitialised(marker, marker->initWithShortPort(isShortPort));
}

bool ChordPortNode::initWithShortPort(int isShortPort) {
    if (!engine::Sprite::init()) {
        return false;
    }
    m_isShortPort = isShortPort;
    // Exactly 1 selects the short picture; 0, 2 or -1 all give the full one.
    const char* name = isShortPort == 1 ? "chord/chord_port_short.png" : "chord/chord_port.png";
    if (engine::SpriteFrame* frame = engine::SpriteFrameCache::instance().getSpriteFrameByName(name)) {
        setSpriteFrame(frame);
    }
    setBlendFunc(engine::BlendFunc::screen());
    return true;
}

int ChordPortNode::getIsShortPort() {
    return m_isShortPort;
}

void ChordPortNode::setIsShortPort(int isShortPort) {
    // Changes the stored flag alone; the frame chosen in init stays.
    m_isShortPort = isShortPort;
}

void ChordPortNode::startAni() {
    playMarkerClickEffect(this);
}
