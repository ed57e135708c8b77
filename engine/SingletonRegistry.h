#pragma once
// The list of process-wide objects and how each returns to its start-up state. Every singleton (the
// director, the caches, the file utilities, the settings, the game's managers made through CSingleton)
// puts itself on the list when it is made, with its reset, so whoever needs a fresh process state (the
// test host between tests) resets them all without naming any: a singleton added later is reset too.
//
// Resets run in the reverse order of creation, as static destruction would end them: a singleton that
// another's constructor made is registered first and so outlives the one that uses it. A singleton
// released by its reset and made again later counts as made at that later time.

#include <functional>
#include <string>
#include <vector>

namespace engine {

/// Who made a singleton: the engine's own, or the application built on it (the game's managers).
enum class SingletonScope { Engine, Application };

/// Adds the singleton `key` (any address unique to it, usually its instance pointer's) with the function
/// that puts it back to its start-up state. Called when it is made; called again with the same key, the
/// entry moves to the end (made again) and keeps the new reset. Any thread.
void registerSingleton(const void* key, std::string name, SingletonScope scope, std::function<void()> reset);

/// Runs the reset of every registered singleton, the most recently made first. A singleton made again
/// while the others reset (a destructor asking for a manager that was just released) is reset once more
/// afterwards, so none is left with state from before. Main thread.
void resetSingletons();
/// The same for the singletons of one scope only (an application restart keeps the engine's).
void resetSingletons(SingletonScope scope);

/// Names of the registered singletons in order of creation (diagnostics and tests).
std::vector<std::string> registeredSingletons();

}  // namespace engine
