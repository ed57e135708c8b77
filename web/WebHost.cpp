/*
 * Drives the game from the browser's events: an animation frame becomes a step of the Director,
 * and touches, mouse, keys, resizes and visibility changes come in through callbacks that carry
 * the host as their data pointer. start() comes before run(), because the viewport, the overlay
 * and the frame readback need the renderer it makes. Positions arrive in CSS pixels, are scaled to
 * the drawing buffer and reach the View under small engine ids kept in touches_. Two flags pause
 * the game: background_ follows the page's visibility, held_ the sounds a song waits for.
 */
#include "web/WebHost.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Image.h"
#include "engine/Random.h"
#include "engine/SoundEngine.h"
#include "engine/View.h"
#include "engine/web/WebGLRenderer.h"

namespace web {

namespace {

constexpr const char* kCanvas = "#canvas";
// A frame longer than this (a stall, a tab switch) counts as this long, so the game never jumps.
constexpr double kMaxFrameSeconds = 0.25;
// Key of the mouse in touches_ and lastPixel_, beside the browser's finger identifiers;
// engineTouchId() turns it into touch 0.
constexpr long kMouse = -1;

// The functions exported at the end get no data pointer from the page, so they find the host here.
// The host constructed last holds the place, and only that one clears it.
WebHost* activeHost = nullptr;

// CSS pixels of the canvas to pixels of its drawing buffer.
engine::Vec2 toPixels(double cssX, double cssY) {
    // The buffer can be denser than the page: with 400 CSS pixels over an 800-pixel buffer, sx is
    // 2 and a touch at 100 lands on pixel 200. A canvas without layout has CSS size 0; scale 1
    // then avoids the division.
    double cssW = 0;
    double cssH = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    int w = 0;
    int h = 0;
    emscripten_get_canvas_element_size(kCanvas, &w, &h);
    const double sx = cssW > 0 ? w / cssW : 1.0;
    const double sy = cssH > 0 ? h / cssH : 1.0;
    return {static_cast<float>(cssX * sx), static_cast<float>(cssY * sy)};
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* event, void* data) {
    auto* host = static_cast<WebHost*>(data);
    // The list also holds fingers that are merely still down. Without the isChanged test, a second
    // finger landing would report the first one again.
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& t = event->touches[i];
        if (!t.isChanged)
            continue;
        const engine::Vec2 pixel = toPixels(t.targetX, t.targetY);
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART)
            host->touchBegan(t.identifier, pixel);
        else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE)
            host->touchMoved(t.identifier, pixel);
        else
            host->touchEnded(t.identifier, pixel, type == EMSCRIPTEN_EVENT_TOUCHCANCEL);
    }
    return EM_TRUE;  // no scrolling, zooming or emulated mouse events
}

// Moves are passed on without looking at the buttons: touchMoved() drops them unless a press has
// put the mouse in touches_, so hovering does nothing.
EM_BOOL onMouse(int type, const EmscriptenMouseEvent* event, void* data) {
    auto* host = static_cast<WebHost*>(data);
    const engine::Vec2 pixel = toPixels(event->targetX, event->targetY);
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (event->button == 0)
                host->touchBegan(kMouse, pixel);
            break;
        case EMSCRIPTEN_EVENT_MOUSEMOVE:
            host->touchMoved(kMouse, pixel);
            break;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            if (event->button == 0)
                host->touchEnded(kMouse, pixel, false);
            break;
        // A button let go outside the canvas sends it no mouseup, so leaving counts as the
        // release. A mouseup that still follows finds no entry and is ignored.
        case EMSCRIPTEN_EVENT_MOUSELEAVE:
            host->touchEnded(kMouse, pixel, false);
            break;
        default:
            break;
    }
    return EM_TRUE;
}

// A held key repeats its keydown: only the first goes back, but the repeats are consumed too, so
// the browser does not act on them. Other keys stay with the browser.
EM_BOOL onKey(int, const EmscriptenKeyboardEvent* event, void* data) {
    const std::string key = event->key;
    if (key == "Escape" || key == "Backspace" || key == "GoBack" || key == "BrowserBack") {
        if (!event->repeat)
            static_cast<WebHost*>(data)->backKey();
        return EM_TRUE;
    }
    return EM_FALSE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* event, void* data) {
    static_cast<WebHost*>(data)->setVisible(!event->hidden);
    return EM_FALSE;
}

