#pragma once
// The window's drawing area: its size in pixels, the design resolution the scenes lay themselves out in,
// and the policy that maps one onto the other. Screen coordinates are pixels with y down; design
// coordinates are points with y up.

#include <span>

#include "engine/Math.h"

namespace engine {

enum class ResolutionPolicy {
    ShowAll,      // the whole design area visible, uniformly scaled, letter-boxed
    NoBorder,     // the frame filled, uniformly scaled, parts of the design area cut off
    ExactFit,     // stretched to the frame
    FixedHeight,  // design height kept, width follows the frame's aspect ratio
    FixedWidth,   // design width kept, height follows the frame's aspect ratio
};

class View {
  public:
    View() = default;
    /// The drawing area's size in pixels (the host sets it and updates it on resize).
    void setFrameSize(float width, float height);
    const Size& getFrameSize() const { return frameSize_; }
    /// The design resolution and how it fits the frame.
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return designSize_; }
    ResolutionPolicy getResolutionPolicy() const { return policy_; }
    /// Where the design area lands in the frame, in pixels (origin top-left of the frame, may extend
    /// past it for NoBorder).
    const Rect& getViewport() const { return viewport_; }
    /// Pixels per design point, horizontally and vertically.
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    /// The part of the design area that is on screen, and its bottom-left corner in design points.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    /// Screen pixels (y down) to design points (y up).
    Vec2 convertToDesign(const Vec2& screen) const;
    /// Design points to screen pixels.
    Vec2 convertToScreen(const Vec2& design) const;

    /// Host input in screen pixels, converted and forwarded to the Director's event dispatcher.
    void handleTouchesBegan(std::span<const int> ids, std::span<const Vec2> screenPositions);
    void handleTouchesMoved(std::span<const int> ids, std::span<const Vec2> screenPositions);
    void handleTouchesEnded(std::span<const int> ids, std::span<const Vec2> screenPositions);
    void handleTouchesCancelled(std::span<const int> ids, std::span<const Vec2> screenPositions);

  private:
    void update();

    Size frameSize_{720.0f, 1280.0f};
    Size requestedDesign_{720.0f, 1280.0f};
    Size designSize_{720.0f, 1280.0f};
    ResolutionPolicy policy_ = ResolutionPolicy::ShowAll;
    Rect viewport_{0.0f, 0.0f, 720.0f, 1280.0f};
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
};

}  // namespace engine
