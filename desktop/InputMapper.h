#pragma once
// Turns SDL events into what they mean for the application: the left mouse button is touch 0 (a drag
// moves it), each touch-screen finger is a touch with its own small id (1, 2 ...; the synthetic mouse
// events SDL makes from fingers are ignored), Escape/Backspace/AC Back are the back key, F1/Menu the menu
// key, focus loss, minimising and hiding are entering the background and their return entering the
// foreground (each reported once per change; touches still down are cancelled on the way out), closing
// the window is quitting.

#include <SDL.h>

#include <map>
#include <vector>

#include "engine/Math.h"

namespace desktop {

enum class HostKey { Back, Menu };

struct HostEvent {
    enum class Kind {
        TouchBegan,
        TouchMoved,
        TouchEnded,
        TouchCancelled,
        KeyPressed,
        KeyReleased,
        EnterBackground,
        EnterForeground,
        Resized,
        Quit
    };
    Kind kind = Kind::Quit;
    int touchId = 0;
    engine::Vec2 pixel;  // touches: drawable pixels from the top-left corner
    HostKey key = HostKey::Back;
    int width = 0;  // Resized: the window's new size in window coordinates
    int height = 0;

    static HostEvent of(Kind kind) {
        HostEvent e;
        e.kind = kind;
        return e;
    }
    static HostEvent touch(Kind kind, int id, engine::Vec2 pixel) {
        HostEvent e = of(kind);
        e.touchId = id;
        e.pixel = pixel;
        return e;
    }
};

class InputMapper {
  public:
    /// The window's size in its own coordinates and in drawable pixels (they differ on high-density
    /// screens); the host updates it on every resize.
    void setWindowSize(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight);
    /// Appends the meaning of `event` to `out` (nothing for events of no interest).
    void translate(const SDL_Event& event, std::vector<HostEvent>& out);
    /// True between entering the background and returning.
    bool inBackground() const { return background_; }
    /// Touches currently down.
    size_t activeTouches() const { return fingers_.size() + (mouseDown_ ? 1 : 0); }

  private:
    engine::Vec2 mouseToPixel(int x, int y) const;
    engine::Vec2 fingerToPixel(float x, float y) const;
    void enterBackground(std::vector<HostEvent>& out);
    void enterForeground(std::vector<HostEvent>& out);
    int fingerId(SDL_FingerID finger);

    int windowWidth_ = 720;
    int windowHeight_ = 1280;
    int pixelWidth_ = 720;
    int pixelHeight_ = 1280;
    bool mouseDown_ = false;
    engine::Vec2 mousePixel_;
    struct Finger {
        int id;
        engine::Vec2 pixel;
    };
    std::map<SDL_FingerID, Finger> fingers_;
    bool background_ = false;
};

}  // namespace desktop
