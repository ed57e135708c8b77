#include "desktop/DesktopHost.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "desktop/StartupTrace.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/FontCache.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SdlRenderer.h"
#include "engine/Settings.h"
#include "engine/SoundEngine.h"
#include "engine/TextureCache.h"
#include "engine/View.h"

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = HostEvent::Kind;

// A frame longer than this (a stall, a debugger stop) counts as this long, so the game never jumps.
constexpr float kMaxFrameSeconds = 0.25f;

// The smallest window, and how much of a remembered window must still lie on a display to be reused.
constexpr int kMinWindowWidth = 90;
constexpr int kMinWindowHeight = 160;
constexpr int kMinVisible = 64;
// Text of the paused veil in design points; the veil's darkness.
constexpr float kPausedTitlePoints = 96.0f;
constexpr float kPausedHintPoints = 34.0f;
constexpr Uint8 kPausedVeilAlpha = 150;

engine::KeyCode keyCode(HostKey key) {
    return key == HostKey::Menu ? engine::KeyCode::Menu : engine::KeyCode::Back;
}

HostEvent resizedTo(SDL_Window* window) {
    HostEvent e = HostEvent::of(HostEvent::Kind::Resized);
    SDL_GetWindowSize(window, &e.width, &e.height);
    return e;
}

// ALSA's library prints its own complaints to stderr (a dozen lines when there is no sound card) before
// SDL reports the failure in one line of ours. Its error handler is replaced by one that says nothing;
// the library is the one SDL loads itself, so this needs no link to it.
extern "C" void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa)
        return;  // no ALSA, no noise; the handle stays open for SDL
    if (auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        setHandler(&quietAlsaError);
}

bool onSomeDisplay(const SDL_Rect& place) {
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect bounds;
        SDL_Rect common;
        if (SDL_GetDisplayUsableBounds(i, &bounds) == 0 && SDL_IntersectRect(&place, &bounds, &common) &&
            common.w >= kMinVisible && common.h >= kMinVisible)
            return true;
    }
    return false;
}

}  // namespace

DesktopHost::DesktopHost(HostOptions options) : options_(std::move(options)) {}

DesktopHost::~DesktopHost() {
    for (PausedText& line : pausedLines_) {
        if (line.texture)
            SDL_DestroyTexture(line.texture);
    }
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
    startup::mark(headless_ ? "offscreen renderer made" : "window open");
    // A headless run counts fixed steps of game time, so loaders on a busy machine could still be decoding
    // the sheets when the run should be playing. Completing one image a frame, waiting for it when it is
    // not decoded yet, makes every headless run the same however busy the machine is; the loaders still
    // decode ahead, so the images cost the time of the slowest rather than of all of them.
    if (headless_)
        engine::TextureCache::instance().setDecodeMode(engine::TextureCache::DecodeMode::PacedLoaders);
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
    openAudio();
    renderer_->setOverlay([this](SDL_Renderer* sdl) { drawOverlay(sdl); });
    renderer_->setLetterBoxFill(true);
    // Only a screenshot reads a window's frame after it is shown; without one, frames that need no read-back
    // go straight into the window.
    renderer_->setFrameKept(!options_.screenshot.empty());
    engine::Director::instance().setRenderer(renderer_.get());
    syncViewport();
    return true;
}

void DesktopHost::openAudio() {
    if (audioTried_ || !options_.openAudio)
        return;
    audioTried_ = true;
    silenceAlsa();
    engine::SoundEngine::instance().open(44100, 256);
    startup::mark("audio open");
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
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    if (options_.rememberWindow)
        restoreWindowPlace(x, y);
    window_ =
        SDL_CreateWindow(options_.title.c_str(), x, y, std::max(width, kMinWindowWidth),
                         std::max(height, kMinWindowHeight), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_)
        return false;
    SDL_SetWindowMinimumSize(window_, kMinWindowWidth, kMinWindowHeight);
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

void DesktopHost::restoreWindowPlace(int& x, int& y) {
    const engine::Settings& settings = engine::Settings::instance();
    if (settings.getBool(windowkeys::kFullscreen))
        options_.fullscreen = true;
    if (!settings.has(windowkeys::kWidth) || !settings.has(windowkeys::kHeight))
        return;
    const SDL_Rect place{settings.getInt(windowkeys::kX), settings.getInt(windowkeys::kY),
                         settings.getInt(windowkeys::kWidth), settings.getInt(windowkeys::kHeight)};
    if (place.w < kMinWindowWidth || place.h < kMinWindowHeight || place.w > 16384 || place.h > 16384)
        return;
    // The window opens at the design's shape and takes the remembered size once the game has launched
    // (the game fits its design to the first frame); a window left on a display that is gone (or mostly
    // off every screen) opens centred instead.
    remembered_ = place;
    if (onSomeDisplay(place)) {
        x = place.x;
        y = place.y;
    } else {
        remembered_.x = remembered_.y = SDL_WINDOWPOS_CENTERED;
    }
}

void DesktopHost::rememberWindowPlace() {
    if (!window_ || !options_.rememberWindow)
        return;
    SDL_Rect place = windowedPlace_;
    if (!fullscreen_) {
        SDL_GetWindowPosition(window_, &place.x, &place.y);
        SDL_GetWindowSize(window_, &place.w, &place.h);
    }
    engine::Settings::Values values{{windowkeys::kFullscreen, fullscreen_}};
    if (place.w > 0 && place.h > 0) {
        values.emplace(windowkeys::kX, place.x);
        values.emplace(windowkeys::kY, place.y);
        values.emplace(windowkeys::kWidth, place.w);
        values.emplace(windowkeys::kHeight, place.h);
    }
    engine::Settings::instance().setValues(values);
}

void DesktopHost::setFullscreen(bool on) {
    if (!window_ || on == fullscreen_)
        return;
    if (on) {
        SDL_GetWindowPosition(window_, &windowedPlace_.x, &windowedPlace_.y);
        SDL_GetWindowSize(window_, &windowedPlace_.w, &windowedPlace_.h);
    }
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        std::fprintf(stderr, "harmonyquest: cannot switch full screen %s: %s\n", on ? "on" : "off",
                     SDL_GetError());
        return;
    }
    fullscreen_ = on;
    if (!on && windowedPlace_.w > 0 && windowedPlace_.h > 0) {
        SDL_SetWindowSize(window_, windowedPlace_.w, windowedPlace_.h);
        SDL_SetWindowPosition(window_, windowedPlace_.x, windowedPlace_.y);
    }
    dispatch(resizedTo(window_));
}

