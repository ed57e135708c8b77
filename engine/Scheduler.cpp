/*
 * Each update call runs the frame updates in priority order, then the timers that are due. A timer
 * sits both in timers_, which gives the running order, and in timerByKey_, which finds it by
 * target and key, so the two must change together. Removal sets a flag that update checks before
 * each callback; while an update runs, flagged entries stay in the lists until its end. Targets
 * are bare pointers used as identities, so a target must be unscheduled before it goes away.
 */
#include "engine/Scheduler.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Frame times add up in float steps; a callback due "now" must not slip a frame for a rounding error.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

struct Scheduler::Timer {
    Callback callback;
    void* target = nullptr;
    std::string key;
    double interval = 0.0;
    double delay = 0.0;
    // Runs after the first one: 0 runs once, 2 runs three times.
    unsigned repeat = 0;
    unsigned executed = 0;
    bool waitingForDelay = false;
    double elapsed = 0.0;    // time towards the next run
    double sinceLast = 0.0;  // time since the previous run, given to the callback
    // Keeps update from running the timer out of its copy of the list once it has been unscheduled
    // or replaced.
    bool removed = false;
};

struct Scheduler::Update {
    Callback callback;
    void* target = nullptr;
    int priority = 0;
    bool removed = false;
};

size_t Scheduler::KeyHash::operator()(const Key& k) const {
    return std::hash<const void*>()(k.first) ^ (std::hash<std::string>()(k.second) * 31u);
}

Scheduler::~Scheduler() = default;

// With interval 0.5, repeat 2 and delay 1.0 the runs come at 1.0, 1.5 and 2.0 seconds. Without a
// delay the first run waits one interval, and interval 0 means every frame. Negative times count
// as 0.
void Scheduler::schedule(Callback callback, void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
    if (!callback)
        return;
    auto timer = std::make_shared<Timer>();
    timer->callback = std::move(callback);
    timer->target = target;
    timer->key = key;
    timer->interval = std::max(0.0f, interval);
    timer->delay = std::max(0.0f, delay);
    timer->repeat = repeat;
    timer->waitingForDelay = timer->delay > 0.0;
    // Pausing is per target, so this also stops its other timers and its frame update. Passing
    // false does not resume a paused target.
    if (paused)
        paused_.insert(target);

    auto found = timerByKey_.find({target, key});
    if (found != timerByKey_.end()) {
        // Replace in place: same slot, one entry. The old timer may be running right now; whoever runs it
        // holds its own reference.
        auto& old = found->second;
        old->removed = true;
        auto slot = std::find(timers_.begin(), timers_.end(), old);
        if (slot != timers_.end())
            *slot = timer;
        // old refers to the map's entry, so it changes last: the search above needs the former
        // pointer.
        old = timer;
        return;
    }
    timerByKey_.emplace(Key{target, key}, timer);
    timers_.push_back(std::move(timer));
}

void Scheduler::schedule(Callback callback, void* target, float interval, bool paused,
                         const std::string& key) {
    schedule(std::move(callback), target, interval, kRepeatForever, 0.0f, paused, key);
}

void Scheduler::scheduleOnce(Callback callback, void* target, float delay, const std::string& key) {
    schedule(std::move(callback), target, 0.0f, 0, delay, false, key);
}

void Scheduler::unschedule(const std::string& key, const void* target) {
    auto found = timerByKey_.find({target, key});
    if (found == timerByKey_.end())
        return;
    // Holds the timer while its map entry goes, so that it can still be marked and looked up in
    // timers_.
    std::shared_ptr<Timer> timer = std::move(found->second);
    timerByKey_.erase(found);
    timer->removed = true;
    if (updating_) {
        needsCompaction_ = true;
    } else {
        timers_.erase(std::find(timers_.begin(), timers_.end(), timer));
    }
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    return timerByKey_.count({target, key}) != 0;
}

void Scheduler::scheduleUpdate(Callback callback, void* target, int priority, bool paused) {
    if (!callback)
        return;
    // A target has at most one live update. Scheduling it again moves it behind the others of its
    // priority; lower priorities run first.
    unscheduleUpdate(target);
    auto update = std::make_shared<Update>();
    update->callback = std::move(callback);
    update->target = target;
    update->priority = priority;
    if (paused)
        paused_.insert(target);
    // After every entry of the same priority: equal priorities update in the order they were scheduled.
    auto at = std::upper_bound(updates_.begin(), updates_.end(), priority,
                               [](int p, const std::shared_ptr<Update>& u) { return p < u->priority; });
    updates_.insert(at, std::move(update));
}

void Scheduler::unscheduleUpdate(const void* target) {
    for (auto it = updates_.begin(); it != updates_.end(); ++it) {
        if ((*it)->target == target && !(*it)->removed) {
            (*it)->removed = true;
            if (updating_)
                needsCompaction_ = true;
            else
                updates_.erase(it);
            return;
        }
    }
}

