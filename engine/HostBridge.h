#pragma once
// The host bridge: static methods of the host application, found by class path, method name and JNI-style
// signature, and called with int, bool, float or string arguments. Backends: the desktop registry (C++
// functions registered under class/method/signature), a recording backend for tests, and a real JNI backend.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace engine {

/// A value crossing the bridge: an argument or a result. monostate is "no value" (void).
using HostValue = std::variant<std::monostate, int, bool, float, std::string>;

/// What a successful look-up gives: the handle to call with. `valid` is false after a failed look-up.
struct HostMethodInfo {
    bool valid = false;
    std::string classPath;
    std::string methodName;
    std::string signature;
    int methodId = -1;  // backend-specific handle
};

/// One way of reaching the host. The bridge owns exactly one backend at a time.
class HostBackend {
public:
    virtual ~HostBackend() = default;
    /// Looks up a static method; returns a backend handle >= 0, or -1 when there is none.
    virtual int findStaticMethod(const std::string& classPath, const std::string& name,
                                 const std::string& signature) = 0;
    /// Calls a method found before; arguments in declaration order.
    virtual HostValue callStaticMethod(int methodId, std::span<const HostValue> args) = 0;
    /// Releases what a look-up made (the JNI backend deletes its local class reference).
    virtual void releaseMethod(int methodId) {}
};

/// Process-wide access to the current backend.
class HostBridge {
public:
    static HostBridge& instance();

    /// Installs a backend (null restores an empty registry, on which every look-up fails).
    void setBackend(std::unique_ptr<HostBackend> backend);
    HostBackend& backend();

    /// Looks up a static method; on failure logs "Failed to find static method id of %s" and returns false.
    bool getStaticMethodInfo(HostMethodInfo& info, const char* classPath, const char* methodName,
                             const char* signature);
    void callStaticVoidMethod(const HostMethodInfo& info, std::span<const HostValue> args = {});
    float callStaticFloatMethod(const HostMethodInfo& info, std::span<const HostValue> args = {});
    std::string callStaticStringMethod(const HostMethodInfo& info, std::span<const HostValue> args = {});
    /// Releases the look-up's local references (the class reference in JNI terms).
    void deleteLocalRef(HostMethodInfo& info);

private:
    HostBridge();
    std::unique_ptr<HostBackend> backend_;
};

/// Backend of C++ functions registered under class path, method name and signature.
class HostRegistry : public HostBackend {
public:
    using Function = std::function<HostValue(std::span<const HostValue> args)>;
    void registerMethod(const std::string& classPath, const std::string& name, const std::string& signature,
                        Function function);
    void unregisterClass(const std::string& classPath);
    int findStaticMethod(const std::string& classPath, const std::string& name,
                         const std::string& signature) override;
    HostValue callStaticMethod(int methodId, std::span<const HostValue> args) override;

private:
    struct Entry {
        std::string classPath, name, signature;
        Function function;
    };
    std::vector<Entry> entries_;
};

/// A registry that also records every call, with its arguments, in order. Tests install it.
class RecordingHost : public HostRegistry {
public:
    struct Call {
        std::string classPath, name, signature;
        std::vector<HostValue> args;
    };
    HostValue callStaticMethod(int methodId, std::span<const HostValue> args) override;
    int findStaticMethod(const std::string& classPath, const std::string& name,
                         const std::string& signature) override;
    /// Methods named here resolve even without a registered function (they then do nothing, returning
    /// a default value), so tests can record calls to hosts they do not simulate.
    void acceptClass(const std::string& classPath);
    const std::vector<Call>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

private:
    std::vector<Call> calls_;
    std::vector<std::string> acceptedClasses_;
    std::vector<Call> pending_;  // look-ups of accepted classes without a function, by id - offset
};

}  // namespace engine
