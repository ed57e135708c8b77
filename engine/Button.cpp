/*
 * Turns single-finger touches into button states and clicks. The listener made in init() is
 * registered in onEnter() and removed in onExit(), and its callbacks drive two flags: tracking_,
 * set while a claimed finger is down, and highlighted_, set while that finger is also inside.
 * Changes to the flags, the enabled switch, the zoom or the images end in updateLook(), which
 * alone decides which sprite shows and how.
 */
#include "engine/Button.h"

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouchOneByOne.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"

namespace engine {

Button::Button() = default;

Button::~Button() {
    // The listener's callbacks hold a plain pointer to this button, so the dispatcher must drop
    // the listener before the button is gone.
    if (listener_ && listener_->isRegistered()) {
        Director::instance().getEventDispatcher().removeEventListener(listener_.get());
    }
}

Button* Button::create() {
    auto* button = new Button();
    return autoreleaseIfInitialised(button, button->init());
}

Button* Button::create(const std::string& normalImage, const std::string& pressedImage,
                       const std::string& disabledImage, TextureType type) {
    auto* button = new Button();
    return autoreleaseIfInitialised(button, button->init(normalImage, pressedImage, disabledImage, type));
}

bool Button::init() {
    if (!Node::init()) {
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    listener_ = EventListenerTouchOneByOne::create();
    if (!listener_) {
        return false;
    }
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](Touch* touch, Event*) { return onTouchBegan(touch->getLocation()); };
    listener_->onTouchMoved = [this](Touch* touch, Event*) { onTouchMoved(touch->getLocation()); };
    listener_->onTouchEnded = [this](Touch* touch, Event*) { onTouchEnded(touch->getLocation()); };
    listener_->onTouchCancelled = [this](Touch*, Event*) { onTouchCancelled(); };
    return true;
}

bool Button::init(const std::string& normalImage, const std::string& pressedImage,
                  const std::string& disabledImage, TextureType type) {
    // A named image that fails to load fails the whole init. The last test also rejects an empty
    // normal name, which loadInto() accepts.
    return init() && loadTextures(normalImage, pressedImage, disabledImage, type) && normal_;
}

bool Button::loadInto(RefPtr<Sprite>& slot, const std::string& name, TextureType type) {
    // The new sprite is made before the slot is touched, so a failed load leaves the previous
    // image in place.
    RefPtr<Sprite> sprite;
    if (!name.empty()) {
        sprite = type == TextureType::Local ? Sprite::create(name) : Sprite::createWithSpriteFrameName(name);
        if (!sprite) {
            return false;
        }
    }
    if (slot) {
        removeChild(slot.get());
    }
    slot = sprite;
    if (slot) {
        addChild(slot.get());
    }
    // The slot's address tells whether this is the normal image, the one that sets the button's
    // size. Removing the normal image keeps the last size.
    if (&slot == &normal_ && normal_) {
        setContentSize(normal_->getContentSize());
    } else {
        setContentSize(getContentSize());  // places the new sprite
    }
    updateLook();
    return true;
}

bool Button::loadTextureNormal(const std::string& name, TextureType type) {
    return loadInto(normal_, name, type);
}

bool Button::loadTexturePressed(const std::string& name, TextureType type) {
    return loadInto(pressed_, name, type);
}

bool Button::loadTextureDisabled(const std::string& name, TextureType type) {
    return loadInto(disabled_, name, type);
}

bool Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureType type) {
    bool ok = loadTextureNormal(normal, type);
    // The load comes before "&& ok" so that each image is still tried after an earlier one fails.
    ok = loadTexturePressed(pressed, type) && ok;
    ok = loadTextureDisabled(disabled, type) && ok;
    return ok;
}

void Button::setContentSize(const Size& size) {
    Node::setContentSize(size);
    const Vec2 centre(size.width * 0.5f, size.height * 0.5f);
    // Images are centred, not stretched: in a 100 by 40 button each sits at (50, 20).
    for (Sprite* sprite : {normal_.get(), pressed_.get(), disabled_.get()}) {
        if (sprite) {
            sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
            sprite->setPosition(centre);
        }
    }
}

void Button::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Disabling during a press drops the highlight but keeps tracking_, so the finger stays
    // claimed until it lifts or is cancelled. If the button is enabled again first, a move inside
    // restores the highlight.
    if (!enabled_) {
        highlighted_ = false;
    }
    updateLook();
}

