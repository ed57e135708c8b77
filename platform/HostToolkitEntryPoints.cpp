#include "platform/HostToolkitEntryPoints.h"

#include "engine/Director.h"
#include "platform/CPlatformDelegate.h"

namespace {

// The host may deliver its reports on a thread of its own (a phone's UI thread); the delegate and the
// scheduler belong to the main thread, so the report is handed over there first.
void onMainThread(void (CPlatformDelegate::*report)()) {
    engine::Director::instance().performInMainThread(
        [report] { (CPlatformDelegate::getInstance()->*report)(); });
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_FunctionLibrary_onBannerShow(JNIEnv*, jclass) {
    onMainThread(&CPlatformDelegate::onBannerShow);
}

JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_FunctionLibrary_onVedioAdEnd(JNIEnv*, jclass) {
    onMainThread(&CPlatformDelegate::doVedioPlayCallBack);
}

JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_FunctionLibrary_onInterstitialClosed(JNIEnv*, jclass) {
    onMainThread(&CPlatformDelegate::onFullAdClose);
}

JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_FunctionLibrary_onInterstitialClickClosed(JNIEnv*, jclass) {
    onMainThread(&CPlatformDelegate::onFullAdClickClose);
}

// The host's other toolkit classes may report these; no scene depends on them.
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_RewardedAdsLibrary_onNativeRewardedAdLoaded(JNIEnv*, jclass) {
}
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_RewardedAdsLibrary_onRewardedAdViewed(JNIEnv*, jclass) {}
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_RewardedAdsLibrary_onRewardedAdClicked(JNIEnv*, jclass) {}
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_RewardedAdsLibrary_onRewardedAdCanceled(JNIEnv*, jclass) {}
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_AdmobNativeUtils_onBannerHeightMeasured(JNIEnv*, jclass) {}
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_SocialShareLibrary_onShareSuccess(JNIEnv*, jclass) {}
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_SocialShareLibrary_onShareError(JNIEnv*, jclass, jstring) {}
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_SocialShareLibrary_onInviteSuccess(JNIEnv*, jclass) {}
}