void DesktopHost::updateBackground() {
    const bool want = windowAway_ || keyPaused_;
    if (want == appBackground_)
        return;
    appBackground_ = want;
    engine::Director& director = engine::Director::instance();
    if (want) {
        // The frame loop stops first, as on the phone, where the surface goes away before the
        // application hears of it.
        director.stopAnimation();
        if (app_)
            app_->applicationDidEnterBackground();
    } else {
        if (app_)
            app_->applicationWillEnterForeground();
        director.startAnimation();
    }
}

void DesktopHost::togglePause() {
    if (keyPaused_) {
        keyPaused_ = false;
        updateBackground();
        return;
    }
    if (windowAway_ || (canPause_ && !canPause_()))
        return;
    // Fingers and keys down when the game pauses come up in the paused game's absence, as on the phone.
    std::vector<HostEvent> cancelled;
    input_.cancelAll(cancelled);
    for (const HostEvent& e : cancelled)
        dispatch(e);
    keyPaused_ = true;
    updateBackground();
}

void DesktopHost::drawOverlay(SDL_Renderer* sdl) {
    if (keyPaused_)
        drawPausedVeil(sdl);
    toast_.draw(sdl, renderer_->viewport());
}

void DesktopHost::drawPausedVeil(SDL_Renderer* sdl) {
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, kPausedVeilAlpha);
    SDL_RenderFillRect(sdl, nullptr);
    const auto [title, hint] =
        pausedText_ ? pausedText_() : std::pair<std::string, std::string>("Paused", "P or Space: play on");
    const engine::Rect viewport = renderer_->viewport();
    const float scale = viewport.size.height / options_.designSize.height;
    const std::string texts[2] = {title, hint};
    const float points[2] = {kPausedTitlePoints, kPausedHintPoints};
    for (int i = 0; i < 2; ++i) {
        PausedText& line = pausedLines_[i];
        const float pixels = std::max(8.0f, points[i] * scale);
        if (line.texture && (line.owner != sdl || line.text != texts[i] || line.pixels != pixels)) {
            SDL_DestroyTexture(line.texture);
            line.texture = nullptr;
        }
        if (line.texture || texts[i].empty())
            continue;
        engine::Image image;
        if (!engine::FontCache::instance().renderText(texts[i], "sans-serif", pixels,
                                                      engine::TextAlignment::Center, image))
            continue;
        line.texture = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, image.width,
                                         image.height);
        if (!line.texture)
            continue;
        SDL_UpdateTexture(line.texture, nullptr, image.rgba.data(), image.width * 4);
        SDL_SetTextureBlendMode(line.texture, SDL_BLENDMODE_BLEND);
        line.owner = sdl;
        line.text = texts[i];
        line.pixels = pixels;
        line.width = image.width;
        line.height = image.height;
    }
    // The title a little above the middle of the design area, the hint under it.
    const float centreX = viewport.origin.x + viewport.size.width / 2;
    float top = viewport.origin.y + viewport.size.height * 0.42f - pausedLines_[0].height / 2.0f;
    for (const PausedText& line : pausedLines_) {
        if (!line.texture)
            continue;
        const SDL_Rect at{static_cast<int>(centreX - line.width / 2.0f), static_cast<int>(top), line.width,
                          line.height};
        SDL_RenderCopy(sdl, line.texture, nullptr, &at);
        top += static_cast<float>(line.height) + 16.0f * scale;
    }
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
            if (!appBackground_)  // a paused game takes no new touches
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
            windowAway_ = true;
            updateBackground();
            break;
        case Kind::EnterForeground:
            windowAway_ = false;
            updateBackground();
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
            if (!appBackground_)
                laneKeys_.press(event.lane);
            break;
        case Kind::LaneReleased:
            laneKeys_.release(event.lane);
            break;
        case Kind::LaneCancelled:
            laneKeys_.cancel(event.lane);
            break;
        case Kind::PauseKey:
            togglePause();
            break;
        case Kind::FullscreenKey:
            setFullscreen(!fullscreen_);
            break;
        case Kind::Wheel:
            if (!appBackground_) {
                const float sx = view.getScaleX() > 0 ? view.getScaleX() : 1.0f;
                const float sy = view.getScaleY() > 0 ? view.getScaleY() : 1.0f;
                // Screen pixels run downwards, design points upwards.
                director.getEventDispatcher().mouseScrolled(
                    view.convertToDesign(event.pixel),
                    engine::Vec2(event.scroll.x / sx, -event.scroll.y / sy));
            }
            break;
    }
}

