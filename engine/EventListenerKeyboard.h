#pragma once
// A listener for keys: the back key (escape on a desktop) and the menu key, among others.

#include <functional>

#include "engine/Event.h"
#include "engine/EventListener.h"

namespace engine {

enum class KeyCode {
    None,
    Back,  // the device's back key; escape or backspace on a desktop
    Menu,  // the device's menu key; F1 or the menu key on a desktop
    Enter,
    Space,
    Left,
    Right,
    Up,
    Down,
    Other,
};

class EventListenerKeyboard : public EventListener {
  public:
    using Callback = std::function<void(KeyCode, Event*)>;

    /// A listener with no callbacks yet (autoreleased).
    static EventListenerKeyboard* create();
    bool checkAvailable() const override { return onKeyPressed || onKeyReleased; }
    EventListenerKeyboard* clone() const override;

    Callback onKeyPressed;
    Callback onKeyReleased;

  private:
    EventListenerKeyboard() : EventListener(Type::Keyboard) {}
};

}  // namespace engine
