#pragma once
// The desktop's side of the host toolkit class "cn/brimvale/toolkit/FunctionLibrary": alerts become toasts,
// the rating request is thanked for (there is no store page), full-screen advertisements are acknowledged
// and never shown, and the banner is absent unless one is simulated. A simulated banner is a strip of the
// given height (design points) at the chosen edge of the design area, drawn while visible, and it is
// reported to the game through the onBannerShow entry point a moment after start, as a real host reports
// a banner once it has loaded.

#include <functional>
#include <string>

#include "engine/HostBridge.h"
#include "engine/Math.h"

namespace engine {
class Renderer;
}

namespace desktop {

class ToolkitHost {
  public:
    static constexpr const char* kClassPath = "cn/brimvale/toolkit/FunctionLibrary";
    /// Host time from start until a simulated banner is reported as shown.
    static constexpr float kBannerReportDelay = 0.5f;
    /// What the rating request shows.
    static constexpr const char* kThanksText = "Thank you for rating Harmony Quest!";

    using ToastFunction = std::function<void(const std::string& text)>;

    /// `toast` shows a short message over the scene (printed to stdout when empty); a banner is simulated
    /// when `simulatedBannerHeight` > 0.
    explicit ToolkitHost(ToastFunction toast, float simulatedBannerHeight = 0.0f);
    ToolkitHost(const ToolkitHost&) = delete;
    ToolkitHost& operator=(const ToolkitHost&) = delete;

    /// Registers the toolkit's methods; the host must outlive the registry's use of them.
    void registerOn(engine::HostRegistry& registry);
    /// Advances host time by `dt` seconds (once per frame, before it); reports a simulated banner through
    /// the onBannerShow entry point once kBannerReportDelay has passed.
    void advance(float dt);

    /// Whether a banner is simulated at all.
    bool hasBanner() const { return bannerHeight_ > 0.0f; }
    /// Whether the simulated banner has loaded (been reported to the game).
    bool bannerLoaded() const { return bannerLoaded_; }
    bool bannerIsTop() const { return bannerIsTop_; }
    bool bannerVisible() const { return bannerVisible_; }
    /// The height the game is told, in frame pixels as a phone's host measures it: the simulated height
    /// (design points) scaled by the view, once loaded; else 0.
    float reportedBannerHeight() const;
    /// Whether the strip is on screen now, and where, in a visible design area of `visibleSize` (design
    /// coordinates, origin bottom-left).
    bool bannerRect(engine::Size visibleSize, engine::Rect& out) const;
    /// Draws the strip, when on screen, over the frame through the engine renderer (design coordinates).
    void drawBanner(engine::Renderer& renderer, engine::Size visibleSize) const;

    /// Counts of the acknowledged requests (tests, diagnostics).
    int rateRequests() const { return rateRequests_; }
    int fullAdRequests() const { return fullAdRequests_; }

  private:
    void showToast(const std::string& text) const;

    ToastFunction toast_;
    float bannerHeight_ = 0.0f;
    bool bannerIsTop_ = true;
    bool bannerVisible_ = true;
    bool bannerLoaded_ = false;
    float clock_ = 0.0f;
    int rateRequests_ = 0;
    int fullAdRequests_ = 0;
};

}  // namespace desktop