EM_BOOL onResize(int, const EmscriptenUiEvent*, void* data) {
    static_cast<WebHost*>(data)->resized();
    return EM_FALSE;
}

// clang-format off
EM_JS(void, hq_persist_storage, (), { if (Module.hqStorage) Module.hqStorage.persist(); });
EM_JS(void, hq_host_ended, (), { if (Module.hqEnded) Module.hqEnded(); });
// slice() copies the pixels out of the heap, since the image they come from is a local of frame()
// and is gone once that returns.
EM_JS(void, hq_keep_frame, (int width, int height, const unsigned char* rgba), {
    Module.hqLastFrame = {width, height, rgba: HEAPU8.slice(rgba, rgba + width * height * 4)};
});
// The cap bounds the buffer to draw: at ratio 4, a canvas 400 CSS pixels wide gets 1200 pixels,
// not 1600.
EM_JS(double, hq_pixel_ratio, (), { return Math.min(globalThis.devicePixelRatio || 1, 3); });
// Where the game draws in the drawing buffer (the rest is the fit's letter-box margin): the page places its
// own controls there, off the game.
EM_JS(void, hq_view_drawn, (int frameWidth, int frameHeight, int drawnWidth, int drawnHeight), {
    if (Module.hqViewChanged) Module.hqViewChanged(frameWidth, frameHeight, drawnWidth, drawnHeight);
});
// A hidden page's sound stops with it: the context (effects, music and the synthesizer's notes still
// ringing) is suspended, and resumed when the page is shown again if it was running before.
EM_JS(void, hq_audio_hidden, (int hidden), {
    const context = Module.hqAudioContext;
    if (!context) return;
    if (hidden) {
        Module.hqAudioWasRunning = context.state === "running";
        if (Module.hqAudioWasRunning) context.suspend();
    } else if (Module.hqAudioWasRunning) {
        Module.hqAudioWasRunning = false;
        context.resume();
    }
});
// A song waits at its start for the sounds it needs (web/shell/synth.js): the game stands still meanwhile.
EM_JS(int, hq_sounds_holding, (), { return Module.hqSynth && Module.hqSynth.holding ? 1 : 0; });
// clang-format on

}  // namespace

WebHost::WebHost() {
    activeHost = this;
}

// The Director holds a plain pointer to the renderer, so it is detached here, before renderer_ is
// destroyed with the members.
WebHost::~WebHost() {
    engine::Director& director = engine::Director::instance();
    if (director.getRenderer() == renderer_.get())
        director.setRenderer(nullptr);
    if (activeHost == this)
        activeHost = nullptr;
}

bool WebHost::start() {
    // Gives the canvas its buffer size before the renderer is made on it. renderer_ is still null,
    // so the second half of resized() is skipped.
    resized();
    renderer_ = engine::WebGLRenderer::create(kCanvas);
    if (!renderer_) {
        std::fprintf(stderr, "This browser cannot draw the game (no WebGL).\n");
        return false;
    }
    engine::SoundEngine::instance().open(44100, 256);
    engine::Director::instance().setRenderer(renderer_.get());
    syncViewport();
    emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, onTouch);
    emscripten_set_touchmove_callback(kCanvas, this, EM_TRUE, onTouch);
    emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, onTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, onTouch);
    emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, onMouse);
    emscripten_set_mousemove_callback(kCanvas, this, EM_TRUE, onMouse);
    emscripten_set_mouseup_callback(kCanvas, this, EM_TRUE, onMouse);
    emscripten_set_mouseleave_callback(kCanvas, this, EM_TRUE, onMouse);
    // Keys go to the element with the focus, which the canvas need not have, so they are caught on
    // the window.
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onKey);
    emscripten_set_visibilitychange_callback(this, EM_TRUE, onVisibility);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onResize);
    return true;
}

// Without a renderer the overlay is dropped, not kept for later, so this must follow a successful
// start().
void WebHost::setSceneOverlay(std::function<void(engine::Renderer&)> overlay) {
    if (renderer_)
        renderer_->setSceneOverlay(std::move(overlay));
}

