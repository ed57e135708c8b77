#pragma once
// The browser's stand-in for the phone's activity: the page canvas and its WebGL renderer, the loop on the
// browser's animation frames, touch and mouse input, the page's visibility and size, and the storage of the
// player's data.
//
// Input: fingers (several at once) become touches 1, 2 ... (the smallest free id), the mouse's left
// button touch 0, all in canvas pixels that the View turns into design coordinates. Escape and Backspace
// are the back key, and so is the browser's back gesture (the page keeps one history entry of its own to
// catch it). A hidden page goes to the background (touches still down are cancelled first) and a shown one
// comes back. Resizes and turns of the phone refit the view.
//
// Storage: the writable directory lives in IndexedDB. After every frame that changed a file there, the
// page's storage layer writes the changes in one transaction, so a reload, a closed tab or a crash finds
// the whole previous or the whole new file (and the settings store's own check refuses anything else).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/Math.h"

namespace engine {
class Application;
class Renderer;
class WebGLRenderer;
}  // namespace engine

namespace web {

class WebHost {
  public:
    WebHost();
    ~WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    /// Makes the renderer on the page's canvas, opens Web Audio and registers the input callbacks. False
    /// when the browser has no WebGL.
    bool start();
    /// Launches `app` and hands the loop to the browser; returns at once (the loop runs on).
    bool run(engine::Application& app);
    /// Called before every frame with its time (host services' clocks, the bot).
    void setFrameHook(std::function<void(float)> hook) { frameHook_ = std::move(hook); }
    void setSceneOverlay(std::function<void(engine::Renderer&)> overlay);
    /// The file whose changes are written to the page's storage.
    void watchForStorage(const std::string& path) { watched_ = path; }
    /// Steps fixed 1/60 s frames and stops after `frames` of them, keeping the last frame's pixels for the
    /// page (Module.hqLastFrame): the same frames as the desktop's headless run, for comparing the two.
    void setFixedFrames(int frames) { fixedFrames_ = frames; }
    /// Reseeds the random numbers right after the launch (which seeds them with the time), as the
    /// desktop's --seed does: the same seed deals the same fields in both builds.
    void setSeed(uint64_t seed) { seed_ = seed; }
    /// Frames run so far.
    long long framesRun() const { return frames_; }

    // Input, from the browser's callbacks (pixels of the drawing buffer).
    void touchBegan(long browserId, engine::Vec2 pixel);
    void touchMoved(long browserId, engine::Vec2 pixel);
    void touchEnded(long browserId, engine::Vec2 pixel, bool cancelled);
    void backKey();
    void setVisible(bool visible);
    void resized();

  private:
    static void frameThunk(void* self);
    void frame();
    void syncViewport();
    void persistIfChanged();
    int engineTouchId(long browserId);

    std::unique_ptr<engine::WebGLRenderer> renderer_;
    engine::Application* app_ = nullptr;
    std::function<void(float)> frameHook_;
    std::map<long, int> touches_;  // browser touch id (-1: the mouse) -> engine touch id
    std::map<long, engine::Vec2> lastPixel_;
    bool background_ = false;
    bool held_ = false;  // a song waits for its sounds (the page's synthesizer host holds the game)
    double lastTime_ = 0.0;
    long long frames_ = 0;
    int fixedFrames_ = 0;
    std::optional<uint64_t> seed_;
    std::string watched_;
    std::string watchedState_;
    std::array<int, 4> shownView_{};  // frame and drawn sizes last told to the page
};

}  // namespace web
