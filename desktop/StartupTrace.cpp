/*
 * Keeps one process-wide State and prints milestones against its start time. Whichever call
 * reaches state() first reads the environment and sets the zero point of the clock, which is why
 * begin() has to come before the other functions.
 */
#include "desktop/StartupTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace desktop::startup {
namespace {

using Clock = std::chrono::steady_clock;

struct State {
    bool enabled = false;
    bool quit = false;
    Clock::time_point began;
    std::mutex mutex;
};

State& state() {
    static State* s = [] {
        auto* made = new State;  // never destroyed: a loader thread may still mark during exit
        const char* value = std::getenv("HQ_STARTUP_TRACE");
        // Unset, empty and "0" leave the trace off; "1" prints milestones, and "quit" prints them
        // and also sets the quit flag.
        made->enabled = value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
        made->quit = made->enabled && std::strcmp(value, "quit") == 0;
        made->began = Clock::now();
        return made;
    }();
    return *s;
}

}  // namespace

void begin() {
    state();
}

bool enabled() {
    return state().enabled;
}

bool quitAfterFirstScene() {
    return state().quit;
}

void mark(std::string_view milestone) {
    State& s = state();
    if (!s.enabled)
        return;
    // Taken before the lock, so that waiting for another thread's line does not add to the
    // measured time.
    const Clock::time_point now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - s.began).count();
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    std::lock_guard lock(s.mutex);
    std::fprintf(stderr, "%.*s%.*s %.2f ms, clock %lld\n", static_cast<int>(kLinePrefix.size()),
                 kLinePrefix.data(), static_cast<int>(milestone.size()), milestone.data(), ms, ns);
    std::fflush(stderr);
}

}  // namespace desktop::startup
