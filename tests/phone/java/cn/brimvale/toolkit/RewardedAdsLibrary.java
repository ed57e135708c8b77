package cn.brimvale.toolkit;

public final class RewardedAdsLibrary {
    private RewardedAdsLibrary() {}

    public static native void onNativeRewardedAdLoaded();
    public static native void onRewardedAdViewed();
    public static native void onRewardedAdClicked();
    public static native void onRewardedAdCanceled();
}
