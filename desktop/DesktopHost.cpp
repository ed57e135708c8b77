#include "desktop/DesktopHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/SdlRenderer.h"
#include "engine/SoundEngine.h"
#include "engine/View.h"

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = HostEvent::Kind;

// A frame longer than this (a stall, a debugger stop) counts as this long, so the game never jumps.
constexpr float kMaxFrameSeconds = 0.25f;

engine::KeyCode keyCode(HostKey key) {
    return key == HostKey::Menu ? engine::KeyCode::Menu : engine::KeyCode::Back;
}

}  // namespace

DesktopHost::DesktopHost(HostOptions options) : options_(std::move(options)) {}

DesktopHost::~DesktopHost() {
    engine::Director& director = engine::Director::instance();
    if (director.getRenderer() == renderer_.get())
        director.setRenderer(nullptr);
    renderer_.reset();
    if (window_)
        SDL_DestroyWindow(window_);
    if (sdlVideo_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

bool DesktopHost::displayAvailable() {
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

bool DesktopHost::start() {
    // Pushed events (tests, the window system) arrive through SDL's queue either way.
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    headless_ = options_.headless;
    bool fellBack = false;
    if (!headless_ && !displayAvailable()) {
        std::printf("No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless.\n");
        headless_ = fellBack = true;
    }
    if (!headless_ && !openWindow()) {
        std::printf("Cannot open a window (%s): running headless.\n", SDL_GetError());
        headless_ = fellBack = true;
    }
    if (headless_ && !openHeadless())
        return false;
    if (fellBack) {
        if (!options_.frames && !options_.seconds)
            options_.seconds = options_.fallbackSeconds;
        if (options_.screenshot.empty())
            options_.screenshot = options_.fallbackScreenshot;
        const std::string length = options_.frames
                                       ? std::to_string(*options_.frames) + " frames"
                                       : std::to_string(static_cast<int>(*options_.seconds)) + " s";
        fellBack_ = true;
        std::printf("Running %s of game time%s%s.\n", length.c_str(),
                    options_.screenshot.empty() ? "" : "; the last frame goes to ",
                    options_.screenshot.c_str());
        std::fflush(stdout);
    }
    if (options_.openAudio)
        engine::SoundEngine::instance().open(44100, 256);
    toast_.attach(*renderer_);
    engine::Director::instance().setRenderer(renderer_.get());
    syncViewport();
    return true;
}

bool DesktopHost::openWindow() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    sdlVideo_ = true;
    SDL_Rect usable{0, 0, 1280, 800};
    SDL_GetDisplayUsableBounds(0, &usable);
    const float aspect = options_.designSize.width / options_.designSize.height;
    int height = std::min(static_cast<int>(usable.h * 0.9f), static_cast<int>(options_.designSize.height));
    int width = static_cast<int>(height * aspect);
    if (width > usable.w * 0.9f) {
        width = static_cast<int>(usable.w * 0.9f);
        height = static_cast<int>(width / aspect);
    }
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               std::max(width, 90), std::max(height, 160),
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_)
        return false;
    SDL_SetWindowMinimumSize(window_, 90, 160);
    renderer_ = engine::SdlRenderer::createForWindow(window_, options_.vsync);
    if (!renderer_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    // Making the window and its renderer may show and hide it a few times; that is not the application
    // going to the background. Sizes are read directly below.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    input_.setWindowSize(ww, wh, renderer_->outputWidth(), renderer_->outputHeight());
    return true;
}

bool DesktopHost::openHeadless() {
    const int w =
        options_.headlessWidth > 0 ? options_.headlessWidth : static_cast<int>(options_.designSize.width);
    const int h =
        options_.headlessHeight > 0 ? options_.headlessHeight : static_cast<int>(options_.designSize.height);
    renderer_ = engine::SdlRenderer::createSoftware(w, h);
    if (!renderer_) {
        std::fprintf(stderr, "Cannot create the software renderer: %s\n", SDL_GetError());
        return false;
    }
    input_.setWindowSize(w, h, w, h);
    return true;
}

void DesktopHost::syncViewport() {
    if (!renderer_)
        return;
    engine::View& view = engine::Director::instance().getView();
    const float w = static_cast<float>(renderer_->outputWidth());
    const float h = static_cast<float>(renderer_->outputHeight());
    if (view.getFrameSize() != engine::Size(w, h))
        view.setFrameSize(w, h);
    renderer_->setViewport(view.getDesignResolutionSize(), view.getViewport());
}

void DesktopHost::dispatch(const HostEvent& event) {
    engine::Director& director = engine::Director::instance();
    engine::View& view = director.getView();
    const int ids[1] = {event.touchId};
    const engine::Vec2 points[1] = {event.pixel};
    switch (event.kind) {
        case Kind::TouchBegan:
            view.handleTouchesBegan(ids, points);
            break;
        case Kind::TouchMoved:
            view.handleTouchesMoved(ids, points);
            break;
        case Kind::TouchEnded:
            view.handleTouchesEnded(ids, points);
            break;
        case Kind::TouchCancelled:
            view.handleTouchesCancelled(ids, points);
            break;
        case Kind::KeyPressed:
            director.getEventDispatcher().keyPressed(keyCode(event.key));
            break;
        case Kind::KeyReleased:
            director.getEventDispatcher().keyReleased(keyCode(event.key));
            break;
        case Kind::EnterBackground:
            // The frame loop stops first, as on the phone, where the surface goes away before the
            // application hears of it.
            director.stopAnimation();
            if (app_)
                app_->applicationDidEnterBackground();
            break;
        case Kind::EnterForeground:
            if (app_)
                app_->applicationWillEnterForeground();
            director.startAnimation();
            break;
        case Kind::Resized:
            if (renderer_ && window_) {
                renderer_->updateOutputSize();
                input_.setWindowSize(event.width, event.height, renderer_->outputWidth(),
                                     renderer_->outputHeight());
            }
            syncViewport();
            break;
        case Kind::Quit:
            quit_ = true;
            break;
        case Kind::LanePressed:
            laneKeys_.press(event.lane);
            break;
        case Kind::LaneReleased:
            laneKeys_.release(event.lane);
            break;
        case Kind::LaneCancelled:
            laneKeys_.cancel(event.lane);
            break;
        case Kind::PauseKey:
        case Kind::FullscreenKey:
        case Kind::Wheel:
            break;
    }
}

bool DesktopHost::step(float dt) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        pending_.clear();
        input_.translate(event, pending_);
        for (const HostEvent& e : pending_)
            dispatch(e);
    }
    engine::Director& director = engine::Director::instance();
    if (quit_)
        return false;
    syncViewport();
    toast_.update(dt);
    laneKeys_.advance();
    if (frameHook_)
        frameHook_(dt);
    director.frame(dt);
    ++frames_;
    return !quit_ && !director.hasEnded();
}

