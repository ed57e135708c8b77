#pragma once
// A modal message box: a desktop dialog on the desktop host, recorded in tests, printed when headless.

#include <functional>
#include <string>

namespace engine {

/// Shows `message` under `title` and returns when the player has dismissed it.
void messageBox(const char* message, const char* title);

/// Replaces how message boxes are shown (the desktop host installs its dialog; tests record them).
/// An empty function restores the default, which prints "title: message" to stderr.
void setMessageBoxHandler(std::function<void(const std::string& message, const std::string& title)> handler);

}  // namespace engine
