/*
 * Cuts a lit hole in a dark veil and sets an animated caption and hand over it. The setters only
 * store the hole's shape and the guide type; the first onEnter reads them in buildView, which
 * draws the stencil, the veil, the caption and the hand in that order, so later ones lie on top.
 * The caption and hand each start from a still picture and are then handed to a shared helper that
 * loops two frames.
 */
#include "game/GuideLayer.h"

#include <vector>

#include "engine/ActionInterval.h"
#include "engine/Animate.h"
#include "engine/Animation.h"
#include "engine/ClippingNode.h"
#include "engine/DrawNode.h"
#include "engine/LayerColor.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"

namespace {

constexpr float kFrameDelay = 0.3f;
constexpr unsigned kCircleSegments = 360;
const engine::Color4F kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Falls back to an empty sprite when the frame has no sprite, so buildView can position and
// animate the result without a null check.
engine::Sprite* frameSprite(const char* name) {
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(name);
    return sprite ? sprite : engine::Sprite::create();
}

/// Shows `first` and `second` for kFrameDelay each, for ever; frames that are not loaded are left out.
void loopTwoFrames(engine::Sprite* sprite, const char* first, const char* second) {
    engine::SpriteFrameCache& cache = engine::SpriteFrameCache::instance();
    std::vector<engine::SpriteFrame*> frames;
    for (const char* name : {first, second}) {
        if (engine::SpriteFrame* frame = cache.getSpriteFrameByName(name)) {
            frames.push_back(frame);
        }
    }
    // With no frame loaded the sprite keeps the picture it has; with just one, the loop runs on
    // that single frame.
    if (frames.empty()) {
        return;
    }
    engine::Animation* animation = engine::Animation::createWithSpriteFrames(frames, kFrameDelay, 1);
    sprite->runAction(engine::RepeatForever::create(engine::Animate::create(animation)));
}

}  // namespace

GuideLayer* GuideLayer::create() {
    auto* layer = new GuideLayer();
    return engine::autoreleaseIfInitialised(layer, layer->init());
}

GUIDE_TYPE GuideLayer::getGuideType() {
    return m_guideType;
}
void GuideLayer::setGuideType(GUIDE_TYPE type) {
    m_guideType = type;
}
float GuideLayer::getClipRadius() {
    return m_clipRadius;
}
void GuideLayer::setClipRadius(float radius) {
    m_clipRadius = radius;
}
engine::Rect GuideLayer::getClipRect() {
    return m_clipRect;
}
void GuideLayer::setClipRect(engine::Rect rect) {
    m_clipRect = rect;
}
engine::Vec2 GuideLayer::getClipPos() {
    return m_clipPos;
}
void GuideLayer::setClipPos(engine::Vec2 position) {
    m_clipPos = position;
}

void GuideLayer::onEnter() {
    engine::Layer::onEnter();
    // onEnter runs again whenever the layer re-enters the stage; without this flag a second veil
    // would darken the first and the caption and hand would double.
    if (!m_viewBuilt) {
        m_viewBuilt = true;
        buildView();
    }
}

void GuideLayer::buildView() {
    engine::DrawNode* stencil = engine::DrawNode::create();
    stencil->drawSolidCircle(m_clipPos, m_clipRadius, 0.0f, kCircleSegments, kWhite);
    if (m_guideType == GUIDE_TYPE_HOLD) {
        const engine::Rect& r = m_clipRect;
        // The first corner is repeated at the end to close the outline. The rectangle joins the
        // circle in the same stencil, so the hole is the union of both.
        const engine::Vec2 corners[] = {
            {r.minX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()},
            {r.maxX(), r.minY()}, {r.minX(), r.minY()},
        };
        stencil->drawPolygon(corners, 5, kWhite, 1.0f, kWhite);
    }

    engine::ClippingNode* clipper = engine::ClippingNode::create(stencil);
    // Inverted, the clipper draws the veil where the stencil is not; otherwise only the hole
    // itself would be dark.
    clipper->setInverted(true);
    clipper->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    clipper->addChild(engine::LayerColor::create(engine::Color4B{0, 0, 0, kVeilOpacity}));
    addChild(clipper);

    engine::Sprite* caption = frameSprite("guide_tap_label.png");
    caption->setPosition(m_clipPos);
    addChild(caption);
    // The caption was created with the tap picture for both types, so a hold guide relies on this
    // loop to replace it.
    if (m_guideType == GUIDE_TYPE_HOLD) {
        loopTwoFrames(caption, "guide_hold_label.png", "guide_hold_label_2.png");
    } else {
        loopTwoFrames(caption, "guide_tap_label.png", "guide_tap_label_2.png");
    }

    engine::Sprite* hand = frameSprite("guide/hand_down.png");
    // The anchor is the picture's bottom right corner. For a 100 by 100 hand that corner lands 78
    // right of and 97 below the hole's centre, so the picture's top edge ends 3 above the centre
    // and its left edge 22 to the left.
    hand->setAnchorPoint(engine::Vec2(1.0f, 0.0f));
    const engine::Size handSize = hand->getContentSize();
    hand->setPosition(m_clipPos + engine::Vec2(0.78f * handSize.width, -0.97f * handSize.height));
    addChild(hand);
    loopTwoFrames(hand, "guide/hand_up.png", "guide/hand_down.png");
}
