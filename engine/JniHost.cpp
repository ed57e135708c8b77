/*
 * Reaches static Java methods through JNI on behalf of the host bridge. A look-up parses the
 * signature, refuses types that cannot be passed, and stores the class and method id under an
 * integer handle. A call copies that record, converts the arguments, picks the JNI function by
 * result type and converts the result back. The mutex guards the handle table during look-ups,
 * calls and releases, but is not held while Java runs. Strings cross as UTF-16, and exceptions are
 * cleared before control returns to the game.
 */
#include "engine/JniHost.h"

#include <optional>
#include <vector>

#include "engine/Log.h"

namespace engine {

namespace {

constexpr std::string_view kStringType = "Ljava/lang/String;";

/// A method signature split into its argument types and result type, each one JNI type descriptor
/// ("I", "Z", "Ljava/lang/String;", "[I" ...).
struct Signature {
    // Views into the parsed text, which must outlive them.
    std::vector<std::string_view> params;
    std::string_view result;
};

/// One type descriptor at the front of `text`, or empty when there is none.
std::string_view takeType(std::string_view text) {
    // Leading '[' belong to the type: "[[I)V" gives "[[I".
    size_t end = 0;
    while (end < text.size() && text[end] == '[') {
        ++end;
    }
    if (end >= text.size()) {
        return {};
    }
    if (text[end] == 'L') {
        const size_t semicolon = text.find(';', end);
        return semicolon == std::string_view::npos ? std::string_view() : text.substr(0, semicolon + 1);
    }
    // 'V' passes here because a result may be void; parseSignature refuses it as an argument.
    return std::string_view("ZBCSIJFDV").find(text[end]) == std::string_view::npos ? std::string_view()
                                                                                   : text.substr(0, end + 1);
}

/// Whether calls can be made with this signature: int, boolean, float and string arguments; a void, int,
/// boolean, float or object result.
bool isCallable(const Signature& signature) {
    for (std::string_view type : signature.params) {
        if (type != "I" && type != "Z" && type != "F" && type != kStringType) {
            return false;
        }
    }
    // front() needs a non-empty result, which parseSignature guarantees. Long and double results
    // are refused.
    const std::string_view result = signature.result;
    return result == "V" || result == "I" || result == "Z" || result == "F" || result.front() == 'L' ||
           result.front() == '[';
}

// "(ILjava/lang/String;)V" gives the arguments "I" and "Ljava/lang/String;" and the result "V".
// Text that does not parse to its very end gives nullopt.
std::optional<Signature> parseSignature(std::string_view text) {
    if (text.empty() || text.front() != '(') {
        return std::nullopt;
    }
    Signature signature;
    text.remove_prefix(1);
    while (!text.empty() && text.front() != ')') {
        const std::string_view type = takeType(text);
        if (type.empty() || type == "V") {
            return std::nullopt;
        }
        signature.params.push_back(type);
        text.remove_prefix(type.size());
    }
    if (text.empty()) {
        return std::nullopt;
    }
    text.remove_prefix(1);
    signature.result = takeType(text);
    // "()VI" fails here: the result "V" is one character long, the remaining text two.
    if (signature.result.empty() || signature.result.size() != text.size()) {
        return std::nullopt;
    }
    return signature;
}

/// Detaches, at its end, a thread that the backend attached.
struct ThreadDetacher {
    JavaVM* vm = nullptr;
    ~ThreadDetacher() {
        if (vm != nullptr) {
            vm->DetachCurrentThread();
        }
    }
};

/// Attaches the calling thread as a daemon. The parameter type of the VM's attach function differs between
/// JNI headers (void** or JNIEnv**); it is taken from the function itself.
template <typename EnvOut>
jint attachDaemon(JavaVM* vm, JNIEnv** env, jint (JavaVM::*attach)(EnvOut, void*)) {
    // A daemon thread does not hold up the VM's shutdown.
    return (vm->*attach)(reinterpret_cast<EnvOut>(env), nullptr);
}

/// Appends the UTF-16 code units of one code point.
void appendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        // U+1F600 leaves 0xF600: its upper bits 0x3D give 0xD83D, its lower ten bits 0x200 give
        // 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// Writes one to four bytes by size: U+20AC takes the three-byte branch and becomes E2 82 AC.
// Surrogates must be gone by now; hostStringText joins pairs and replaces lone ones first.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u16string utf8ToUtf16(std::string_view text) {
    constexpr char32_t kReplacement = 0xFFFD;
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // The length test comes first, so a sequence cut off by the end of the text is not read
        // past it.
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused.
        valid = valid && c >= kSmallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        appendUtf16(out, valid ? c : kReplacement);
        // Bad input advances by one byte only, so a good character right behind a broken sequence
        // is kept; C0 80 gives two replacements.
        i += valid ? length : 1;
    }
    return out;
}

}  // namespace

