#pragma once
// The game as the native library of a phone application: loading the library connects the host bridge
// to the Java classes of the VM that loads it.

#include <jni.h>

namespace phone {

/// Makes the host bridge call the static Java methods of `vm` (the JNI backend) and gives the JNI version
/// the library needs.
jint connectHost(JavaVM* vm);

}  // namespace phone

extern "C" {
/// Run by the VM when it loads the library.
JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* reserved);
}
