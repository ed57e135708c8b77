#pragma once
// The design resolution and the scale factors that lay out backgrounds and HUD elements on screens whose
// aspect ratio differs from the 720 x 1280 design.

#include "engine/Math.h"

class GameConfig {
  public:
    virtual ~GameConfig() = default;

    /// The one instance; the first call computes the fit from the view's frame size.
    static GameConfig* getInstance();
    /// The size the art is designed for: 320 x 480 until launch sets 720 x 1280.
    static engine::Size getDesignDeviceSize();
    static void setDesignDeviceSize(const engine::Size& size);
    /// Gives the computed design resolution to the view, showing all of it and letter-boxing the rest.
    static void adpativeScreen();

    /// Fits the design device size into the view's frame: the design resolution keeps the whole design
    /// area and extends it along the axis in which the screen has more room.
    void initData();

    virtual engine::Size getDesignResolutionSize();
    virtual void setDesignResolutionSize(engine::Size value);
    virtual float getBgScale();
    virtual void setBgScale(float value);
    virtual float getDesignWScale();
    virtual void setDesignWScale(float value);
    virtual float getDesignHScale();
    virtual void setDesignHScale(float value);

  protected:
    GameConfig() = default;

    engine::Size DesignResolutionSize{0, 0};
    float BgScale = 1.0f;
    float DesignWScale = 1.0f;
    float DesignHScale = 1.0f;

  private:
    static GameConfig* instance;
    static engine::Size _designDeviceSize;
};
