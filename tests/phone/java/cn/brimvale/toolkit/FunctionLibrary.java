package cn.brimvale.toolkit;

import hqtest.HostCalls;

/** The toolkit's side: records every request; the banner height is what the test sets. */
public final class FunctionLibrary {
    private static float bannerHeight = 0f;

    private FunctionLibrary() {}

    public static void setBannerHeightForTest(float height) { bannerHeight = height; }

    public static void alert(String text) { HostCalls.record(text); }
    public static void doRate() { HostCalls.record(); }
    public static void doRequestFullAd() { HostCalls.record(); }
    public static void setBannerIsTop(boolean top) { HostCalls.record(top); }
    public static void setBannerVisible(boolean visible) { HostCalls.record(visible); }
    public static float getBannerHeight() {
        HostCalls.record();
        return bannerHeight;
    }

    public static native void onBannerShow();
    public static native void onVedioAdEnd();
    public static native void onInterstitialClosed();
    public static native void onInterstitialClickClosed();
}
