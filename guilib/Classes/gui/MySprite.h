#pragma once
// The clickable image of the game's own screens: a sprite with its own swallowing single-touch listener, a
// press effect, an optional check that may refuse a touch, and a click function that runs 0.05 s after a
// completed tap. The hit area is the sprite's content rectangle; the parents' visibility is not examined,
// so a hidden parent does not stop it (hide the sprite itself with setVisible).

#include <functional>

#include "engine/EventListenerTouchOneByOne.h"
#include "engine/RefPtr.h"
#include "engine/Sprite.h"

enum EClickEffect {
    ClickEffectNone = 0,
    ClickEffectGray = 1,    // tinted grey while pressed
    ClickEffectShrink = 2,  // scales to 0.95 of its scale while pressed
    ClickEffectGrow = 3,    // scales to 1.05 of its scale while pressed
};

class MySprite : public engine::Sprite {
  public:
    using ClickCallback = std::function<void(engine::Ref* sender)>;
    using CheckCallback = std::function<bool(engine::Ref* sender)>;

    /// Seconds from a completed tap to the click, and the duration of each half of the press effect.
    static constexpr float kClickDelay = 0.05f;
    static constexpr float kEffectDuration = 0.05f;
    /// Tag of the scale actions of the press effect (only those are stopped when the press ends).
    static constexpr int kEffectActionTag = 0x4d53;

    /// A click sprite of the image file `file` (autoreleased), or null when the image cannot be used.
    static MySprite* create(const char* file, ClickCallback click, EClickEffect effect);
    /// A click sprite of the cached sprite frame `name` (autoreleased), or null when there is no such frame.
    static MySprite* createWithSpriteFrameName(const char* name, ClickCallback click, EClickEffect effect);

    using engine::Sprite::init;
    /// Plain sprite initialisation, then initialisation from the image file; false when either fails.
    virtual bool init(const char* file);
    virtual EClickEffect getClickEffect();
    virtual void setClickEffect(EClickEffect effect);

    /// Centres the anchor, stores the click function and enables touches.
    void initWithCallback(ClickCallback click);
    /// Replaces the click function; an empty one makes the sprite let every touch through.
    void setCallback(ClickCallback click);
    /// When set, a touch is taken only if `check(sprite)` returns true.
    void setCheckCallback(CheckCallback check);
    /// Shows or hides the sprite and enables or disables its touches to match.
    void setVisible(bool visible) override;
    bool isEnabled() const { return m_enabled; }
    /// Runs the click function with the sprite as sender, when enabled and a click function is set.
    void activate(float delay);

    void onEnter() override;
    void onExit() override;

  protected:
    MySprite() = default;

  private:
    bool hitTest(engine::Touch* touch) const;
    bool onTouchBegan(engine::Touch* touch);
    void onTouchMoved(engine::Touch* touch);
    void onTouchEnded(engine::Touch* touch);
    void startFeedback();
    void endFeedback(bool animated);

    EClickEffect m_clickEffect = ClickEffectNone;
    bool m_enabled = false;
    bool m_movedOut = false;
    bool m_pressed = false;  // a claimed touch is down and its feedback shows
    float m_savedScale = 1.0f;
    ClickCallback m_click;
    CheckCallback m_check;
    engine::RefPtr<engine::EventListenerTouchOneByOne> m_listener;
};
