/*
 * Calls static host methods by name through the host bridge. Each operation looks the method up in
 * the class set by setClassPath, using the JNI signature of its argument shape, then makes the
 * call and gives back the local reference the lookup produced. The class path must therefore be
 * set before the first call.
 */
#include "platform/CJavaHelper.h"

#include <array>

#include "engine/HostBridge.h"

void CJavaHelper::callStaticVoidVoidFunction(const char* name) {
    engine::HostBridge& bridge = engine::HostBridge::instance();
    engine::HostMethodInfo info;
    if (!bridge.getStaticMethodInfo(info, m_classPath.c_str(), name, "()V")) {
        return;
    }
    bridge.callStaticVoidMethod(info);
    bridge.deleteLocalRef(info);
}

float CJavaHelper::callStaticFloatVoidFunction(const char* name) {
    engine::HostBridge& bridge = engine::HostBridge::instance();
    engine::HostMethodInfo info;
    if (!bridge.getStaticMethodInfo(info, m_classPath.c_str(), name, "()F")) {
        return 0.0f;
    }
    // Held in a local so the reference can be released before returning.
    const float result = bridge.callStaticFloatMethod(info);
    bridge.deleteLocalRef(info);
    return result;
}

void CJavaHelper::callStaticVoidBoolFunction(const char* name, bool value) {
    engine::HostBridge& bridge = engine::HostBridge::instance();
    engine::HostMethodInfo info;
    if (!bridge.getStaticMethodInfo(info, m_classPath.c_str(), name, "(Z)V")) {
        return;
    }
    const std::array<engine::HostValue, 1> args = {value};
    bridge.callStaticVoidMethod(info, args);
    bridge.deleteLocalRef(info);
}

void CJavaHelper::callStaticVoidStringFunction(const char* name, const char* text) {
    engine::HostBridge& bridge = engine::HostBridge::instance();
    engine::HostMethodInfo info;
    if (!bridge.getStaticMethodInfo(info, m_classPath.c_str(), name, "(Ljava/lang/String;)V")) {
        return;
    }
    // Constructing a std::string from a null pointer is undefined, hence the substitution.
    const std::array<engine::HostValue, 1> args = {std::string(text != nullptr ? text : "")};
    bridge.callStaticVoidMethod(info, args);
    bridge.deleteLocalRef(info);
}
