#pragma once
// The tutorial overlay: darkens the screen except for a hole around the guided tile (a circle, plus the
// tile's rectangle for a long tile), with an animated caption (tap or hold) and a hand pointing at the tile.
// It handles no touches itself: they reach the tile below, and the chord layer removes the overlay (node
// name "guideLayer") once the tile is touched. The view is built when the layer first enters the stage, so
// the properties must be set before that; later changes do not alter it.

#include "engine/Layer.h"
#include "engine/Math.h"

enum GUIDE_TYPE {
    GUIDE_TYPE_TAP = 0,   // short tile: tap
    GUIDE_TYPE_HOLD = 1,  // long tile: hold
};

class GuideLayer : public engine::Layer {
  public:
    /// Opacity of the dark veil around the hole.
    static constexpr int kVeilOpacity = 190;

    /// A new overlay with every property at its default; null on failure.
    static GuideLayer* create();

    virtual GUIDE_TYPE getGuideType();
    virtual void setGuideType(GUIDE_TYPE type);
    virtual float getClipRadius();
    virtual void setClipRadius(float radius);
    virtual engine::Rect getClipRect();
    virtual void setClipRect(engine::Rect rect);
    virtual engine::Vec2 getClipPos();
    virtual void setClipPos(engine::Vec2 position);

    /// Builds the view on the first entry (after the engine's own enter processing).
    void onEnter() override;

  protected:
    GuideLayer() = default;

  private:
    void buildView();

    GUIDE_TYPE m_guideType = GUIDE_TYPE_TAP;
    float m_clipRadius = 0.0f;
    engine::Rect m_clipRect;
    engine::Vec2 m_clipPos;
    bool m_viewBuilt = false;
};
