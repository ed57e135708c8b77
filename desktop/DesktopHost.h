#pragma once
// The desktop stand-in for the phone's activity: it owns the window (or the offscreen software surface
// when headless), the audio device, the frame loop and the input, and drives the application object
// through the engine's Director.
//
// Pacing: with a window the loop runs in real time, waiting on vsync when the renderer has it and on a
// steady clock at the Director's animation interval otherwise; input that arrives while it waits for the
// clock is handled at once, so a touch does not wait for the next frame. Headless, every frame is one
// animation interval of game time and frames run back to back, so `--seconds 10` is ten seconds of game in
// however long the machine takes (deterministic screenshots and quick checks).

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/InputMapper.h"
#include "desktop/LaneKeys.h"
#include "desktop/Toast.h"
#include "engine/Math.h"

namespace engine {
class Application;
class Renderer;
class SdlRenderer;
class Scene;
}  // namespace engine

namespace desktop {

struct HostOptions {
    bool headless = false;
    std::optional<int> frames;      // stop after this many frames
    std::optional<double> seconds;  // stop after this much time
    std::string screenshot;         // PNG of the last frame, when not empty
    bool vsync = true;
    /// When the host has to run headless on its own (no display, no window) and no limit is set: the run
    /// lasts this long and ends with a screenshot at `fallbackScreenshot`.
    double fallbackSeconds = 40.0;
    std::string fallbackScreenshot;
    bool openAudio = true;
    /// The window's shape before the game sets its design resolution (portrait, like the phone).
    engine::Size designSize{720.0f, 1280.0f};
    /// Headless output size in pixels; 0 takes the design size.
    int headlessWidth = 0;
    int headlessHeight = 0;
    std::string title = "Harmony Quest";
    /// Start in full screen (F11 switches at any time).
    bool fullscreen = false;
    /// Reopen the window where it was last time and remember it at the end (in the settings store).
    bool rememberWindow = false;
    /// Reseeds the random numbers right after the launch (which seeds them with the time), so that two
    /// runs deal the same fields: tests and tools comparing runs.
    std::optional<uint64_t> seed;
};

/// The settings keys of the window's remembered place (windowed size and position, full screen or not).
namespace windowkeys {
inline constexpr const char* kX = "desktop_window_x";
inline constexpr const char* kY = "desktop_window_y";
inline constexpr const char* kWidth = "desktop_window_width";
inline constexpr const char* kHeight = "desktop_window_height";
inline constexpr const char* kFullscreen = "desktop_window_fullscreen";
}  // namespace windowkeys

class DesktopHost {
  public:
    explicit DesktopHost(HostOptions options);
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    /// True when a display can be expected (an X11 or Wayland display is named, or SDL's video driver
    /// is chosen explicitly).
    static bool displayAvailable();

    /// Opens the audio device (when the options ask for it) unless done already. Called before start(),
    /// it lets sound start up (the synthesizer's SoundFont) while the window opens.
    void openAudio();
    /// Opens the window (falling back to headless, with a message, when it cannot) or the offscreen
    /// renderer, and the audio device if openAudio() has not; hands the renderer to the Director. False
    /// when not even the offscreen renderer works.
    bool start();
    /// Launches `app` and runs frames until the window closes, the Director ends, or the frame or time
    /// limit is reached; then writes the screenshot if asked and ends sound. Returns the process status.
    int run(engine::Application& app);
    /// One turn of the loop: events, one frame of `dt` seconds, toasts. False once the loop should stop.
    bool step(float dt);
    /// Applies one host event to the engine and the application (the loop calls it for SDL's events).
    void dispatch(const HostEvent& event);
    /// Saves the last finished frame as a PNG. In a window the frame is kept for it only when the options
    /// asked for a screenshot at start.
    bool saveScreenshot(const std::string& path);

