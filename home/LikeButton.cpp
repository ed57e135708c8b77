/*
 * Flips a song row's favourite state on a tap that stays on the sprite. A touch that begins inside
 * is claimed, moves only note whether the finger has left, and lifting flips the state, repaints
 * and tells the owner. The listener's lambdas hold the bare button, which is why the listener is
 * bound to the node.
 */
#include "home/LikeButton.h"

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Touch.h"
#include "songdata/Audio.h"

LikeButton* LikeButton::create(bool isLike, const std::string& likeFrameName,
                               const std::string& likeDisableFrameName) {
    auto* button = new LikeButton();
    return engine::autoreleaseIfInitialised(
        button, button->initWithState(isLike, likeFrameName, likeDisableFrameName));
}

bool LikeButton::initWithState(bool isLike, const std::string& likeFrameName,
                               const std::string& likeDisableFrameName) {
    // The names are stored first because the choice of the starting frame below reads them.
    m_isLike = isLike;
    m_likeStr = likeFrameName;
    m_likeDisableStr = likeDisableFrameName;
    if (!engine::Sprite::init() || !initWithSpriteFrameName(isLike ? m_likeStr : m_likeDisableStr)) {
        return false;
    }
    m_listener = engine::EventListenerTouchOneByOne::create();
    m_listener->setSwallowTouches(true);
    m_listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) { return onTouchBegan(touch); };
    m_listener->onTouchMoved = [this](engine::Touch* touch, engine::Event*) { onTouchMoved(touch); };
    m_listener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) { onTouchEnded(touch); };
    // Bound to the button: it hears touches only while on stage and goes with the button.
    engine::Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(m_listener.get(),
                                                                                             this);
    return true;
}

void LikeButton::updateIsLike(bool isLike) {
    m_isLike = isLike;
    // A frame missing from the cache leaves the old picture up, while the state has changed all
    // the same.
    if (engine::SpriteFrame* frame = engine::SpriteFrameCache::instance().getSpriteFrameByName(
            isLike ? m_likeStr : m_likeDisableStr)) {
        setSpriteFrame(frame);
    }
}

bool LikeButton::hitTest(engine::Touch* touch) const {
    const engine::Vec2 local = convertTouchToNodeSpace(touch);
    const engine::Size& size = getContentSize();
    return engine::Rect(0.0f, 0.0f, size.width, size.height).containsPoint(local);
}

bool LikeButton::onTouchBegan(engine::Touch* touch) {
    if (!isVisible() || !hitTest(touch)) {
        return false;
    }
    m_movedOut = false;
    return true;
}

void LikeButton::onTouchMoved(engine::Touch* touch) {
    // Once set, the flag stays until the next touch begins, so sliding back onto the heart does
    // not revive the tap.
    if (!m_movedOut && !hitTest(touch)) {
        m_movedOut = true;
    }
}

void LikeButton::onTouchEnded(engine::Touch* /*touch*/) {
    if (m_movedOut) {
        return;
    }
    engine::RefPtr<LikeButton> self(this);  // the update function may repaint or remove the row
    const bool liked = !m_isLike;
    // State and picture change before the callback, so an owner that reads the button sees the new
    // value.
    updateIsLike(liked);
    if (m_update) {
        m_update(this, liked);
    }
    if (liked) {
        Audio::getInstance()->playClickEffect();
    }
}
