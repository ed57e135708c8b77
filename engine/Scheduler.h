#pragma once
// Time-driven callbacks, keyed by (target, key): per-frame updates ordered by priority, then interval
// callbacks in the order they were scheduled. Entries may be added, replaced and removed from inside any
// callback; an entry added during a frame first runs in the next one. Targets are opaque pointers; the
// scheduler does not retain them (Node's helpers keep the node alive while its callback runs and remove
// its entries when it is cleaned up or destroyed).

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class Scheduler {
  public:
    using Callback = std::function<void(float)>;
    /// Repeat count for callbacks that run until unscheduled.
    static constexpr unsigned kRepeatForever = UINT_MAX - 1;
    /// Priority of the action manager's update (before every ordinary update).
    static constexpr int kPrioritySystem = INT_MIN;

    Scheduler() = default;
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Calls `callback(elapsed)` every `interval` seconds (0: every frame), after `delay` seconds first,
    /// `repeat` more times after the first run (kRepeatForever: until unscheduled). `elapsed` is the time
    /// since the previous run (or since scheduling). The same (target, key) again replaces the entry.
    /// `paused` starts the target paused; a target that is paused already stays paused.
    void schedule(Callback callback, void* target, float interval, unsigned repeat, float delay, bool paused,
                  const std::string& key);
    /// Every `interval` seconds until unscheduled.
    void schedule(Callback callback, void* target, float interval, bool paused, const std::string& key);
    /// Once, after `delay` seconds.
    void scheduleOnce(Callback callback, void* target, float delay, const std::string& key);
    void unschedule(const std::string& key, const void* target);
    bool isScheduled(const std::string& key, const void* target) const;

    /// Calls `callback(dt)` every frame; lower priorities first. Scheduling the target's update again
    /// replaces it.
    void scheduleUpdate(Callback callback, void* target, int priority, bool paused);
    void unscheduleUpdate(const void* target);
    bool hasUpdate(const void* target) const;

    /// Removes every entry of `target` (update included) and forgets its paused state.
    void unscheduleAllForTarget(const void* target);
    /// Removes every entry except the system ones (priority kPrioritySystem).
    void unscheduleAll();
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(const void* target) const;

    /// Multiplies the time of every step (1 by default).
    void setTimeScale(float scale) { timeScale_ = scale; }
    float getTimeScale() const { return timeScale_; }
    /// Number of interval entries (not updates), for checks.
    size_t getTimerCount() const;
    /// Runs one frame of `dt` seconds.
    void update(float dt);

  private:
    struct Timer;
    struct Update;
    using Key = std::pair<const void*, std::string>;
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };

    std::vector<std::shared_ptr<Timer>> timers_;
    std::unordered_map<Key, std::shared_ptr<Timer>, KeyHash> timerByKey_;
    std::vector<std::shared_ptr<Update>> updates_;  // sorted by priority, stable
    std::unordered_set<const void*> paused_;
    float timeScale_ = 1.0f;
    bool updating_ = false;
    bool needsCompaction_ = false;
};

}  // namespace engine
