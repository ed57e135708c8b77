/*
 * Carries a tap from touch to click. While the sprite is on stage its listener calls
 * onTouchBegan(), which claims the touch and starts the press effect; leaving the sprite or
 * lifting the finger ends it, and a lift inside arms a timer that calls activate(). The touch
 * methods share m_movedOut, which spoils a tap for good, and m_savedScale, the rest scale that the
 * effect returns to. onEnter() and onExit() pair up, so a listener exists only between them.
 */
#include "guilib/Classes/gui/MySprite.h"

#include "engine/ActionInterval.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Ref.h"
#include "engine/Touch.h"

namespace {

// Applied to the saved rest scale, not to 1: a sprite at scale 2.0 is pressed to 1.9 with the
// first factor and to 2.1 with the second.
constexpr float kShrinkFactor = 0.95f;
constexpr float kGrowFactor = 1.05f;
const char* const kClickTimerKey = "MySprite.click";

// The rest of a create() once the sprite is made (null passes through).
MySprite* withClick(MySprite* sprite, MySprite::ClickCallback click, EClickEffect effect) {
    if (sprite != nullptr) {
        sprite->initWithCallback(std::move(click));
        sprite->setClickEffect(effect);
    }
    return sprite;
}

}  // namespace

MySprite* MySprite::create(const char* file, ClickCallback click, EClickEffect effect) {
    auto* sprite = new MySprite();
    return withClick(engine::autoreleaseIfInitialised(sprite, sprite->init(file)), std::move(click), effect);
}

MySprite* MySprite::createWithSpriteFrameName(const char* name, ClickCallback click, EClickEffect effect) {
    auto* sprite = new MySprite();
    // The order matters: a null name is refused before it is read, and the plain sprite must be
    // initialised before the frame is applied.
    const bool made =
        name != nullptr && sprite->engine::Sprite::init() && sprite->initWithSpriteFrameName(name);
    return withClick(engine::autoreleaseIfInitialised(sprite, made), std::move(click), effect);
}

bool MySprite::init(const char* file) {
    return file != nullptr && engine::Sprite::init() && initWithFile(file);
}

EClickEffect MySprite::getClickEffect() {
    return m_clickEffect;
}

void MySprite::setClickEffect(EClickEffect effect) {
    m_clickEffect = effect;
}

void MySprite::initWithCallback(ClickCallback click) {
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    m_click = std::move(click);
    m_enabled = true;
}

void MySprite::setCallback(ClickCallback click) {
    m_click = std::move(click);
}

void MySprite::setCheckCallback(CheckCallback check) {
    m_check = std::move(check);
}

void MySprite::setVisible(bool visible) {
    engine::Sprite::setVisible(visible);
    m_enabled = visible;
}

// Tests the enabled flag and the click function again, because either may change during the 0.05 s
// between the tap and this call. A sprite hidden in that time drops its click.
void MySprite::activate(float /*delay*/) {
    if (m_enabled && m_click) {
        // The click may remove the sprite from its parent; keep it alive until the function returns.
        engine::RefPtr<MySprite> self(this);
        m_click(this);
    }
}

void MySprite::onEnter() {
    engine::Sprite::onEnter();
    // A fresh listener is made on each entry because onExit() drops the old one. Its functions
    // hold a bare `this`, so it must be removed before the sprite goes away.
    m_listener = engine::EventListenerTouchOneByOne::create();
    m_listener->setSwallowTouches(true);
    m_listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) { return onTouchBegan(touch); };
    m_listener->onTouchMoved = [this](engine::Touch* touch, engine::Event*) { onTouchMoved(touch); };
    m_listener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) { onTouchEnded(touch); };
    engine::Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(m_listener.get(),
                                                                                             this);
}

void MySprite::onExit() {
    if (m_listener) {
        engine::Director::instance().getEventDispatcher().removeEventListener(m_listener.get());
        m_listener = nullptr;
    }
    // A press cut short by leaving the stage never gets its release; do not come back tinted or shrunk.
    if (m_pressed) {
        endFeedback(false);
    }
    engine::Sprite::onExit();
}

// Tests in the sprite's own coordinates, where the rectangle starts at (0, 0) and has the unscaled
// content size.
bool MySprite::hitTest(engine::Touch* touch) const {
    const engine::Vec2 local = convertTouchToNodeSpace(touch);
    const engine::Size& size = getContentSize();
    return engine::Rect(0.0f, 0.0f, size.width, size.height).containsPoint(local);
}

bool MySprite::onTouchBegan(engine::Touch* touch) {
    // Returning false leaves the touch unclaimed. The check function is asked before the hit test,
    // so it also runs for touches that land outside the sprite.
    if (!m_enabled || !m_click || (m_check && !m_check(this))) {
        return false;
    }
    if (!hitTest(touch)) {
        return false;
    }
    m_movedOut = false;
    startFeedback();
    return true;
}

void MySprite::onTouchMoved(engine::Touch* touch) {
    // Once the finger has left, sliding back in neither restores the effect nor revives the tap.
    if (m_movedOut) {
        return;
    }
    if (!hitTest(touch)) {
        m_movedOut = true;
        endFeedback(true);
    }
}

void MySprite::onTouchEnded(engine::Touch* touch) {
    if (m_movedOut) {
        return;
    }
    // The effect ends before the position is tested, so a lift outside the sprite also brings it
    // back to rest; only the click depends on the hit.
    endFeedback(true);
    if (hitTest(touch)) {
        scheduleOnce([this](float elapsed) { activate(elapsed); }, kClickDelay, kClickTimerKey);
    }
}

void MySprite::startFeedback() {
    m_pressed = true;
    switch (m_clickEffect) {
        case ClickEffectGray:
            setColor(engine::Color3B::gray());
            break;
        case ClickEffectShrink:
        case ClickEffectGrow: {
            // A press while the previous release is still scaling back keeps the scale of the rest
            // position; saving the half-way scale would make quick taps shrink or grow the sprite for good.
            if (engine::Action* running = getActionByTag(kEffectActionTag)) {
                stopAction(running);
            } else {
                m_savedScale = getScale();
            }
            const float factor = m_clickEffect == ClickEffectShrink ? kShrinkFactor : kGrowFactor;
            engine::Action* press = engine::ScaleTo::create(kEffectDuration, m_savedScale * factor);
            press->setTag(kEffectActionTag);
            runAction(press);
            break;
        }
        case ClickEffectNone:
            break;
    }
}

// Undoes startFeedback(). With `animated` false the rest scale is set at once, which onExit()
// needs because the sprite is leaving the stage.
void MySprite::endFeedback(bool animated) {
    m_pressed = false;
    switch (m_clickEffect) {
        case ClickEffectGray:
            setColor(engine::Color3B::white());
            break;
        case ClickEffectShrink:
        case ClickEffectGrow:
            // Only the press effect stops: other actions of the sprite (a frame animation) carry on.
            stopActionByTag(kEffectActionTag);
            if (animated) {
                engine::Action* release = engine::ScaleTo::create(kEffectDuration, m_savedScale);
                release->setTag(kEffectActionTag);
                runAction(release);
            } else {
                setScale(m_savedScale);
            }
            break;
        case ClickEffectNone:
            break;
    }
}
