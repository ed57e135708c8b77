#pragma once
// The host bridge's backend on a phone: static methods of the host application's Java classes, reached
// through JNI. Built only where the JDK's jni.h is found.
//
// A look-up finds the class (a local reference, held until releaseMethod) and the static method id; a
// call converts the arguments after the method's signature (int "I", boolean "Z", float "F" and
// "Ljava/lang/String;"), calls, and turns the result back (void, int, boolean, float or string). Every
// other local reference made for a call (argument and result strings) is deleted before the call returns.
// A Java exception thrown by a look-up or a call is cleared and logged; the call then gives no value, so
// the bridge answers with its defaults. The environment is the calling thread's own: a thread the VM does
// not know yet is attached (as a daemon) on its first call and detached when it ends. A look-up's class
// reference belongs to the thread that made it, so look-up, calls and release happen on one thread, as
// every caller of the bridge does.

#include <jni.h>

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/HostBridge.h"

namespace engine {

class JniHost : public HostBackend {
  public:
    /// Calls go to the classes of `vm`, which must outlive this backend.
    explicit JniHost(JavaVM* vm);
    ~JniHost() override;
    JniHost(const JniHost&) = delete;
    JniHost& operator=(const JniHost&) = delete;

    int findStaticMethod(const std::string& classPath, const std::string& name,
                         const std::string& signature) override;
    HostValue callStaticMethod(int methodId, std::span<const HostValue> args) override;
    void releaseMethod(int methodId) override;

    /// The calling thread's environment, attaching the thread when the VM does not know it yet; null when
    /// that fails.
    JNIEnv* currentEnv();
    /// How many look-ups hold a class reference now.
    size_t heldMethods() const;

  private:
    struct Method {
        jclass cls = nullptr;  // local reference of the thread that looked it up
        jmethodID id = nullptr;
        std::string classPath, name, signature;
    };
    bool clearException(JNIEnv* env, const char* what, const Method& method);

    JavaVM* vm_;
    mutable std::mutex mutex_;
    std::unordered_map<int, Method> methods_;
    int nextId_ = 0;
};

/// A host string from UTF-8 text; bytes that are not UTF-8 become U+FFFD. Null when the VM cannot make
/// one (out of memory: the exception is left pending).
jstring newHostString(JNIEnv* env, std::string_view utf8);
/// The UTF-8 text of a host string ("" for null).
std::string hostStringText(JNIEnv* env, jstring text);

}  // namespace engine
