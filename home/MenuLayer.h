#pragma once
// The small modal panel the home scene opens from its menu tab: a voice switch that turns all music and
// sound of the game on or off, and the rating choice. The close button or any touch outside the panel
// dismisses it; while it is open it takes every touch, so the scene below cannot be used.
//
// The home scene adds it under the name "menu" at z-order 500. It keeps no state of its own: the voice
// switch lives in the player data and is read when the view is built.

#include "engine/Layer.h"

namespace engine {
class Button;
class EventListenerTouchOneByOne;
class Sprite;
}  // namespace engine

class MenuLayer : public engine::Layer {
  public:
    /// Seconds from a touch outside the panel to the dismissal.
    static constexpr float kDismissDelay = 0.2f;

    /// A menu (autoreleased); its view is built when it enters the stage.
    static MenuLayer* create();

    /// Builds the view on the first entry.
    void onEnter() override;

    /// Turns the voice off (music and sound off, no click) or on (music and sound on, then a click).
    void onVoiceClick(engine::Ref* sender);
    /// Hands over to the host's rating flow.
    void onRateClick(engine::Ref* sender);
    /// Removes the menu at once.
    void onDismissCallback(engine::Ref* sender);
    /// Removes the menu (the timer after a touch outside the panel).
    void onDelayDismiss(float elapsed);

    engine::Sprite* getPanel() const { return m_panel; }
    engine::Button* getRateButton() const { return m_rateButton; }
    engine::Sprite* getVoiceIcon() const { return m_voiceIcon; }
    engine::Button* getVoiceButton() const { return m_voiceButton; }

  protected:
    MenuLayer() = default;

  private:
    void initView();
    bool onTouchBegan(engine::Touch* touch);
    engine::Button* addChoice(float fx, float fy, const char* icon, const char* caption);

    engine::Sprite* m_panel = nullptr;
    engine::Button* m_rateButton = nullptr;
    engine::Sprite* m_voiceIcon = nullptr;
    engine::Button* m_voiceButton = nullptr;
    bool m_viewBuilt = false;
};
