/*
 * Keeps one flat list of observers and serves a post by walking a snapshot of it in insertion
 * order. Each entry is shared between the list and the snapshots of posts still running, so every
 * removal path sets the entry's removed flag as well as dropping it from the list. Target and
 * object are raw pointers that are compared here and never dereferenced, so an observer has to be
 * removed before its target goes away.
 */
#include "engine/NotificationCenter.h"

#include <algorithm>

namespace engine {

bool NotificationCenter::addObserver(void* target, Callback callback, const std::string& name, Ref* object) {
    // The object is not part of the key: the same target and name with a different object is
    // refused too.
    if (!callback || hasObserver(target, name))
        return false;
    auto observer = std::make_shared<Observer>();
    observer->target = target;
    observer->name = name;
    observer->object = object;
    observer->callback = std::move(callback);
    observers_.push_back(std::move(observer));
    return true;
}

void NotificationCenter::removeObserver(void* target, const std::string& name) {
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [&](const auto& o) { return o->target == target && o->name == name; });
    if (it == observers_.end())
        return;
    (*it)->removed = true;
    // The erase comes last because it invalidates the iterator through which the flag is set.
    observers_.erase(it);
}

int NotificationCenter::removeAllObservers(void* target) {
    int removed = 0;
    std::erase_if(observers_, [&](const auto& o) {
        if (o->target != target)
            return false;
        o->removed = true;
        ++removed;
        return true;
    });
    return removed;
}

void NotificationCenter::postNotification(const std::string& name, Ref* object) {
    if (hook_)
        hook_(name, object);
    // A copy: callbacks may add and remove observers. Removed ones are skipped through their flag.
    const std::vector<std::shared_ptr<Observer>> observers = observers_;
    for (const auto& observer : observers) {
        if (observer->removed || observer->name != name)
            continue;
        if (observer->object && object && observer->object != object)
            continue;
        observer->callback(object);
    }
}

bool NotificationCenter::hasObserver(const void* target, const std::string& name) const {
    return std::any_of(observers_.begin(), observers_.end(),
                       [&](const auto& o) { return o->target == target && o->name == name; });
}

size_t NotificationCenter::getObserverCount() const {
    return observers_.size();
}

void NotificationCenter::clear() {
    for (auto& observer : observers_)
        observer->removed = true;
    observers_.clear();
    // The post hook is dropped too, so a caller that still wants it must set it again.
    hook_ = nullptr;
}

}  // namespace engine