void Button::setSwallowTouches(bool swallow) {
    if (listener_) {
        listener_->setSwallowTouches(swallow);
    }
}

bool Button::isSwallowTouches() const {
    return listener_ && listener_->isSwallowTouches();
}

void Button::setPressedZoom(float zoom) {
    // Zero, negative and NaN zooms all become 1, since none of them compares greater than 0.
    pressedZoom_ = zoom > 0.0f ? zoom : 1.0f;
    updateLook();
}

void Button::updateLook() {
    Sprite* shown = normal_.get();
    bool greyed = false;
    if (!enabled_) {
        if (disabled_) {
            shown = disabled_.get();
        } else {
            greyed = true;
        }
    } else if (highlighted_ && pressed_) {
        shown = pressed_.get();
    }
    // Without a normal image the pressed one stands in, then the disabled one; with no images the
    // loop below does nothing.
    if (!shown) {
        shown = normal_ ? normal_.get() : pressed_ ? pressed_.get() : disabled_.get();
    }
    const float scale = enabled_ && highlighted_ ? pressedZoom_ : 1.0f;
    // Visibility, scale and colour are rewritten on each call, so values set directly on these
    // sprites do not last.
    for (Sprite* sprite : {normal_.get(), pressed_.get(), disabled_.get()}) {
        if (sprite) {
            sprite->setVisible(sprite == shown);
            sprite->setScale(scale);
            sprite->setColor(sprite == shown && greyed ? Color3B::gray() : Color3B::white());
        }
    }
}

bool Button::isShownOnStage() const {
    // One hidden ancestor is enough to hide the button, so its own visible flag is not a
    // sufficient test.
    for (const Node* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return isRunning();
}

bool Button::hitTest(const Vec2& worldPoint) const {
    const Vec2 local = convertToNodeSpace(worldPoint);
    const Size& size = getContentSize();
    if (!Rect(0, 0, size.width, size.height).containsPoint(local)) {
        return false;
    }
    // Scroll views can be nested, so the walk goes up to the root and each clipping one must
    // contain the point.
    for (const Node* node = getParent(); node; node = node->getParent()) {
        const auto* scroll = dynamic_cast<const ScrollView*>(node);
        if (scroll && scroll->isClippingToBounds() && !scroll->isWorldPointInView(worldPoint)) {
            return false;
        }
    }
    return true;
}

bool Button::onTouchBegan(const Vec2& location) {
    // Testing tracking_ refuses a second finger while the first is held, so one press cannot be
    // ended by another touch.
    if (!enabled_ || tracking_ || !isShownOnStage() || !hitTest(location)) {
        return false;
    }
    tracking_ = true;
    highlighted_ = true;
    updateLook();
    return true;
}

void Button::onTouchMoved(const Vec2& location) {
    if (!tracking_) {
        return;
    }
    const bool inside = enabled_ && hitTest(location);
    if (inside != highlighted_) {
        highlighted_ = inside;
        updateLook();
    }
}

void Button::onTouchEnded(const Vec2& location) {
    if (!tracking_) {
        return;
    }
    // highlighted_ dates from the last move, so the lift point is tested again. A finger that slid
    // out and did not move back in gives no click.
    const bool clicked = enabled_ && highlighted_ && hitTest(location);
    // The state is reset before the callback runs, so the listener sees a released button and may
    // disable or remove it.
    tracking_ = false;
    highlighted_ = false;
    updateLook();
    if (clicked && click_) {
        RefPtr<Button> keepAlive(this);  // the listener may remove the button
        // Calling a copy lets the listener replace click_ through addClickEventListener() without
        // destroying the function that is running.
        ClickCallback callback = click_;
        callback(this);
    }
}

void Button::onTouchCancelled() {
    tracking_ = false;
    highlighted_ = false;
    updateLook();
}

void Button::onEnter() {
    Node::onEnter();
    if (listener_ && !listener_->isRegistered()) {
        Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener_.get(),
                                                                                         this);
    }
}

void Button::onExit() {
    if (listener_ && listener_->isRegistered()) {
        Director::instance().getEventDispatcher().removeEventListener(listener_.get());
    }
    // A button taken off the stage in mid-press may not see the finger lift; a leftover tracking_
    // would make onTouchBegan() refuse later touches.
    tracking_ = false;
    highlighted_ = false;
    updateLook();
    Node::onExit();
}

}  // namespace engine