void DesktopHost::handle(const SDL_Event& event) {
    pending_.clear();
    input_.translate(event, pending_);
    for (const HostEvent& e : pending_)
        dispatch(e);
}

void DesktopHost::waitForInput(std::chrono::steady_clock::time_point until) {
    // A touch that arrives while the loop waits for its next frame reaches the game at once (on this
    // thread, like every other call into it): its note then sounds without waiting for the frame.
    while (!quit_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            break;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(left)))
            handle(event);
    }
    std::this_thread::sleep_until(until);  // the last fraction of a millisecond
}

bool DesktopHost::step(float dt) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle(event);
    engine::Director& director = engine::Director::instance();
    if (quit_)
        return false;
    syncViewport();
    toast_.update(dt);
    if (keyPaused_) {
        // No time passes for the game (its frame loop is stopped); the field is shown as it stands, under
        // the paused veil.
        director.frame(dt);
        if (!windowAway_ && renderer_)
            director.drawScene(*renderer_);
        ++frames_;
        if (frameDoneHook_)
            frameDoneHook_();
        return !quit_ && !director.hasEnded();
    }
    laneKeys_.advance();
    if (frameHook_)
        frameHook_(dt);
    director.frame(dt);
    returnFreedMemory();
    ++frames_;
    if (frameDoneHook_)
        frameDoneHook_();
    return !quit_ && !director.hasEnded();
}

void DesktopHost::returnFreedMemory() {
    // A scene change frees what the scene that left held (the texture cache lets go of what it alone
    // drew), and the new scene's first frames free their loading buffers and the graphics driver's
    // shader compilations: blocks the allocator keeps in its heaps unless told to give them back. Once
    // the new scene has settled (half a second, so not in the heavy frames of the change) they go back.
    constexpr int kSettledFrames = 30;
    const engine::Scene* running = engine::Director::instance().getRunningScene();
    if (running != sceneSeen_) {
        sceneSeen_ = running;
        framesSinceChange_ = 0;
    }
    if (framesSinceChange_ > kSettledFrames)
        return;
    if (framesSinceChange_++ == 0 || framesSinceChange_ == kSettledFrames) {
        malloc_trim(0);
    }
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
    // Saves (a best score on the results, the failure count on a lost run) must not cost a frame the disk's
    // flush: the settings store writes on its own thread while the game runs, and all of it is on disk
    // before this returns.
    engine::Settings& settings = engine::Settings::instance();
    settings.setWriteInBackground(true);
    if (!app.applicationDidFinishLaunching()) {
        settings.setWriteInBackground(false);
        std::fprintf(stderr, "The game did not start.\n");
        engine::SoundEngine::instance().end();
        return 1;
    }
    if (options_.seed)
        engine::seedRandom(*options_.seed);
    startup::mark("game launched");
    // After the launch, so that the game fits its design to the window's own shape and full screen then
    // letter-boxes it.
    if (window_ && remembered_.w > 0 && remembered_.h > 0) {
        SDL_SetWindowSize(window_, remembered_.w, remembered_.h);
        SDL_SetWindowPosition(window_, remembered_.x, remembered_.y);
        dispatch(resizedTo(window_));
    }
    if (options_.fullscreen)
        setFullscreen(true);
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
                waitForInput(next);
            }
            const auto now = Clock::now();
            dt = std::min(std::chrono::duration<float>(now - last).count(), kMaxFrameSeconds);
            last = now;
        }
        // Before the first frame nothing is on screen that could stutter. In a window it makes every texture
        // whose picture is decoded already (the sheets, decoded while the window opened) before its drawing
        // brings the graphics driver's own memory in; under the per-frame budget they would wait, decoded,
        // through the next frames, each made beside the driver's memory. Headless runs keep their pace.
        engine::TextureCache& textures = engine::TextureCache::instance();
        const std::chrono::microseconds budget = textures.completionBudget();
        const bool first = frames_ == 0 && !headless_;
        if (first)
            textures.setCompletionBudget(std::chrono::microseconds(0));
        const bool going = step(dt);
        if (first)
            textures.setCompletionBudget(budget);
        if (!going)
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
    rememberWindowPlace();
    if (!director.hasEnded()) {
        director.end();
        director.frame(0.0f);  // the running scene leaves the stage
    }
    settings.flush();
    settings.setWriteInBackground(false);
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