bool WebHost::run(engine::Application& app) {
    app_ = &app;
    if (!app.applicationDidFinishLaunching()) {
        std::fprintf(stderr, "The game did not start.\n");
        return false;
    }
    if (seed_)
        engine::seedRandom(*seed_);
    // Taken after the launch, so that the time spent loading is not part of the first step.
    lastTime_ = emscripten_get_now();
    // Rate 0 means the browser's animation frames, and EM_FALSE lets this call return, so `this`
    // and `app` must outlive the caller's stack frame.
    emscripten_set_main_loop_arg(frameThunk, this, 0, EM_FALSE);
    return true;
}

void WebHost::frameThunk(void* self) {
    static_cast<WebHost*>(self)->frame();
}

void WebHost::frame() {
    const double now = emscripten_get_now();
    float dt = static_cast<float>(std::clamp((now - lastTime_) / 1000.0, 0.0, kMaxFrameSeconds));
    if (fixedFrames_ > 0)
        dt = 1.0f / 60.0f;
    // Updated before the early return below, so the time spent held never adds up into a later
    // step.
    lastTime_ = now;
    // While a song waits for its sounds nothing moves and nothing is drawn (the page's notice is over the
    // last frame); the first frame after goes on from where it stood, not by the time it waited.
    const bool held = hq_sounds_holding() != 0;
    // For holding() giving 1, 1, 0, 0, the first two frames return here, the third runs with dt 0
    // and clears held_, and the fourth has its normal time. Held frames do not count in frames_.
    if (held || held_) {
        held_ = held;
        if (held)
            return;
        dt = 0.0f;
    }
    engine::Director& director = engine::Director::instance();
    syncViewport();
    if (frameHook_)
        frameHook_(dt);
    director.frame(dt);
    ++frames_;
    // Comes after the Director's step, so a file written during this frame is noticed in the same
    // frame.
    persistIfChanged();
    if (fixedFrames_ > 0 && frames_ >= fixedFrames_) {
        engine::Image image;
        if (renderer_->readPixels(image))
            hq_keep_frame(image.width, image.height, image.rgba.data());
        emscripten_cancel_main_loop();
        return;
    }
    if (director.hasEnded()) {
        // The game was closed (the back key at home): the page goes back where the player came from.
        emscripten_cancel_main_loop();
        hq_persist_storage();
        hq_host_ended();
    }
}

void WebHost::syncViewport() {
    if (!renderer_)
        return;
    engine::View& view = engine::Director::instance().getView();
    const engine::Size frame(static_cast<float>(renderer_->outputWidth()),
                             static_cast<float>(renderer_->outputHeight()));
    // The frame size goes in first, because the viewport read below is fitted to it.
    if (view.getFrameSize() != frame)
        view.setFrameSize(frame.width, frame.height);
    renderer_->setViewport(view.getDesignResolutionSize(), view.getViewport());
    const engine::Rect& drawn = view.getViewport();
    const std::array<int, 4> shown = {static_cast<int>(frame.width), static_cast<int>(frame.height),
                                      static_cast<int>(drawn.size.width + 0.5f),
                                      static_cast<int>(drawn.size.height + 0.5f)};
    // This runs every frame, but the page hears only of changes. Adding 0.5 before the cast rounds
    // to the nearest pixel, so 599.6 is reported as 600.
    if (shown != shownView_) {
        shownView_ = shown;
        hq_view_drawn(shown[0], shown[1], shown[2], shown[3]);
    }
}

void WebHost::resized() {
    double cssW = 0;
    double cssH = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    const double ratio = hq_pixel_ratio();
    // Rounded to whole pixels: 375.3 CSS pixels at ratio 2 give 751. A canvas without layout still
    // gets a buffer of 1 by 1.
    const int w = std::max(1, static_cast<int>(cssW * ratio + 0.5));
    const int h = std::max(1, static_cast<int>(cssH * ratio + 0.5));
    emscripten_set_canvas_element_size(kCanvas, w, h);
    if (renderer_) {
        // The renderer must take the new size first, as syncViewport() reads it from there.
        renderer_->updateOutputSize();
        syncViewport();
    }
}