bool DesktopHost::limitReached(double elapsed) const {
    if (options_.frames && frames_ >= *options_.frames)
        return true;
    if (options_.seconds && elapsed >= *options_.seconds - 1e-9)
        return true;
    return false;
}

int DesktopHost::run(engine::Application& app) {
    app_ = &app;
    if (!renderer_ && !start())
        return 1;
    if (!app.applicationDidFinishLaunching()) {
        std::fprintf(stderr, "The game did not start.\n");
        engine::SoundEngine::instance().end();
        return 1;
    }
    engine::Director& director = engine::Director::instance();
    double elapsed = 0.0;
    const auto started = Clock::now();
    auto last = started;
    auto next = last;
    while (!limitReached(elapsed)) {
        const double frameInterval =
            director.getAnimationInterval() > 0 ? director.getAnimationInterval() : 1.0 / 60;
        float dt = static_cast<float>(frameInterval);
        if (!headless_) {
            // In the background nothing is drawn; ten turns a second keep the main-thread queue and the
            // window's events going without spinning a core.
            const double interval = director.isAnimating() ? frameInterval : 0.1;
            const bool paced = renderer_->hasVsync() && director.isAnimating();
            if (!paced) {
                // No vsync (or nothing drawn while in the background): a steady clock keeps the rate.
                next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
                const auto now = Clock::now();
                if (next < now - std::chrono::milliseconds(100))
                    next = now;  // fell far behind: start afresh
                std::this_thread::sleep_until(next);
            }
            const auto now = Clock::now();
            dt = std::min(std::chrono::duration<float>(now - last).count(), kMaxFrameSeconds);
            last = now;
        }
        if (!step(dt))
            break;
        elapsed += dt;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    engine::log("DesktopHost: %lld frames, %.2f s of game time in %.2f s (%.1f frames per second)%s", frames_,
                elapsed, wall, wall > 0 ? static_cast<double>(frames_) / wall : 0.0,
                headless_ ? "" : (renderer_->hasVsync() ? ", paced by vsync" : ", paced by the clock"));
    int status = 0;
    if (!options_.screenshot.empty()) {
        if (saveScreenshot(options_.screenshot)) {
            std::printf("Screenshot: %s\n", options_.screenshot.c_str());
        } else {
            std::fprintf(stderr, "Cannot write the screenshot %s\n", options_.screenshot.c_str());
            status = 1;
        }
    }
    if (!director.hasEnded()) {
        director.end();
        director.frame(0.0f);  // the running scene leaves the stage
    }
    engine::SoundEngine::instance().end();
    app_ = nullptr;
    return status;
}

void DesktopHost::setSceneOverlay(std::function<void(engine::Renderer&)> overlay) {
    if (renderer_)
        renderer_->setSceneOverlay(std::move(overlay));
}

bool DesktopHost::saveScreenshot(const std::string& path) {
    engine::Image image;
    if (!renderer_ || !renderer_->readPixels(image))
        return false;
    return engine::savePng(image, path);
}

}  // namespace desktop
