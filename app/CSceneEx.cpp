/*
 * Keeps a scene's keyboard listener and its active flag in step with its time on stage. Entering
 * creates the listener and hands it to the dispatcher, leaving withdraws it, and in between it
 * forwards key events to virtual handlers that a derived scene can override. The touch, UI and key
 * hooks are empty defaults. A derived scene that overrides onEnter or onExit has to call these
 * versions, or the keys stay silent or the listener stays registered.
 */
#include "app/CSceneEx.h"

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/LayerColor.h"

bool CSceneEx::m_isEnableBgColor = true;

// Read in the constructor alone, so a change affects scenes built afterwards; existing ones keep
// or lack their background.
void CSceneEx::setEnableBgColor(bool enable) {
    m_isEnableBgColor = enable;
}

CSceneEx::CSceneEx() {
    if (m_isEnableBgColor) {
        if (engine::LayerColor* background =
                engine::LayerColor::create(engine::Color4B{255, 255, 255, 255})) {
            addChild(background, kBgColorZOrder);
        }
    }
}

CSceneEx::~CSceneEx() = default;

void CSceneEx::onEnter() {
    engine::Scene::onEnter();
    setIsActive(true);
    engine::EventDispatcher& dispatcher = engine::Director::instance().getEventDispatcher();
    if (keyListener) {
        // Entering twice without leaving must not double the key handling.
        dispatcher.removeEventListener(keyListener.get());
    }
    keyListener = engine::EventListenerKeyboard::create();
    // The lambdas hold a bare pointer to the scene, so the listener must not outlive it; onExit
    // takes it out of the dispatcher.
    keyListener->onKeyPressed = [this](engine::KeyCode key, engine::Event* event) {
        onKeyPressed(key, event);
    };
    keyListener->onKeyReleased = [this](engine::KeyCode key, engine::Event* event) {
        onKeyReleased(key, event);
    };
    dispatcher.addEventListenerWithSceneGraphPriority(keyListener.get(), this);
}

void CSceneEx::onExit() {
    if (keyListener) {
        // Removal needs the pointer, so it comes before the reference is dropped.
        engine::Director::instance().getEventDispatcher().removeEventListener(keyListener.get());
        keyListener = nullptr;
    }
    engine::Scene::onExit();
    setIsActive(false);
}

void CSceneEx::onKeyPressed(engine::KeyCode keyCode, engine::Event* event) {}

// Acts on release, so a key held down triggers its action once, when it is let go.
void CSceneEx::onKeyReleased(engine::KeyCode keyCode, engine::Event* event) {
    if (keyCode == engine::KeyCode::Back) {
        onkeyBack();
    } else if (keyCode == engine::KeyCode::Menu) {
        onKeyMenu();
    }
}

bool CSceneEx::TouchBegin(engine::Touch* touch, engine::Event* event) {
    return false;
}
void CSceneEx::TouchMoved(engine::Touch* touch, engine::Event* event) {}
void CSceneEx::TouchEnded(engine::Touch* touch, engine::Event* event) {}
bool CSceneEx::top_touchBegin(engine::Touch* touch, engine::Event* event) {
    return false;
}
void CSceneEx::top_touchMoved(engine::Touch* touch, engine::Event* event) {}
void CSceneEx::top_touchEnded(engine::Touch* touch, engine::Event* event) {}
void CSceneEx::initUI() {}
std::vector<std::string>& CSceneEx::getResources() {
    // Hands out the member itself, so a caller can fill or change the list through the reference.
    return resources;
}
void CSceneEx::end() {
    engine::Director::instance().end();
}
bool CSceneEx::getIsActive() {
    return IsActive;
}
void CSceneEx::setIsActive(bool active) {
    IsActive = active;
}
void CSceneEx::onkeyBack() {}
void CSceneEx::onKeyMenu() {}
