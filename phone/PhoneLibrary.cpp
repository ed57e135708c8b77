/*
 * Installs a JNI backend for the loading VM in the shared host bridge, then reports JNI 1.6 as
 * required.
 */
#include "phone/PhoneLibrary.h"

#include <memory>

#include "engine/HostBridge.h"
#include "engine/JniHost.h"

namespace phone {

jint connectHost(JavaVM* vm) {
    engine::HostBridge::instance().setBackend(std::make_unique<engine::JniHost>(vm));
    return JNI_VERSION_1_6;
}

}  // namespace phone

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    return phone::connectHost(vm);
}
