package cn.brimvale.toolkit;

public final class SocialShareLibrary {
    private SocialShareLibrary() {}

    public static native void onShareSuccess();
    public static native void onShareError(String message);
    public static native void onInviteSuccess();
}
