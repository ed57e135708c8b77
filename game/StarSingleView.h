#pragma once
// One star or crown icon of a StarsView. A lit icon can run the gold splash: a small glint that jumps to
// one of five points on the star, stays a few seconds, and jumps again, for as long as the icon exists.

#include <string>

#include "engine/Math.h"
#include "engine/Sprite.h"

class StarSingleView : public engine::Sprite {
  public:
    /// The five points the gold splash visits, as fractions of the icon's content size.
    static constexpr engine::Vec2 kGoldSplashPositions[5] = {
        {0.5f, 0.888f}, {0.775f, 0.666f}, {0.75f, 0.265f}, {0.25f, 0.265f}, {0.225f, 0.666f}};
    /// Whole seconds the splash rests at one point: kGoldSplashMinRest ... kGoldSplashMaxRest.
    static constexpr int kGoldSplashMinRest = 3;
    static constexpr int kGoldSplashMaxRest = 5;

    /// An unlit icon showing the cached sprite frame `frameName` (autoreleased), or null without that frame.
    static StarSingleView* createWithSpriteFrameName(const std::string& frameName);
    bool initWithSpriteFrameName(const std::string& frameName) override;

    virtual bool getIsEnable() { return m_isEnable; }
    virtual void setIsEnable(bool enable) { m_isEnable = enable; }

    /// Starts (or restarts) the gold splash cycle on `icon`, which must be a StarSingleView; an unlit icon
    /// gets none. Each cycle ends by calling this again.
    void startGoldSplashing(engine::Node* icon);
    /// The splash sprite, null until the first splash.
    engine::Sprite* getGoldSplash() const { return m_goldSplash; }

  protected:
    StarSingleView() = default;

  private:
    void splashOnce();

    bool m_isEnable = false;
    engine::Sprite* m_goldSplash = nullptr;  // a child of the icon once made
};
