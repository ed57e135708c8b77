package hqtest;

import cn.brimvale.toolkit.AdmobNativeUtils;
import cn.brimvale.toolkit.FunctionLibrary;
import cn.brimvale.toolkit.RewardedAdsLibrary;
import cn.brimvale.toolkit.SocialShareLibrary;

/** The host application's side: loads the game's native library and reports events to it. */
public final class HostApp {
    private HostApp() {}

    public static void loadGame() {
        System.loadLibrary("harmonyquest");
    }

    /** Calls the native entry point `name` of the toolkit classes, as the host does for that event. */
    public static void report(String name) {
        switch (name) {
            case "onBannerShow": FunctionLibrary.onBannerShow(); break;
            case "onVedioAdEnd": FunctionLibrary.onVedioAdEnd(); break;
            case "onInterstitialClosed": FunctionLibrary.onInterstitialClosed(); break;
            case "onInterstitialClickClosed": FunctionLibrary.onInterstitialClickClosed(); break;
            case "onNativeRewardedAdLoaded": RewardedAdsLibrary.onNativeRewardedAdLoaded(); break;
            case "onRewardedAdViewed": RewardedAdsLibrary.onRewardedAdViewed(); break;
            case "onRewardedAdClicked": RewardedAdsLibrary.onRewardedAdClicked(); break;
            case "onRewardedAdCanceled": RewardedAdsLibrary.onRewardedAdCanceled(); break;
            case "onBannerHeightMeasured": AdmobNativeUtils.onBannerHeightMeasured(); break;
            case "onShareSuccess": SocialShareLibrary.onShareSuccess(); break;
            case "onShareError": SocialShareLibrary.onShareError("no network"); break;
            case "onInviteSuccess": SocialShareLibrary.onInviteSuccess(); break;
            default: throw new IllegalArgumentException(name);
        }
    }
}
