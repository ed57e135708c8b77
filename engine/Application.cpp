/*
 * Remembers the most recently constructed application.
 */
#include "engine/Application.h"

namespace engine {

namespace {
Application* current = nullptr;
}  // namespace

Application* Application::getInstance() {
    return current;
}

Application::Application() {
    current = this;
}

Application::~Application() {
    // An older instance destroyed after a newer one was made must not clear the newer one.
    if (current == this)
        current = nullptr;
}

}  // namespace engine
