#pragma once
// The one facade through which the game reaches the host's banner, full-screen advertisement, rating and
// alert services. It remembers the banner wishes and applies them again when the host reports a banner,
// adds a fixed margin to the banner height, and turns host reports into steps on the main thread's
// scheduler that post "BannerShow" and "BannerShow2".

#include "engine/Ref.h"

namespace engine {
class ActionInstant;
}

class CPlatformDelegate : public engine::Ref {
  public:
    /// Added to the host's banner height, so layouts keep clear of the banner's edge.
    static constexpr float kBannerMargin = 15.0f;
    /// Delays of the steps that follow host reports, in seconds.
    static constexpr float kBannerStepDelay = 0.1f;
    static constexpr float kCloseStepDelay = 0.5f;

    /// The instance, built on the first call (it points the host call helper at the toolkit class).
    static CPlatformDelegate* getInstance();

    ~CPlatformDelegate() override;

    /// Run after each banner report (retained; the action runs with the target its creator gave it).
    virtual engine::ActionInstant* getBannerShowCall() { return m_bannerShowCall; }
    virtual void setBannerShowCall(engine::ActionInstant* action);
    /// Run when the player asks to rate, before the host opens the rating page (retained).
    virtual engine::ActionInstant* getRateTouchCallBack() { return m_rateTouchCallBack; }
    virtual void setRateTouchCallBack(engine::ActionInstant* action);
    /// Whether the last full-screen advertisement was closed through a click.
    virtual bool getIsClickCloseFinish() { return m_isClickCloseFinish; }
    virtual void setIsClickCloseFinish(bool finished) { m_isClickCloseFinish = finished; }

    /// Remembers the wish and tells the host.
    void setBannerVisible(bool visible);
    void setBannerIsAtTop(bool top);
    /// The host's banner height plus kBannerMargin (so 15 without a host).
    float getBannerHeight();
    /// The host has shown a banner: the banner step runs 0.1 s later (once, however many reports arrive).
    void onBannerShow();
    void doRequestFullAd();
    void onFullAdClose();
    void onFullAdClickClose();
    void doVedioPlayCallBack();
    /// Runs the rate callback if set, then asks the host to open the rating page.
    void doRate();
    /// Shows a short message through the host.
    void doAlert(const char* text);

    bool getBannerIsShown() const { return m_bannerShown; }
    bool getBannerIsAtTop() const { return m_bannerAtTop; }
    bool getBannerVisibleWish() const { return m_bannerVisible; }

  private:
    CPlatformDelegate();
    void runLater(const char* step, float delay, void (CPlatformDelegate::*stepFunction)());
    void bannerStep();
    void closeStep();
    void vedioEndStep();

    engine::ActionInstant* m_bannerShowCall = nullptr;
    engine::ActionInstant* m_rateTouchCallBack = nullptr;
    bool m_isClickCloseFinish = false;
    bool m_bannerShown = false;
    bool m_bannerAtTop = true;
    bool m_bannerVisible = true;
};
