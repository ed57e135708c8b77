/*
 * Builds a connector from a port marker and two copies of one line, normal and pressed, stacked at
 * the same place. Both lines are stretched to the requested length when the node is initialised,
 * and pressing only switches visibility: the lit line appears over the normal one and the marker
 * disappears. The width comes from the marker, so it has to be created before anything is
 * positioned.
 */
#include "game/ChordConnectNode.h"

#include "game/ChordPortNode.h"

namespace {

engine::Sprite* lineSprite(const char* name, float width, float length) {
    engine::Sprite* line = engine::Sprite::createWithSpriteFrameName(name);
    if (!line) {
        line = engine::Sprite::create();
    }
    line->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
    line->setPosition(width / 2, 0.0f);
    const float frameHeight = line->getContentSize().height;
    // An empty sprite, used when the frame name is unknown, has no height to divide by and keeps
    // its scale. Otherwise a 50-point frame for a length of 110 gets scale 2.2.
    if (frameHeight > 0.0f) {
        line->setScaleY(length / frameHeight);
    }
    return line;
}

}  // namespace

ChordConnectNode* ChordConnectNode::create(float length) {
    auto* connector = new ChordConnectNode();
    return engine::autoreleaseIfInitialised(connector, connector->initWithLength(length));
}

bool ChordConnectNode::initWithLength(float length) {
    if (!engine::Sprite::init()) {
        return false;
    }
    m_height = length;
    m_portNode = ChordPortNode::create(0);
    const float width = m_portNode->getContentSize().width;
    setContentSize(engine::Size(width, length));
    m_portNode->setPosition(width / 2, 0.0f);
    addChild(m_portNode, 1);
    m_line = lineSprite("chord/chord_connect_line.png", width, length);
    addChild(m_line);
    m_pressedLine = lineSprite("chord/chord_connect_line_pressed.png", width, length);
    m_pressedLine->setVisible(false);
    addChild(m_pressedLine);
    return true;
}

float ChordConnectNode::getHeight() {
    return m_height;
}

void ChordConnectNode::setHeight(float height) {
    // Changes the stored number only; the lines keep the scale given by initWithLength.
    m_height = height;
}

bool ChordConnectNode::getIsPressed() {
    return m_isPressed;
}

void ChordConnectNode::setIsPressed(bool pressed) {
    if (!pressed || m_isPressed) {
        return;
    }
    m_isPressed = true;
    m_pressedLine->setVisible(true);
    m_portNode->setVisible(false);
}
