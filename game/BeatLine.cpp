#include "game/BeatLine.h"

#include "engine/ActionInterval.h"
#include "engine/Sprite.h"
#include "game/ChordLayer.h"
#include "guilib/Classes/gui/puxHelper.h"

BeatLine* BeatLine::create(ChordLayer* field) {
    auto* line = new BeatLine();
    line->m_field = field;
    return engine::autoreleaseIfInitialised(line, line->init());
}

bool BeatLine::init() {
    if (!engine::Node::init() || m_field == nullptr) {
        return false;
    }
    build();
    return true;
}

void BeatLine::build() {
    m_line = pux_CreateSprite(kLineFrame);
    addChild(m_line);
    for (int lane = 0; lane < ChordLayer::kLaneCount; ++lane) {
        engine::Sprite* glow = pux_CreateSprite(kGlowFrame);
        glow->setBlendFunc(engine::BlendFunc::screen());
        glow->setOpacity(0);
        addChild(glow);
        m_glows.push_back(glow);
    }
    setLineY(m_lineY);
}

void BeatLine::setLineY(float y) {
    // The picture is drawn for the lanes of a 720-wide field; a wider or narrower field stretches it. The
    // lanes are read every time: the field lays itself out when its run starts.
    constexpr float kDrawnSpan = 4 * (720.0f - 2 * ChordLayer::kMarginRatio * 720.0f) / 3;
    m_lineY = y;
    const float first = m_field->getLaneX(0);
    const float last = m_field->getLaneX(ChordLayer::kLaneCount - 1);
    const float span = (last - first) * 4 / 3;
    // Until the field is laid out there are no lanes to span.
    setVisible(span > 0.0f);
    m_line->setPositionX((first + last) / 2);
    if (span > 0.0f) {
        m_line->setScaleX(span / kDrawnSpan);
    }
    for (int lane = 0; lane < ChordLayer::kLaneCount; ++lane) {
        m_glows[static_cast<size_t>(lane)]->setPosition(m_field->getLaneX(lane), y);
    }
    m_line->setPositionY(y);
}

void BeatLine::glow(int lane) {
    engine::Sprite* sprite = getGlow(lane);
    if (sprite == nullptr) {
        return;
    }
    sprite->stopAllActions();
    sprite->runAction(
        engine::Sequence::create(engine::FadeTo::create(kGlowIn, 255), engine::FadeTo::create(kGlowOut, 0)));
}

engine::Sprite* BeatLine::getGlow(int lane) const {
    return lane >= 0 && lane < static_cast<int>(m_glows.size()) ? m_glows[static_cast<size_t>(lane)]
                                                                : nullptr;
}