    bool isHeadless() const { return headless_; }
    /// Whether start() had to run headless although a window was asked for (no display, no window).
    bool fellBackToHeadless() const { return fellBack_; }
    bool quitRequested() const { return quit_; }
    engine::SdlRenderer* renderer() const { return renderer_.get(); }
    SDL_Window* window() const { return window_; }
    Toast& toast() { return toast_; }
    InputMapper& input() { return input_; }
    /// The lane keys' fingers (the bot plays through them with --autoplay keys).
    LaneKeys& laneKeys() { return laneKeys_; }
    /// Frames run by step() so far.
    long long framesRun() const { return frames_; }
    /// Called once per turn of the loop with the frame time, before the frame (host services' clocks).
    void setFrameHook(std::function<void(float dt)> hook) { frameHook_ = std::move(hook); }
    /// Called once per turn of the loop after the frame has been drawn and shown.
    void setFrameDoneHook(std::function<void()> hook) { frameDoneHook_ = std::move(hook); }
    /// Drawn over every frame in design coordinates, before the toasts.
    void setSceneOverlay(std::function<void(engine::Renderer&)> overlay);
    /// Whether P or Space may pause now (the host asks before pausing; unset: always).
    void setPausePolicy(std::function<bool()> canPause) { canPause_ = std::move(canPause); }
    /// The words shown over the paused game: a title and a line under it (in the player's language).
    void setPausedText(std::function<std::pair<std::string, std::string>()> text) {
        pausedText_ = std::move(text);
    }
    /// True while the player has paused with P or Space.
    bool isPausedByKey() const { return keyPaused_; }
    /// True while the application is in the background (paused by key, or the window is away).
    bool isApplicationInBackground() const { return appBackground_; }
    /// Switches full screen on or off (desktop resolution; the view letter-boxes the design area).
    void setFullscreen(bool on);
    bool isFullscreen() const { return fullscreen_; }
    /// The options in force (start() fills the limits of a headless fallback).
    const HostOptions& options() const { return options_; }
    /// The application the loop drives (set by run(); tests may set it to step by hand).
    void setApplication(engine::Application* app) { app_ = app; }

  private:
    /// Gives the allocator's free memory back to the system after a scene change.
    void returnFreedMemory();
    bool openWindow();
    bool openHeadless();
    void syncViewport();
    bool limitReached(double elapsed) const;
    void updateBackground();
    void togglePause();
    void drawOverlay(SDL_Renderer* renderer);
    void drawPausedVeil(SDL_Renderer* renderer);
    void restoreWindowPlace(int& x, int& y);
    void rememberWindowPlace();
    /// Translates and dispatches one SDL event.
    void handle(const SDL_Event& event);
    /// Waits until `until`, handling input as it arrives.
    void waitForInput(std::chrono::steady_clock::time_point until);

    HostOptions options_;
    bool headless_ = false;
    bool fellBack_ = false;
    bool sdlVideo_ = false;
    bool audioTried_ = false;
    bool quit_ = false;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<engine::SdlRenderer> renderer_;
    InputMapper input_;
    LaneKeys laneKeys_;
    Toast toast_;
    engine::Application* app_ = nullptr;
    long long frames_ = 0;
    const engine::Scene* sceneSeen_ = nullptr;  // the running scene when returnFreedMemory last looked
    int framesSinceChange_ = 0;                 // frames it has run (counted up to the trim)
    std::vector<HostEvent> pending_;
    std::function<void(float)> frameHook_;
    std::function<void()> frameDoneHook_;
    std::function<bool()> canPause_;
    std::function<std::pair<std::string, std::string>()> pausedText_;
    bool windowAway_ = false;     // focus lost, minimised or hidden
    bool keyPaused_ = false;      // paused with P or Space
    bool appBackground_ = false;  // what the application was told last
    bool fullscreen_ = false;
    SDL_Rect windowedPlace_{0, 0, 0, 0};  // the window's place before full screen
    SDL_Rect remembered_{0, 0, 0, 0};     // the place the last run left the window in
    struct PausedText {
        std::string text;
        SDL_Texture* texture = nullptr;
        SDL_Renderer* owner = nullptr;
        int width = 0;
        int height = 0;
        float pixels = 0.0f;
    };
    PausedText pausedLines_[2];
};

}  // namespace desktop
