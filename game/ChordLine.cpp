/*
 * Builds a vertical bar from three sprites and keeps their positions and the node's content size
 * in step with the requested height. Initialisation picks the frames for the line type, measures
 * the end pieces and leaves the centre collapsed. Later calls to setHeight stretch only the centre
 * and slide the top piece along.
 */
#include "game/ChordLine.h"

#include <algorithm>

namespace {

constexpr float kCollapsedScale = 0.01f;

// Falls back to an empty sprite when the frame is missing, so the callers can measure and add the
// result without a null check.
engine::Sprite* piece(const char* normal, const char* pressed, CHORD_LINE_TYPE type) {
    const char* name = type == CHORD_LINE_TYPE_PRESSED ? pressed : normal;
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(name);
    return sprite ? sprite : engine::Sprite::create();
}

}  // namespace

ChordLine* ChordLine::create(CHORD_LINE_TYPE lineType) {
    auto* line = new ChordLine();
    return engine::autoreleaseIfInitialised(line, line->initWithLineType(lineType));
}

bool ChordLine::initWithLineType(CHORD_LINE_TYPE lineType) {
    if (!engine::Sprite::init()) {
        return false;
    }
    m_lineType = lineType;
    m_bottom = piece("chord/chord_line_bottom.png", "chord/chord_line_bottom_pressed.png", lineType);
    m_center = piece("chord/chord_line_center.png", "chord/chord_line_center_pressed.png", lineType);
    m_top = piece("chord/chord_line_top.png", "chord/chord_line_top_pressed.png", lineType);
    m_width = m_top->getContentSize().width;
    m_bottomHeight = m_bottom->getContentSize().height;
    m_topHeight = m_top->getContentSize().height;
    m_centerHeight = 0.0f;

    const engine::Vec2 middleBottom(0.5f, 0.0f);
    for (engine::Sprite* sprite : {m_bottom, m_center, m_top}) {
        sprite->setAnchorPoint(middleBottom);
        addChild(sprite);
    }
    m_bottom->setPosition(m_width / 2, 0.0f);
    m_center->setPosition(m_width / 2, m_bottomHeight);
    m_center->setScaleY(kCollapsedScale);
    m_top->setPosition(m_width / 2, m_bottomHeight);
    m_height = m_bottomHeight + m_topHeight;
    setContentSize(engine::Size(m_width, m_height));
    return true;
}

CHORD_LINE_TYPE ChordLine::getLineType() {
    return m_lineType;
}

void ChordLine::setLineType(CHORD_LINE_TYPE lineType) {
    m_lineType = lineType;
}

float ChordLine::getHeight() {
    return m_height;
}

// The end pieces keep their size and the centre takes the rest. With a bottom of 20, a top of 30
// and a centre image 10 tall, height 100 leaves 50, so the centre is scaled by 5 and the top sits
// at y 70.
void ChordLine::setHeight(float height) {
    m_height = height;
    m_centerHeight = height - m_bottomHeight - m_topHeight;
    const float ownHeight = m_center->getContentSize().height;
    // A centre image without height cannot be stretched, and the test keeps it from being a
    // divisor.
    if (m_centerHeight < 0.0f || ownHeight <= 0.0f) {
        m_centerHeight = std::max(m_centerHeight, 0.0f);
        m_center->setScaleY(kCollapsedScale);
    } else {
        m_center->setScaleY(m_centerHeight / ownHeight);
    }
    m_top->setPositionY(m_bottomHeight + m_centerHeight);
    setContentSize(engine::Size(m_width, height));
}
