#pragma once
// Named broadcasts between parts that do not know each other. Observers are keyed by (target, name);
// observers may be added or removed from inside a callback: removed ones are not called again, added
// ones first hear the next post.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Ref;

class NotificationCenter {
  public:
    using Callback = std::function<void(Ref* object)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    /// Calls `callback(object)` on each post of `name`. With a non-null `object` it hears only posts with
    /// that object or none. The same target and name twice is refused (false).
    bool addObserver(void* target, Callback callback, const std::string& name, Ref* object = nullptr);
    void removeObserver(void* target, const std::string& name);
    /// Removes every observer of `target`; returns how many.
    int removeAllObservers(void* target);
    /// Calls the observers of `name` in the order they were added.
    void postNotification(const std::string& name, Ref* object = nullptr);
    bool hasObserver(const void* target, const std::string& name) const;
    size_t getObserverCount() const;
    /// Forgets every observer (test resets).
    void clear();
    /// Called with each name posted, before the observers (the test host records posts with it).
    void setPostHook(std::function<void(const std::string& name, Ref* object)> hook) {
        hook_ = std::move(hook);
    }

  private:
    struct Observer {
        void* target;
        std::string name;
        Ref* object;
        Callback callback;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Observer>> observers_;
    std::function<void(const std::string&, Ref*)> hook_;
};

}  // namespace engine
