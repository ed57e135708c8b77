#pragma once
// The host bridge: static methods of the host application, found by class path, method name and JNI-style
// signature, and called with int, bool, float or string arguments. Backends: the registry of C++ functions
// registered under class/method/signature (the desktop host's), a recording registry for tests, and, where
// the JDK is found, the JNI backend of engine/JniHost.h, which calls the Java classes of a VM (the phone
// library installs it when it is loaded). The game calls on its main thread; the JNI backend also serves
// other threads, each with its own environment.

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
    /// The current backend; never null.
    HostBackend& backend();

    /// Looks up a static method. On failure `info.valid` is false and the log gets
    /// "Failed to find static method id of <class>.<name> <signature>".
    bool getStaticMethodInfo(HostMethodInfo& info, const char* classPath, const char* methodName,
                             const char* signature);
    /// Calls a found method; an invalid `info` calls nothing.
    void callStaticVoidMethod(const HostMethodInfo& info, std::span<const HostValue> args = {});
    /// Calls a found method for a float (an int result is converted); 0 for an invalid `info`.
    float callStaticFloatMethod(const HostMethodInfo& info, std::span<const HostValue> args = {});
    /// Calls a found method for an int (a float result is truncated); 0 for an invalid `info`.
    int callStaticIntMethod(const HostMethodInfo& info, std::span<const HostValue> args = {});
    /// Calls a found method for a bool; false for an invalid `info`.
    bool callStaticBoolMethod(const HostMethodInfo& info, std::span<const HostValue> args = {});
    /// Calls a found method for a string; empty for an invalid `info` or a non-string result.
    std::string callStaticStringMethod(const HostMethodInfo& info, std::span<const HostValue> args = {});
    /// Releases what the look-up holds (the JNI backend's local class reference), so release after the last
    /// call; the handle calls nothing afterwards.
    void deleteLocalRef(HostMethodInfo& info);

  private:
    HostBridge();
    HostValue call(const HostMethodInfo& info, std::span<const HostValue> args);
    std::unique_ptr<HostBackend> backend_;
};

/// The value a method of `signature` returns when nothing is there to produce one: void for "V",
/// 0 for "I"/"J"/"S"/"B"/"C", 0.0f for "F"/"D", false for "Z", "" for a string.
HostValue defaultHostValue(const std::string& signature);

/// Backend of C++ functions registered under class path, method name and signature.
class HostRegistry : public HostBackend {
  public:
    using Function = std::function<HostValue(std::span<const HostValue> args)>;
    /// Registers (or replaces) the function for one exact class path, name and signature.
    void registerMethod(const std::string& classPath, const std::string& name, const std::string& signature,
                        Function function);
    /// Removes every method of a class; handles found before then call nothing.
    void unregisterClass(const std::string& classPath);
    int findStaticMethod(const std::string& classPath, const std::string& name,
                         const std::string& signature) override;
    HostValue callStaticMethod(int methodId, std::span<const HostValue> args) override;

  protected:
    struct Entry {
        std::string classPath, name, signature;
        Function function;  // empty once unregistered
    };
    /// The entry behind a handle, or null.
    const Entry* entry(int methodId) const;

  private:
    // Handles are indices; entries are never erased so that handles stay stable.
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
    /// Methods of this class resolve even without a registered function (they then do nothing, returning
    /// the signature's default value), so tests can record calls to hosts they do not simulate.
    void acceptClass(const std::string& classPath);
    /// Every call so far, in order.
    const std::vector<Call>& calls() const { return calls_; }
    /// The calls of one method name, in order.
    std::vector<Call> callsTo(const std::string& name) const;
    void clear() { calls_.clear(); }

  private:
    static constexpr int kAcceptedBase = 1 << 20;  // handles of accepted, unregistered methods
    std::vector<Call> calls_;
    std::vector<std::string> acceptedClasses_;
    std::vector<Call> accepted_;  // look-ups of accepted classes without a function, by handle - base
};

}  // namespace engine