// JNI's NewStringUTF expects modified UTF-8, so the text goes over as UTF-16 with an explicit
// length, which also keeps embedded zero characters. Returns a local reference that the caller
// deletes, or null on failure.
jstring newHostString(JNIEnv* env, std::string_view utf8) {
    const std::u16string units = utf8ToUtf16(utf8);
    static_assert(sizeof(jchar) == sizeof(char16_t));
    return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

std::string hostStringText(JNIEnv* env, jstring text) {
    if (text == nullptr) {
        return {};
    }
    const jsize length = env->GetStringLength(text);
    std::u16string units(static_cast<size_t>(length), u'\0');
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        appendUtf8(out, c);
    }
    return out;
}

JniHost::JniHost(JavaVM* vm) : vm_(vm) {}

JniHost::~JniHost() {
    // Class references still held belong to their threads; those of this thread are given back. A thread
    // the VM does not know holds none, and is not attached just for this.
    void* env = nullptr;
    if (vm_ != nullptr && vm_->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK) {
        for (auto& [id, method] : methods_) {
            static_cast<JNIEnv*>(env)->DeleteLocalRef(method.cls);
        }
    }
}

// Gives the calling thread's environment, attaching the thread if the VM does not know it yet;
// null when that fails. An environment is valid on its own thread alone, so it is fetched for each
// operation and not stored.
JNIEnv* JniHost::currentEnv() {
    if (vm_ == nullptr) {
        return nullptr;
    }
    void* known = nullptr;
    const jint status = vm_->GetEnv(&known, JNI_VERSION_1_6);
    if (status == JNI_OK) {
        return static_cast<JNIEnv*>(known);
    }
    JNIEnv* env = nullptr;
    if (status != JNI_EDETACHED || attachDaemon(vm_, &env, &JavaVM::AttachCurrentThreadAsDaemon) != JNI_OK) {
        log("JNI: no environment for this thread");
        return nullptr;
    }
    // Reached just by threads attached here, so a thread the VM already knew is not detached. The
    // detacher runs as the thread ends.
    thread_local ThreadDetacher detacher;
    detacher.vm = vm_;
    return env;
}

size_t JniHost::heldMethods() const {
    std::lock_guard lock(mutex_);
    return methods_.size();
}

// Few JNI functions may be called while an exception is pending, so it is cleared before going on.
// True means that the step failed and its result must be dropped.
bool JniHost::clearException(JNIEnv* env, const char* what, const Method& method) {
    if (!env->ExceptionCheck()) {
        return false;
    }
    env->ExceptionClear();
    log("JNI: %s of %s.%s %s threw an exception", what, method.classPath.c_str(), method.name.c_str(),
        method.signature.c_str());
    return true;
}

int JniHost::findStaticMethod(const std::string& classPath, const std::string& name,
                              const std::string& signature) {
    const std::optional<Signature> parsed = parseSignature(signature);
    if (!parsed || !isCallable(*parsed)) {
        log("JNI: cannot call methods of signature %s", signature.c_str());
        return -1;
    }
    JNIEnv* env = currentEnv();
    if (env == nullptr) {
        return -1;
    }
    Method method{nullptr, nullptr, classPath, name, signature};
    // A local reference, tied to this thread: calls and the release for this handle belong on the
    // thread of the look-up.
    method.cls = env->FindClass(classPath.c_str());
    if (method.cls == nullptr || clearException(env, "the class look-up", method)) {
        // A null class skips clearException through the ||, so its exception is cleared here.
        env->ExceptionClear();
        return -1;
    }
    method.id = env->GetStaticMethodID(method.cls, name.c_str(), signature.c_str());
    if (method.id == nullptr || clearException(env, "the method look-up", method)) {
        env->ExceptionClear();  // NoSuchMethodError
        env->DeleteLocalRef(method.cls);
        return -1;
    }
    // Taken after the JNI work, for the table and the id counter alone.
    std::lock_guard lock(mutex_);
    // Ids are not reused soon, so a stale handle finds nothing rather than another method.
    int id = nextId_;
    while (methods_.count(id) != 0) {
        id = (id + 1) & 0x7FFFFFFF;
    }
    nextId_ = (id + 1) & 0x7FFFFFFF;
    methods_.emplace(id, std::move(method));
    return id;
}

