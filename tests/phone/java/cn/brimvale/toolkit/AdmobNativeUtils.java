package cn.brimvale.toolkit;

public final class AdmobNativeUtils {
    private AdmobNativeUtils() {}

    public static native void onBannerHeightMeasured();
}
