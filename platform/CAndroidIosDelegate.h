#pragma once
// The platform operations, each mapped onto one static method of the host toolkit class. No policy here:
// the platform delegate decides what to call and when.

#include "guilib/Classes/gui/CSingleton.h"

class CAndroidIosDelegate {
  public:
    /// Host "alert": shows the text briefly.
    void doAlert(const char* text);
    /// Host "doRate": opens the rating page.
    void doRate();
    /// Host "doRequestFullAd": loads a full-screen advertisement.
    void doRequestFullAd();
    /// Host "setBannerIsTop".
    void setBannerIsAtTop(bool top);
    /// Host "setBannerVisible".
    void setBannerVisible(bool visible);
    /// Host "getBannerHeight" in the host's screen units; 0 without a host.
    float getBannerHeight();

  private:
    friend class CSingleton<CAndroidIosDelegate>;
    CAndroidIosDelegate() = default;
};
