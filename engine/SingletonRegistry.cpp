#include "engine/SingletonRegistry.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/Log.h"

namespace engine {
namespace {

struct Entry {
    const void* key;
    std::string name;
    SingletonScope scope;
    std::function<void()> reset;
    std::uint64_t madeAt;  // registration counter: later means made later
};

struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries;  // in order of creation
    std::uint64_t counter = 0;
};

// Never destroyed: singletons may be made (and register) during static destruction.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

void resetScope(std::optional<SingletonScope> scope) {
    Registry& r = registry();
    // A pass resets what was made up to its start; anything made during it is reset by the next one. A
    // singleton that makes itself again from its own reset would never settle: stop after a few passes.
    constexpr int kMaxPasses = 4;
    std::uint64_t resetUpTo = 0;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        std::vector<std::pair<std::uint64_t, std::function<void()>>> resets;
        {
            std::lock_guard lock(r.mutex);
            for (const Entry& entry : r.entries) {
                if (entry.madeAt >= resetUpTo && (!scope || entry.scope == *scope)) {
                    resets.emplace_back(entry.madeAt, entry.reset);
                }
            }
            resetUpTo = r.counter;
        }
        if (resets.empty()) {
            return;
        }
        // Newest first; run outside the lock, since a reset may make or register singletons.
        for (auto it = resets.rbegin(); it != resets.rend(); ++it) {
            it->second();
        }
        std::lock_guard lock(r.mutex);
        if (r.counter == resetUpTo) {
            return;
        }
    }
    log("singletons: still being made again after %d reset passes", kMaxPasses);
}

}  // namespace

void registerSingleton(const void* key, std::string name, SingletonScope scope, std::function<void()> reset) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found =
        std::find_if(r.entries.begin(), r.entries.end(), [key](const Entry& e) { return e.key == key; });
    if (found != r.entries.end()) {
        r.entries.erase(found);
    }
    r.entries.push_back({key, std::move(name), scope, std::move(reset), r.counter++});
}

void resetSingletons() {
    resetScope(std::nullopt);
}

void resetSingletons(SingletonScope scope) {
    resetScope(scope);
}

std::vector<std::string> registeredSingletons() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    names.reserve(r.entries.size());
    for (const Entry& entry : r.entries) {
        names.push_back(entry.name);
    }
    return names;
}

}  // namespace engine
