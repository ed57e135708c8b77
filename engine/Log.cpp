/*
 * Formats debug lines and hands them to one process-wide output: the installed sink if there is
 * one, otherwise stderr. log() first tests two atomic flags, so inactive logging costs no
 * formatting, then formats outside the lock and delivers under it. setLogSink() swaps the sink
 * under the same mutex, so a swap from another thread waits for a delivery in progress.
 */
#include "engine/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/SingletonRegistry.h"

namespace engine {
namespace {

std::atomic<bool> logEnabled{false};
std::atomic<bool> sinkWantsAll{false};

// Recursive: a sink may itself log.
std::recursive_mutex& sinkMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::function<void(std::string_view)>& sink() {
    static std::function<void(std::string_view)> function;
    // Off and writing to stderr, as at start-up.
    static const bool registered = (registerSingleton(&function, "log", SingletonScope::Engine,
                                                      [] {
                                                          setLogSink(nullptr);
                                                          setLogEnabled(false);
                                                      }),
                                    true);
    (void)registered;
    return function;
}

}  // namespace

void log(const char* format, ...) {
    if (!isLogActive()) {
        return;
    }
    char small[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so the second pass for a long line needs its own copy.
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string line;
    if (needed < 0) {
        line = format;
    } else if (static_cast<size_t>(needed) < sizeof small) {
        line.assign(small, static_cast<size_t>(needed));
    } else {
        // The count leaves out the terminating null: 511 characters still fit in small, while 512
        // take this branch, get 513 bytes for the second pass and are then cut back to 512.
        line.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(line.data(), line.size(), format, copy);
        line.resize(static_cast<size_t>(needed));
    }
    va_end(copy);
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }

    std::lock_guard lock(sinkMutex());
    if (sink()) {
        if (logEnabled.load(std::memory_order_relaxed) || sinkWantsAll.load(std::memory_order_relaxed)) {
            const std::function<void(std::string_view)> current = sink();  // the sink may replace itself
            current(line);
        }
        return;
    }
    if (logEnabled.load(std::memory_order_relaxed)) {
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

void setLogEnabled(bool enabled) {
    logEnabled.store(enabled, std::memory_order_relaxed);
}

bool isLogEnabled() {
    return logEnabled.load(std::memory_order_relaxed);
}

bool isLogActive() {
    return logEnabled.load(std::memory_order_relaxed) || sinkWantsAll.load(std::memory_order_relaxed);
}

void setLogSink(std::function<void(std::string_view line)> function, bool captureWhenDisabled) {
    std::lock_guard lock(sinkMutex());
    // Has to come before the move, which may leave function empty. An empty function also clears
    // the flag, whatever captureWhenDisabled says.
    sinkWantsAll.store(function && captureWhenDisabled, std::memory_order_relaxed);
    sink() = std::move(function);
}

}  // namespace engine
