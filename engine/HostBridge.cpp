/*
 * Gives the game one way to call static methods of the host through a replaceable backend.
 * HostBridge turns a class path, name and signature into a handle, passes that handle back for
 * calls and converts the resulting HostValue to the type wanted. HostRegistry answers from a table
 * of C++ functions whose indices are the handles; RecordingHost adds a log of calls and a second
 * range of handles for accepted classes. A handle has meaning just for the backend that gave it,
 * so look methods up again after setBackend.
 */
#include "engine/HostBridge.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/SingletonRegistry.h"

namespace engine {

HostBridge& HostBridge::instance() {
    static HostBridge bridge;
    // The static initialiser runs the registration once, on the first call. The callback swaps the
    // installed backend for an empty registry, so the bridge still has one to answer calls
    // afterwards.
    static const bool registered =
        (registerSingleton(&bridge, "HostBridge", SingletonScope::Engine, [] { bridge.setBackend(nullptr); }),
         true);
    (void)registered;
    return bridge;
}

HostBridge::HostBridge() : backend_(std::make_unique<HostRegistry>()) {}

void HostBridge::setBackend(std::unique_ptr<HostBackend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<HostRegistry>();
}

HostBackend& HostBridge::backend() {
    return *backend_;
}

bool HostBridge::getStaticMethodInfo(HostMethodInfo& info, const char* classPath, const char* methodName,
                                     const char* signature) {
    // Starts from a blank info, so a failed look-up into a reused one leaves no old handle behind.
    info = HostMethodInfo{};
    info.classPath = classPath ? classPath : "";
    info.methodName = methodName ? methodName : "";
    info.signature = signature ? signature : "";
    const int id = backend_->findStaticMethod(info.classPath, info.methodName, info.signature);
    if (id < 0) {
        log("Failed to find static method id of %s.%s %s", info.classPath.c_str(), info.methodName.c_str(),
            info.signature.c_str());
        return false;
    }
    info.methodId = id;
    info.valid = true;
    return true;
}

HostValue HostBridge::call(const HostMethodInfo& info, std::span<const HostValue> args) {
    if (!info.valid || info.methodId < 0) {
        // No value: the typed callers then fall through to their own zero, false or empty string.
        return {};
    }
    return backend_->callStaticMethod(info.methodId, args);
}

void HostBridge::callStaticVoidMethod(const HostMethodInfo& info, std::span<const HostValue> args) {
    call(info, args);
}

float HostBridge::callStaticFloatMethod(const HostMethodInfo& info, std::span<const HostValue> args) {
    const HostValue result = call(info, args);
    if (const float* f = std::get_if<float>(&result)) {
        return *f;
    }
    if (const int* i = std::get_if<int>(&result)) {
        return static_cast<float>(*i);
    }
    // A bool or string result counts as 0 here, while callStaticIntMethod maps true to 1.
    return 0.0f;
}

int HostBridge::callStaticIntMethod(const HostMethodInfo& info, std::span<const HostValue> args) {
    const HostValue result = call(info, args);
    if (const int* i = std::get_if<int>(&result)) {
        return *i;
    }
    if (const float* f = std::get_if<float>(&result)) {
        return static_cast<int>(*f);
    }
    if (const bool* b = std::get_if<bool>(&result)) {
        return *b ? 1 : 0;
    }
    return 0;
}

bool HostBridge::callStaticBoolMethod(const HostMethodInfo& info, std::span<const HostValue> args) {
    const HostValue result = call(info, args);
    if (const bool* b = std::get_if<bool>(&result)) {
        return *b;
    }
    if (const int* i = std::get_if<int>(&result)) {
        return *i != 0;
    }
    // A float result ends here too: 1.0f gives false, where an int 1 gives true.
    return false;
}

std::string HostBridge::callStaticStringMethod(const HostMethodInfo& info, std::span<const HostValue> args) {
    // Not const, so that the string can be moved out rather than copied.
    HostValue result = call(info, args);
    if (std::string* s = std::get_if<std::string>(&result)) {
        return std::move(*s);
    }
    return {};
}

void HostBridge::deleteLocalRef(HostMethodInfo& info) {
    if (info.valid && info.methodId >= 0) {
        backend_->releaseMethod(info.methodId);
    }
    // Cleared after the release, so a second call with this `info` releases nothing; the names
    // stay in it.
    info.valid = false;
    info.methodId = -1;
}

HostValue defaultHostValue(const std::string& signature) {
    // The result type follows the last ')': "(IF)Z" leaves "Z" and gives false, while text without
    // a ')' gives no value.
    const size_t close = signature.rfind(')');
    const std::string ret = close == std::string::npos ? std::string() : signature.substr(close + 1);
    if (ret.empty() || ret == "V") {
        return {};
    }
    switch (ret[0]) {
        case 'Z':
            return false;
        case 'F':
        case 'D':
            return 0.0f;
        case 'I':
        case 'J':
        case 'S':
        case 'B':
        case 'C':
            return 0;
        case 'L':
            return ret == "Ljava/lang/String;" ? HostValue(std::string()) : HostValue();
        default:
            return {};
    }
}

void HostRegistry::registerMethod(const std::string& classPath, const std::string& name,
                                  const std::string& signature, Function function) {
    for (Entry& e : entries_) {
        if (e.classPath == classPath && e.name == name && e.signature == signature) {
            // Replacing keeps the entry's index, so handles found earlier call the new function,
            // even if the class was unregistered in between.
            e.function = std::move(function);
            return;
        }
    }
    entries_.push_back(Entry{classPath, name, signature, std::move(function)});
}

void HostRegistry::unregisterClass(const std::string& classPath) {
    for (Entry& e : entries_) {
        if (e.classPath == classPath) {
            e.function = nullptr;
        }
    }
}

int HostRegistry::findStaticMethod(const std::string& classPath, const std::string& name,
                                   const std::string& signature) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        // An emptied entry keeps its names but is passed over here until it is registered again.
        if (e.function && e.classPath == classPath && e.name == name && e.signature == signature) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

HostValue HostRegistry::callStaticMethod(int methodId, std::span<const HostValue> args) {
    const Entry* e = entry(methodId);
    if (!e || !e->function) {
        return {};
    }
    // Copy: the function may register further methods and so move the entries.
    Function function = e->function;
    return function(args);
}

// The pointer lasts until the next registerMethod, which may move the entries.
const HostRegistry::Entry* HostRegistry::entry(int methodId) const {
    if (methodId < 0 || static_cast<size_t>(methodId) >= entries_.size()) {
        return nullptr;
    }
    return &entries_[static_cast<size_t>(methodId)];
}

// Registered functions come first; after them an accepted class gets a handle of its own. The
// first such look-up gives 1048576 (kAcceptedBase + 0), the next new method 1048577, and a
// repeated look-up its earlier number again.
int RecordingHost::findStaticMethod(const std::string& classPath, const std::string& name,
                                    const std::string& signature) {
    const int id = HostRegistry::findStaticMethod(classPath, name, signature);
    if (id >= 0) {
        return id;
    }
    if (std::find(acceptedClasses_.begin(), acceptedClasses_.end(), classPath) == acceptedClasses_.end()) {
        return -1;
    }
    for (size_t i = 0; i < accepted_.size(); ++i) {
        const Call& c = accepted_[i];
        if (c.classPath == classPath && c.name == name && c.signature == signature) {
            return kAcceptedBase + static_cast<int>(i);
        }
    }
    accepted_.push_back(Call{classPath, name, signature, {}});
    return kAcceptedBase + static_cast<int>(accepted_.size() - 1);
}

HostValue RecordingHost::callStaticMethod(int methodId, std::span<const HostValue> args) {
    // Handles from the base up index accepted_; lower ones belong to the registry.
    if (methodId >= kAcceptedBase) {
        const auto index = static_cast<size_t>(methodId - kAcceptedBase);
        if (index >= accepted_.size()) {
            return {};
        }
        Call call = accepted_[index];
        call.args.assign(args.begin(), args.end());
        calls_.push_back(call);
        return defaultHostValue(call.signature);
    }
    const Entry* e = entry(methodId);
    if (!e) {
        return {};
    }
    // Recorded before the function runs, so calls it makes in turn come later in the list. A call
    // through the handle of an unregistered method is recorded too.
    calls_.push_back(Call{e->classPath, e->name, e->signature, {args.begin(), args.end()}});
    return HostRegistry::callStaticMethod(methodId, args);
}

void RecordingHost::acceptClass(const std::string& classPath) {
    if (std::find(acceptedClasses_.begin(), acceptedClasses_.end(), classPath) == acceptedClasses_.end()) {
        acceptedClasses_.push_back(classPath);
    }
}

std::vector<RecordingHost::Call> RecordingHost::callsTo(const std::string& name) const {
    std::vector<Call> out;
    // Matches the name alone, so calls to different classes come back together.
    for (const Call& c : calls_) {
        if (c.name == name) {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace engine
