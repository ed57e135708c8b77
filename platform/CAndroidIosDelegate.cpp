/*
 * Forwards each operation by name to a static host method through the shared CJavaHelper, keeping
 * no state of its own.
 */
#include "platform/CAndroidIosDelegate.h"

#include "platform/CJavaHelper.h"

namespace {

CJavaHelper* helper() {
    return CSingleton<CJavaHelper>::getInstance();
}

}  // namespace

void CAndroidIosDelegate::doAlert(const char* text) {
    helper()->callStaticVoidStringFunction("alert", text);
}

void CAndroidIosDelegate::doRate() {
    helper()->callStaticVoidVoidFunction("doRate");
}

void CAndroidIosDelegate::doRequestFullAd() {
    helper()->callStaticVoidVoidFunction("doRequestFullAd");
}

void CAndroidIosDelegate::setBannerIsAtTop(bool top) {
    // The host's name for this lacks the "At" of the C++ method; the string must match the Java
    // side, not this class.
    helper()->callStaticVoidBoolFunction("setBannerIsTop", top);
}

void CAndroidIosDelegate::setBannerVisible(bool visible) {
    helper()->callStaticVoidBoolFunction("setBannerVisible", visible);
}

float CAndroidIosDelegate::getBannerHeight() {
    return helper()->callStaticFloatVoidFunction("getBannerHeight");
}