int WebHost::engineTouchId(long browserId) {
    if (browserId == kMouse)
        return 0;
    // With fingers 1 and 2 down, lifting the first frees 1 for the next finger. The search starts
    // at 1, so it cannot take the mouse's 0.
    int id = 1;
    while (std::any_of(touches_.begin(), touches_.end(), [&](const auto& t) { return t.second == id; }))
        ++id;
    return id;
}

void WebHost::touchBegan(long browserId, engine::Vec2 pixel) {
    // A second begin for an id already down would give one finger two engine touches, and the
    // first would never end.
    if (background_ || touches_.count(browserId))
        return;
    const int id = engineTouchId(browserId);
    touches_[browserId] = id;
    lastPixel_[browserId] = pixel;
    const int ids[1] = {id};
    const engine::Vec2 points[1] = {pixel};
    engine::Director::instance().getView().handleTouchesBegan(ids, points);
}

void WebHost::touchMoved(long browserId, engine::Vec2 pixel) {
    const auto it = touches_.find(browserId);
    if (it == touches_.end())
        return;
    lastPixel_[browserId] = pixel;
    const int ids[1] = {it->second};
    const engine::Vec2 points[1] = {pixel};
    engine::Director::instance().getView().handleTouchesMoved(ids, points);
}

void WebHost::touchEnded(long browserId, engine::Vec2 pixel, bool cancelled) {
    const auto it = touches_.find(browserId);
    if (it == touches_.end())
        return;
    // The id is copied before the erase, which invalidates `it`. The entry is gone before the View
    // is told, so the id is already free while its handlers run.
    const int ids[1] = {it->second};
    const engine::Vec2 points[1] = {pixel};
    touches_.erase(it);
    lastPixel_.erase(browserId);
    engine::View& view = engine::Director::instance().getView();
    if (cancelled)
        view.handleTouchesCancelled(ids, points);
    else
        view.handleTouchesEnded(ids, points);
}

void WebHost::backKey() {
    engine::EventDispatcher& events = engine::Director::instance().getEventDispatcher();
    events.keyPressed(engine::KeyCode::Back);
    events.keyReleased(engine::KeyCode::Back);
}

void WebHost::setVisible(bool visible) {
    // Both the browser's event and hq_web_visible() lead here, so a repeated report must not pause
    // or resume twice.
    if (visible == !background_)
        return;
    engine::Director& director = engine::Director::instance();
    if (!visible) {
        // touchEnded() erases the entry it cancels, so the loop takes the first one afresh each
        // time and ends when the map is empty.
        while (!touches_.empty()) {
            const long browserId = touches_.begin()->first;
            touchEnded(browserId, lastPixel_[browserId], true);
        }
        background_ = true;
        // The frame loop stops first, as on the phone, where the surface goes away before the application
        // hears of it; the player's data is written out while the page may still be closed.
        director.stopAnimation();
        if (app_)
            app_->applicationDidEnterBackground();
        hq_audio_hidden(1);
        hq_persist_storage();
    } else {
        background_ = false;
        hq_audio_hidden(0);
        if (app_)
            app_->applicationWillEnterForeground();
        director.startAnimation();
        // Restarts the clock, so the hidden time is not counted as a long step.
        lastTime_ = emscripten_get_now();
    }
}

void WebHost::persistIfChanged() {
    if (watched_.empty())
        return;
    // Inode, size and modification time stand for the content. The inode also tells apart a file
    // replaced by one of equal size within the same second.
    struct stat info {};
    std::string state = "none";
    if (stat(watched_.c_str(), &info) == 0) {
        state = std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
                std::to_string(info.st_mtime);
    }
    if (state == watchedState_)
        return;
    // The first look only records the state the file was loaded with; a later difference,
    // including its appearing or vanishing, is written out.
    const bool first = watchedState_.empty();
    watchedState_ = state;
    if (!first)
        hq_persist_storage();
}

}  // namespace web

// The page's own back gesture (a history entry it keeps for this) and touches the tests synthesise.
extern "C" {
// The page may call these at any time, so without a host they do nothing.
EMSCRIPTEN_KEEPALIVE void hq_web_back() {
    if (web::activeHost)
        web::activeHost->backKey();
}
EMSCRIPTEN_KEEPALIVE void hq_web_visible(int visible) {
    if (web::activeHost)
        web::activeHost->setVisible(visible != 0);
}
}