// An unknown handle, a missing environment, a wrong argument count or type, or an exception gives
// no value, which the bridge's typed calls turn into 0, false or "".
HostValue JniHost::callStaticMethod(int methodId, std::span<const HostValue> args) {
    Method method;
    {
        std::lock_guard lock(mutex_);
        const auto it = methods_.find(methodId);
        if (it == methods_.end()) {
            return {};
        }
        // The copy lets the lock end before Java runs, so the called method may itself use the
        // bridge. It also owns the text that the parsed signature points into.
        method = it->second;
    }
    JNIEnv* env = currentEnv();
    const std::optional<Signature> signature = parseSignature(method.signature);
    if (env == nullptr || !signature) {
        return {};
    }
    // The call functions ending in A read one jvalue per argument in the signature, so a short
    // list would be read past its end.
    if (signature->params.size() != args.size()) {
        log("JNI: %s.%s %s called with %zu arguments", method.classPath.c_str(), method.name.c_str(),
            method.signature.c_str(), args.size());
        return {};
    }

    std::vector<jvalue> values(args.size());
    std::vector<jobject> made;  // local references to delete after the call
    auto release = [&] {
        for (jobject ref : made) {
            env->DeleteLocalRef(ref);
        }
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view type = signature->params[i];
        const HostValue& arg = args[i];
        bool converted = true;
        // Types must match exactly: an int passed for "F" is refused, not converted.
        if (type == "I" && std::holds_alternative<int>(arg)) {
            values[i].i = std::get<int>(arg);
        } else if (type == "Z" && std::holds_alternative<bool>(arg)) {
            values[i].z = std::get<bool>(arg) ? JNI_TRUE : JNI_FALSE;
        } else if (type == "F" && std::holds_alternative<float>(arg)) {
            values[i].f = std::get<float>(arg);
        } else if (type == kStringType && std::holds_alternative<std::string>(arg)) {
            jstring text = newHostString(env, std::get<std::string>(arg));
            if (text == nullptr) {
                clearException(env, "making a string argument", method);
                release();
                return {};
            }
            made.push_back(text);
            values[i].l = text;
        } else {
            converted = false;
        }
        if (!converted) {
            log("JNI: argument %zu of %s.%s %s has the wrong type", i + 1, method.classPath.c_str(),
                method.name.c_str(), method.signature.c_str());
            release();
            return {};
        }
    }

    HostValue result;
    const jvalue* argv = values.data();
    const std::string_view type = signature->result;
    if (type == "V") {
        env->CallStaticVoidMethodA(method.cls, method.id, argv);
    } else if (type == "Z") {
        result = env->CallStaticBooleanMethodA(method.cls, method.id, argv) == JNI_TRUE;
    } else if (type == "I") {
        result = static_cast<int>(env->CallStaticIntMethodA(method.cls, method.id, argv));
    } else if (type == "F") {
        result = static_cast<float>(env->CallStaticFloatMethodA(method.cls, method.id, argv));
    } else {
        jobject object = env->CallStaticObjectMethodA(method.cls, method.id, argv);
        // A null string stays "no value". Other objects and arrays are not read, though their
        // reference is still deleted.
        if (object != nullptr && !env->ExceptionCheck()) {
            if (type == kStringType) {
                result = hostStringText(env, static_cast<jstring>(object));
            }
        }
        if (object != nullptr) {
            made.push_back(object);
        }
    }
    // After an exception the returned value means nothing, so it is dropped.
    if (clearException(env, "a call", method)) {
        result = HostValue{};
    }
    // A native thread that does not return to Java keeps its local references until they are
    // deleted, so each call cleans up its own.
    release();
    return result;
}

// Erasing under the lock hands the class to one caller; a second release of the same handle finds
// nothing. The reference is deleted after unlocking.
void JniHost::releaseMethod(int methodId) {
    jclass cls = nullptr;
    {
        std::lock_guard lock(mutex_);
        const auto it = methods_.find(methodId);
        if (it == methods_.end()) {
            return;
        }
        cls = it->second.cls;
        methods_.erase(it);
    }
    if (JNIEnv* env = currentEnv()) {
        env->DeleteLocalRef(cls);
    }
}

}  // namespace engine
