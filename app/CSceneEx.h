#pragma once
// Base of every full-screen scene: routes the back and menu keys to onkeyBack and onKeyMenu while the
// scene is on stage, and tracks whether it is. Scenes handle touches through their child nodes.

#include <string>
#include <vector>

#include "engine/EventListenerKeyboard.h"
#include "engine/RefPtr.h"
#include "engine/Scene.h"

namespace engine {
class Touch;
}

class CSceneEx : public engine::Scene {
  public:
    /// Scenes constructed while this is on get a white background layer behind all their content.
    static void setEnableBgColor(bool enable);

    ~CSceneEx() override;

    /// Registers the key listener (scene-graph priority) after the base enter processing.
    void onEnter() override;
    /// Removes the key listener, then the base leave processing.
    void onExit() override;

    virtual void onKeyPressed(engine::KeyCode keyCode, engine::Event* event);
    /// Back calls onkeyBack, menu calls onKeyMenu; other keys are ignored.
    virtual void onKeyReleased(engine::KeyCode keyCode, engine::Event* event);
    /// The touch hooks claim nothing in the base.
    virtual bool TouchBegin(engine::Touch* touch, engine::Event* event);
    virtual void TouchMoved(engine::Touch* touch, engine::Event* event);
    virtual void TouchEnded(engine::Touch* touch, engine::Event* event);
    virtual bool top_touchBegin(engine::Touch* touch, engine::Event* event);
    virtual void top_touchMoved(engine::Touch* touch, engine::Event* event);
    virtual void top_touchEnded(engine::Touch* touch, engine::Event* event);
    virtual void initUI();
    /// The scene's resource names; the base neither fills nor reads the list.
    virtual std::vector<std::string>& getResources();
    /// Asks the engine to end the application.
    virtual void end();
    virtual bool getIsActive();
    virtual void setIsActive(bool active);
    virtual void onkeyBack();
    virtual void onKeyMenu();

    /// Z-order of the background colour layer.
    static constexpr int kBgColorZOrder = -2;

  protected:
    CSceneEx();

    bool IsActive = false;
    std::vector<std::string> resources;
    engine::RefPtr<engine::EventListenerKeyboard> keyListener;

    static bool m_isEnableBgColor;
};