bool Scheduler::hasUpdate(const void* target) const {
    return std::any_of(updates_.begin(), updates_.end(),
                       [target](const auto& u) { return u->target == target && !u->removed; });
}

void Scheduler::unscheduleAllForTarget(const void* target) {
    unscheduleUpdate(target);
    // Keys are collected first, because unschedule may erase from timers_ and would break a loop
    // over it.
    std::vector<std::string> keys;
    for (const auto& timer : timers_)
        if (timer->target == target && !timer->removed)
            keys.push_back(timer->key);
    for (const auto& key : keys)
        unschedule(key, target);
    paused_.erase(target);
}

// Removes every timer but spares the updates of system priority, whose targets also keep their
// paused state.
void Scheduler::unscheduleAll() {
    for (auto& timer : timers_)
        timer->removed = true;
    timerByKey_.clear();
    for (auto& update : updates_)
        if (update->priority != kPrioritySystem)
            update->removed = true;
    if (updating_) {
        needsCompaction_ = true;
    } else {
        timers_.clear();
        std::erase_if(updates_, [](const auto& u) { return u->removed; });
    }
    // The system entries (the action manager) keep running.
    std::unordered_set<const void*> keep;
    for (const auto& update : updates_)
        if (!update->removed && paused_.count(update->target))
            keep.insert(update->target);
    paused_.swap(keep);
}

void Scheduler::pauseTarget(void* target) {
    paused_.insert(target);
}

// Time spent paused is not counted: timers go on with the waiting time they had left.
void Scheduler::resumeTarget(void* target) {
    paused_.erase(target);
}

bool Scheduler::isTargetPaused(const void* target) const {
    return paused_.count(target) != 0;
}

// Counts the map, as timers_ may still hold removed entries during an update. Frame updates are
// not included.
size_t Scheduler::getTimerCount() const {
    return timerByKey_.size();
}

void Scheduler::update(float frameDt) {
    const double dt = static_cast<double>(frameDt) * timeScale_;
    // A callback may call update again; only the outermost call clears the flag and sweeps the
    // lists.
    const bool outer = !updating_;
    updating_ = true;

    // Copies, both taken before any callback runs: callbacks may add, replace or remove entries, and what
    // they add (a timer scheduled from a frame update too) starts counting in the next frame.
    const std::vector<std::shared_ptr<Update>> updates = updates_;
    const std::vector<std::shared_ptr<Timer>> timers = timers_;
    for (const auto& update : updates) {
        // An earlier callback in this frame may have removed or paused it.
        if (update->removed || paused_.count(update->target))
            continue;
        update->callback(static_cast<float>(dt));
    }

    for (const auto& timer : timers) {
        if (timer->removed || paused_.count(timer->target))
            continue;
        timer->elapsed += dt;
        timer->sinceLast += dt;
        bool due = false;
        if (timer->waitingForDelay) {
            if (timer->elapsed + kTimeEpsilon >= timer->delay) {
                due = true;
                timer->waitingForDelay = false;
                // Time past the delay counts towards the next interval. A run let in slightly
                // early by the epsilon would leave a negative rest, hence the max.
                timer->elapsed = std::max(0.0, timer->elapsed - timer->delay);
            }
        } else if (timer->elapsed + kTimeEpsilon >= timer->interval) {
            due = true;
            // The surplus carries over so that runs do not drift. With interval 0.1 and a first
            // frame of 0.35, 0.25 is left here and cut to about 0.05 below, while the callback
            // receives the full 0.35.
            timer->elapsed = timer->interval > 0.0 ? std::max(0.0, timer->elapsed - timer->interval) : 0.0;
        }
        if (!due)
            continue;
        // At most one run per frame: a long frame does not fire a burst, it drops the missed runs.
        if (timer->interval > 0.0 && timer->elapsed >= timer->interval)
            timer->elapsed = std::fmod(timer->elapsed, timer->interval);
        const float elapsed = static_cast<float>(timer->sinceLast);
        timer->sinceLast = 0.0;
        ++timer->executed;
        const bool last = timer->repeat != kRepeatForever && timer->executed > timer->repeat;
        timer->callback(elapsed);
        // The callback may have replaced this timer under the same key, and unscheduling by key
        // would then drop the new one.
        if (last && !timer->removed)
            unschedule(timer->key, timer->target);
    }

    if (outer) {
        updating_ = false;
        if (needsCompaction_) {
            needsCompaction_ = false;
            std::erase_if(timers_, [](const auto& t) { return t->removed; });
            std::erase_if(updates_, [](const auto& u) { return u->removed; });
        }
    }
}

}  // namespace engine
