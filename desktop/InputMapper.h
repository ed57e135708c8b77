#pragma once
// Turns SDL events into what they mean for the application: the left mouse button is touch 0 (a drag
// moves it), each touch-screen finger is a touch with its own small id (1, 2 ...; the synthetic mouse
// events SDL makes from fingers are ignored), Escape/Backspace/AC Back are the back key, F1/Menu the menu
// key, focus loss, minimising and hiding are entering the background and their return entering the
// foreground (each reported once per change; touches still down are cancelled on the way out), closing
// the window is quitting. On top of what a phone has: four lane keys (D F J K unless chosen otherwise),
// P and Space to pause, F11 for full screen and the mouse wheel (or touchpad) for scrolling. System key
// repeat is ignored throughout.

#include <SDL.h>

#include <array>
#include <map>
#include <optional>
#include <string_view>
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
        Quit,
        LanePressed,    // `lane`: a lane key went down
        LaneReleased,   // `lane`: it came up
        LaneCancelled,  // `lane`: it was down when the window went away
        PauseKey,       // P or Space: pause or resume the song
        FullscreenKey,  // F11
        Wheel,          // `pixel`: the pointer; `scroll`: the drag it stands for, drawable pixels, y down
    };
    Kind kind = Kind::Quit;
    int touchId = 0;
    engine::Vec2 pixel;  // touches: drawable pixels from the top-left corner
    HostKey key = HostKey::Back;
    int width = 0;  // Resized: the window's new size in window coordinates
    int height = 0;
    int lane = 0;
    engine::Vec2 scroll;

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

/// The keys of the four lanes, left to right, as SDL key codes.
using LaneKeySet = std::array<SDL_Keycode, 4>;

/// D F J K: the home row under both hands, clear of the arrows and Space.
inline constexpr LaneKeySet kDefaultLaneKeys = {SDLK_d, SDLK_f, SDLK_j, SDLK_k};

/// Reads four lane keys written as characters ("DFJK", "asl;"): letters (either case), digits and the
/// punctuation keys of the main block, all different and none of the keys that already have a meaning (P).
/// nullopt, with the reason in `error`, otherwise.
std::optional<LaneKeySet> parseLaneKeys(std::string_view text, std::string& error);

class InputMapper {
  public:
    /// Chooses the lane keys (kDefaultLaneKeys until called).
    void setLaneKeys(const LaneKeySet& keys) { laneKeys_ = keys; }
    /// The window's size in its own coordinates and in drawable pixels (they differ on high-density
    /// screens); the host updates it on every resize.
    void setWindowSize(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight);
    /// Appends the meaning of `event` to `out` (nothing for events of no interest).
    void translate(const SDL_Event& event, std::vector<HostEvent>& out);
    /// True between entering the background and returning.
    bool inBackground() const { return background_; }
    /// Touches currently down.
    size_t activeTouches() const { return fingers_.size() + (mouseDown_ ? 1 : 0); }
    /// Appends the ends of every touch and lane key still down, as cancellations (the game pauses with
    /// them down, or the window goes away).
    void cancelAll(std::vector<HostEvent>& out);
    /// Pixels one notch of a mouse wheel scrolls.
    static constexpr float kWheelNotchPixels = 60.0f;

  private:
    engine::Vec2 mouseToPixel(int x, int y) const;
    engine::Vec2 fingerToPixel(float x, float y) const;
    void enterBackground(std::vector<HostEvent>& out);
    void enterForeground(std::vector<HostEvent>& out);
    int fingerId(SDL_FingerID finger);
    bool translateKey(const SDL_KeyboardEvent& key, std::vector<HostEvent>& out);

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
    LaneKeySet laneKeys_ = kDefaultLaneKeys;
    std::array<bool, 4> laneDown_{};
};

}  // namespace desktop
