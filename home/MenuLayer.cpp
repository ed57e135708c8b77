/*
 * Builds a modal dialog on its first entry to the stage and runs its two choices. The layer's own
 * listener claims touches and starts a short timer when one lands outside the panel; the close
 * button skips the timer, and both ways end in removal from the parent. The voice choice reads and
 * writes the player data, then passes the same value to the audio, so the icon, the stored setting
 * and the sound stay in step.
 */
#include "home/MenuLayer.h"

#include "engine/ActionInterval.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouchOneByOne.h"
#include "engine/LayerColor.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "guilib/Classes/gui/MySprite.h"
#include "guilib/Classes/gui/puxHelper.h"
#include "platform/CPlatformDelegate.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"

namespace {

const char* const kDismissKey = "MenuLayer.dismiss";
const char* const kVoiceEnableFrame = "menu/voice_enable.png";
const char* const kVoiceDisableFrame = "menu/voice_disable.png";
const char* const kChoiceImage = "img/button/menu_dialog.png";
const char* const kChoicePressedImage = "img/button/menu_dialog_pressed.png";
// Black at alpha 150 of 255, which leaves the scene below at about 41% of its brightness.
constexpr engine::Color4B kDimming{0, 0, 0, 150};

// `sprite` at (fx, fy) of `parent`'s content size.
engine::Sprite* placeOn(engine::Node* parent, const char* name, float fx, float fy) {
    engine::Sprite* sprite = pux_CreateSprite(name);
    const engine::Size& size = parent->getContentSize();
    sprite->setPosition(size.width * fx, size.height * fy);
    parent->addChild(sprite);
    return sprite;
}

}  // namespace

MenuLayer* MenuLayer::create() {
    auto* layer = new MenuLayer();
    return engine::autoreleaseIfInitialised(layer, layer->init());
}

void MenuLayer::onEnter() {
    engine::Layer::onEnter();
    // A node can enter the stage more than once, for example when a scene pushed on top is popped.
    // The flag keeps a second entry from adding another panel and another listener.
    if (!m_viewBuilt) {
        m_viewBuilt = true;
        initView();
    }
}

void MenuLayer::initView() {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) { return onTouchBegan(touch); };
    // Scene graph priority follows the drawing order, so the buttons on the panel are offered a
    // touch before this layer takes it.
    engine::Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, this);

    if (engine::LayerColor* dimming = engine::LayerColor::create(kDimming)) {
        addChild(dimming, -1);
    }

    const engine::Size& size = getContentSize();
    m_panel = pux_CreateSprite("img/dialog_menu_bg.png");
    m_panel->setPosition(size.width / 2.0f, size.height / 2.0f);
    addChild(m_panel);
    // A pop of a quarter second in all: up to 1.05 in 0.15 s, then back to 1.0 in 0.1 s. Children
    // of the panel scale along with it.
    m_panel->runAction(
        engine::Sequence::create(engine::ScaleTo::create(0.15f, 1.05f), engine::ScaleTo::create(0.1f, 1.0f)));

    placeOn(m_panel, "img/dialog_menu_bg_2.png", 0.5f, 0.5f);
    engine::Sprite* top = placeOn(m_panel, "img/dialog_menu_bg_top.png", 0.5f, 1.0f);
    // With the anchor on its upper edge, the strip hangs down from the panel's top instead of
    // straddling it.
    top->setAnchorPoint(engine::Vec2(0.5f, 1.0f));
    placeOn(top, "menu_title_label.png", 0.5f, 0.5f);

    if (MySprite* close = MySprite::create(
            "img/dialog_close.png", [this](engine::Ref* sender) { onDismissCallback(sender); },
            ClickEffectShrink)) {
        const engine::Size& panel = m_panel->getContentSize();
        close->setPosition(panel.width * 0.965f, panel.height * 0.98f);
        m_panel->addChild(close, 1);
    }

    const bool voice = GameData::getInstance()->getIsVoiceEnable();
    m_voiceButton =
        addChoice(0.3f, 0.45f, voice ? kVoiceEnableFrame : kVoiceDisableFrame, "menu_voice_label.png");
    if (m_voiceButton != nullptr) {
        // The cast relies on addChoice giving the name "icon" to a sprite it made itself.
        m_voiceIcon = static_cast<engine::Sprite*>(m_voiceButton->getChildByName("icon"));
        m_voiceButton->addClickEventListener([this](engine::Ref* sender) { onVoiceClick(sender); });
    }
    m_rateButton = addChoice(0.7f, 0.45f, "menu/rate.png", "menu_rateus_label.png");
    if (m_rateButton != nullptr) {
        m_rateButton->addClickEventListener([this](engine::Ref* sender) { onRateClick(sender); });
    }
}

// One of the two choices on the panel: the push button with its icon (named "icon") and caption.
engine::Button* MenuLayer::addChoice(float fx, float fy, const char* icon, const char* caption) {
    engine::Button* button = engine::Button::create(kChoiceImage, kChoicePressedImage);
    if (button == nullptr) {
        return nullptr;
    }
    button->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    const engine::Size& panel = m_panel->getContentSize();
    button->setPosition(panel.width * fx, panel.height * fy);
    m_panel->addChild(button);
    // Positions are fractions of the button's own size: the icon sits above the middle and the
    // caption below it.
    placeOn(button, icon, 0.5f, 0.65f)->setName("icon");
    placeOn(button, caption, 0.5f, 0.35f);
    return button;
}

bool MenuLayer::onTouchBegan(engine::Touch* touch) {
    // The test runs in the panel's own space, so it holds wherever the panel stands and while it
    // is still scaling.
    const engine::Vec2 local = m_panel->convertTouchToNodeSpace(touch);
    const engine::Size& panel = m_panel->getContentSize();
    if (!engine::Rect(0.0f, 0.0f, panel.width, panel.height).containsPoint(local)) {
        scheduleOnce([this](float elapsed) { onDelayDismiss(elapsed); }, kDismissDelay, kDismissKey);
    }
    return true;
}

void MenuLayer::onVoiceClick(engine::Ref* /*sender*/) {
    GameData* data = GameData::getInstance();
    Audio* audio = Audio::getInstance();
    // The stored setting decides the direction, not the icon, so a missing icon does not stop the
    // switch from working.
    const bool turnOn = !data->getIsVoiceEnable();
    if (m_voiceIcon != nullptr) {
        m_voiceIcon->setSpriteFrame(pux_GetSpriteFrame(turnOn ? kVoiceEnableFrame : kVoiceDisableFrame));
    }
    data->setIsVoiceEnable(turnOn);
    audio->setMusicCanPlay(turnOn);
    audio->setSoundCanPlay(turnOn);
    // The click comes last, once sound has been allowed again; switching off stays silent.
    if (turnOn) {
        audio->playClickEffect();
    }
}

void MenuLayer::onRateClick(engine::Ref* /*sender*/) {
    CPlatformDelegate::getInstance()->doRate();
}

void MenuLayer::onDismissCallback(engine::Ref* /*sender*/) {
    removeFromParent();
}

void MenuLayer::onDelayDismiss(float /*elapsed*/) {
    removeFromParent();
}
