#pragma once
// The native entry points that the host's toolkit classes call back, exported with C linkage under their
// JNI names. The FunctionLibrary ones may come from any thread: each hands its event to the main thread's
// queue, where the platform delegate turns it into a step on the scheduler. The others are accepted and
// change nothing.

#if __has_include(<jni.h>)
#include <jni.h>
#else
// Built without a JDK: only pointers cross these functions, so opaque types keep the same C entry points.
struct HqJniEnvironment;
using JNIEnv = HqJniEnvironment;
using jclass = void*;
using jstring = void*;
#define JNIEXPORT __attribute__((visibility("default")))
#define JNICALL
#endif

extern "C" {

/// A banner has been shown.
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_FunctionLibrary_onBannerShow(JNIEnv* env, jclass clazz);
/// A video advertisement ended.
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_FunctionLibrary_onVedioAdEnd(JNIEnv* env, jclass clazz);
/// A full-screen advertisement was closed.
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_FunctionLibrary_onInterstitialClosed(JNIEnv* env,
                                                                                     jclass clazz);
/// A full-screen advertisement was closed after a click.
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_FunctionLibrary_onInterstitialClickClosed(JNIEnv* env,
                                                                                          jclass clazz);

JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_RewardedAdsLibrary_onNativeRewardedAdLoaded(JNIEnv* env,
                                                                                            jclass clazz);
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_RewardedAdsLibrary_onRewardedAdViewed(JNIEnv* env,
                                                                                      jclass clazz);
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_RewardedAdsLibrary_onRewardedAdClicked(JNIEnv* env,
                                                                                       jclass clazz);
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_RewardedAdsLibrary_onRewardedAdCanceled(JNIEnv* env,
                                                                                        jclass clazz);
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_AdmobNativeUtils_onBannerHeightMeasured(JNIEnv* env,
                                                                                        jclass clazz);
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_SocialShareLibrary_onShareSuccess(JNIEnv* env, jclass clazz);
/// The message is not read: nothing on the native side shows it.
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_SocialShareLibrary_onShareError(JNIEnv* env, jclass clazz,
                                                                                jstring message);
JNIEXPORT void JNICALL Java_cn_brimvale_toolkit_SocialShareLibrary_onInviteSuccess(JNIEnv* env, jclass clazz);
}
