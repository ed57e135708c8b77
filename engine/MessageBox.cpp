/*
 * Passes a message and title to one installed handler, or prints them to stderr when none is
 * installed. Installing and fetching the handler share a mutex, and messageBox() calls a copy, so
 * replacing the handler while a box is open leaves the running one intact. The first use also
 * registers a reset that empties the handler.
 */
#include "engine/MessageBox.h"

#include <cstdio>
#include <mutex>

#include "engine/SingletonRegistry.h"

namespace engine {
namespace {

std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&, const std::string&)>& handler() {
    static std::function<void(const std::string&, const std::string&)> function;
    static const bool registered =
        (registerSingleton(&function, "message box handler", SingletonScope::Engine,
                           [] { setMessageBoxHandler(nullptr); }),
         true);
    (void)registered;
    return function;
}

}  // namespace

void messageBox(const char* message, const char* title) {
    // A null message or title becomes an empty string, since building a std::string from null is
    // not allowed.
    const std::string text = message ? message : "";
    const std::string heading = title ? title : "";
    std::function<void(const std::string&, const std::string&)> current;
    {
        std::lock_guard lock(handlerMutex());
        current = handler();
    }
    // Called outside the lock: a dialog may run a nested event loop that shows another box.
    if (current) {
        current(text, heading);
    } else {
        std::fprintf(stderr, "%s: %s\n", heading.c_str(), text.c_str());
    }
}

void setMessageBoxHandler(
    std::function<void(const std::string& message, const std::string& title)> function) {
    std::lock_guard lock(handlerMutex());
    handler() = std::move(function);
}

}  // namespace engine
