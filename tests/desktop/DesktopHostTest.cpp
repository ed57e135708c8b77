// The desktop host's loop, headless, driven by SDL events pushed into its queue.

#include "desktop/DesktopHost.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/EventListenerTouchOneByOne.h"
#include "engine/Image.h"
#include "engine/LayerColor.h"
#include "engine/Scene.h"
#include "engine/SdlRenderer.h"
#include "engine/Settings.h"
#include "engine/Touch.h"
#include "engine/View.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

// Records what the host tells the application and the scene.
class RecordingApp : public engine::Application {
  public:
    // One string per notification, in the order of arrival, such as "began 0 100,1080" or
    // "background". The tests compare the whole list, so a missing, extra or swapped notification
    // fails them.
    std::vector<std::string> events;
    // Builds a scene with one colour layer of the full design size, 720 by 1280, and runs it. The
    // pixel checks further down rely on that colour: red 0, green 128, blue 255.
    bool applicationDidFinishLaunching() override {
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::LayerColor::create({0, 128, 255, 255}, 720, 1280));
        auto* touches = engine::EventListenerTouchOneByOne::create();
        // Returning true takes the touch for this listener; the moved, ended and cancelled entries
        // are about touches taken here.
        touches->onTouchBegan = [this](engine::Touch* t, engine::Event*) {
            record("began", t);
            return true;
        };
        touches->onTouchMoved = [this](engine::Touch* t, engine::Event*) { record("moved", t); };
        touches->onTouchEnded = [this](engine::Touch* t, engine::Event*) { record("ended", t); };
        touches->onTouchCancelled = [this](engine::Touch* t, engine::Event*) { record("cancelled", t); };
        auto* keys = engine::EventListenerKeyboard::create();
        // Only releases are recorded, so pressing and releasing Escape adds a single "back".
        keys->onKeyReleased = [this](engine::KeyCode key, engine::Event*) {
            events.push_back(key == engine::KeyCode::Back   ? "back"
                             : key == engine::KeyCode::Menu ? "menu"
                                                            : "key");
        };
        auto& dispatcher = engine::Director::instance().getEventDispatcher();
        dispatcher.addEventListenerWithSceneGraphPriority(touches, scene);
        dispatcher.addEventListenerWithSceneGraphPriority(keys, scene);
        engine::Director::instance().runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override { events.push_back("background"); }
    void applicationWillEnterForeground() override { events.push_back("foreground"); }

  private:
    void record(const char* what, engine::Touch* t) {
        const engine::Vec2 p = t->getLocation();
        // Coordinates are cut to whole design units, which keeps the expected strings free of
        // decimals.
        events.push_back(std::string(what) + " " + std::to_string(t->getId()) + " " +
                         std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
    }
};

// Returns void because a fatal gtest assertion needs that; a failure leaves only this helper, not
// the calling test. SDL copies the event into its queue, so the address of a local is enough.
// SDL_PushEvent gives 1 when the event was queued and 0 when a filter dropped it.
void push(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// SDL_Event is a union, so the position has to be written to the member that belongs to the type:
// motion for moves, button for presses and releases. Positions are in window pixels with y
// pointing down.
SDL_Event mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// The kind of window event goes into window.event; the outer type is SDL_WINDOWEVENT for all of
// them.
SDL_Event window(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// Only the key symbol is filled in; scancode, modifiers and the repeat count stay zero.
SDL_Event key(Uint32 type, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    return e;
}

class DesktopHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hqtest::resetEngine();
        // SDL's queue belongs to the process, so events left by an earlier test would otherwise
        // reach the next host.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { hqtest::resetEngine(); }

    // Options for a run with neither a window nor sound, which tests adjust before they build the
    // host.
    static HostOptions headless() {
        HostOptions o;
        o.headless = true;
        o.openAudio = false;
        o.headlessWidth = 360;  // half the design size: input and drawing must scale
        o.headlessHeight = 640;
        return o;
    }
};

TEST_F(DesktopHostTest, PushedEventsReachTheSceneAndTheApplication) {
    DesktopHost host(headless());
    ASSERT_TRUE(host.start());
    EXPECT_TRUE(host.isHeadless());
    EXPECT_EQ(engine::Director::instance().getRenderer(), host.renderer());
    RecordingApp app;
    host.setApplication(&app);
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    ASSERT_TRUE(host.step(1.0f / 60));

    push(mouse(SDL_MOUSEBUTTONDOWN, 50, 100));  // pixels of the half-size output, y down
    push(mouse(SDL_MOUSEMOTION, 60, 100));
    push(mouse(SDL_MOUSEBUTTONUP, 60, 110));
    push(key(SDL_KEYDOWN, SDLK_ESCAPE));
    push(key(SDL_KEYUP, SDLK_ESCAPE));
    push(key(SDL_KEYUP, SDLK_F1));
    EXPECT_TRUE(host.step(1.0f / 60));
    // The output is 360 by 640 for a design of 720 by 1280, so positions double and y is flipped.
    // The press at (50, 100) becomes x = 100 and y = 1280 - 200 = 1080; the release at (60, 110)
    // becomes (120, 1060). Escape arrives as Back and F1 as Menu.
    const std::vector<std::string> input = {"began 0 100,1080", "moved 0 120,1080", "ended 0 120,1060",
                                            "back", "menu"};
    EXPECT_EQ(app.events, input);

    app.events.clear();
    // The button is left down, so the host has to cancel the touch when focus goes. Losing focus
    // and being minimized both mean leaving, yet only one "background" may come of them; in the
    // same way restoring and regaining focus give one "foreground". Each pair is handled within a
    // single step.
    push(mouse(SDL_MOUSEBUTTONDOWN, 10, 10));
    push(window(SDL_WINDOWEVENT_FOCUS_LOST));
    push(window(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_TRUE(host.step(1.0f / 60));
    EXPECT_FALSE(engine::Director::instance().isAnimating()) << "no frames while in the background";
    push(window(SDL_WINDOWEVENT_RESTORED));
    push(window(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_TRUE(host.step(1.0f / 60));
    EXPECT_TRUE(engine::Director::instance().isAnimating());
    const std::vector<std::string> lifecycle = {"began 0 20,1260", "cancelled 0 20,1260", "background",
                                                "foreground"};
    EXPECT_EQ(app.events, lifecycle);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_FALSE(host.step(1.0f / 60)) << "closing the window ends the loop";
    EXPECT_TRUE(host.quitRequested());
}

TEST_F(DesktopHostTest, HeadlessRunStopsAtItsLimitAndSavesTheLastFrame) {
    // The process id keeps test processes running side by side from writing the same file.
    const fs::path shot = fs::temp_directory_path() / ("hq_host_" + std::to_string(::getpid()) + ".png");
    HostOptions options = headless();
    options.frames = 5;
    options.screenshot = shot.string();
    DesktopHost host(options);
    RecordingApp app;
    // Nothing was started beforehand: run() starts the host, launches the application and loops
    // until the frame limit is reached.
    EXPECT_EQ(host.run(app), 0);
    EXPECT_EQ(host.framesRun(), 5);
    EXPECT_TRUE(engine::Director::instance().hasEnded());
    ASSERT_TRUE(fs::exists(shot));
    std::vector<unsigned char> bytes(fs::file_size(shot));
    FILE* f = std::fopen(shot.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    engine::Image image;
    ASSERT_TRUE(engine::decodeImage(bytes.data(), bytes.size(), image));
    EXPECT_EQ(image.width, 360);
    EXPECT_EQ(image.height, 640);
    // Pixels are stored row by row with four bytes each, so row 320, column 180 of a 360 wide
    // picture starts at (320 * 360 + 180) * 4 = 461520. That is the middle of the frame.
    const uint8_t* mid = &image.rgba[(static_cast<size_t>(320) * 360 + 180) * 4];
    EXPECT_EQ(mid[0], 0);
    EXPECT_NEAR(mid[1], 128, 1);
    EXPECT_EQ(mid[2], 255) << "the scene's colour layer is in the screenshot";
    fs::remove(shot);
}

TEST_F(DesktopHostTest, SecondsLimitCountsGameTimeHeadless) {
    HostOptions options = headless();
    // Headless time goes by frames and not by the clock: half a second at 60 frames a second makes
    // exactly 30 frames, however fast the machine is.
    options.seconds = 0.5;
    DesktopHost host(options);
    RecordingApp app;
    EXPECT_EQ(host.run(app), 0);
    EXPECT_EQ(host.framesRun(), 30);
}

TEST_F(DesktopHostTest, AResizedWindowLetterBoxesTheDesignArea) {
    HostOptions options;
    options.openAudio = false;
    DesktopHost host(options);
    ASSERT_TRUE(host.start());  // ctest's dummy video driver gives a window with a software renderer
    if (host.isHeadless())
        GTEST_SKIP() << "no window here";
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(host.window(), &w, &h);
    EXPECT_NEAR(static_cast<float>(w) / h, 720.0f / 1280.0f, 0.01f) << "opens at the design aspect ratio";
    RecordingApp app;
    host.setApplication(&app);
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    SDL_SetWindowSize(host.window(), 640, 320);  // landscape: bars left and right
    ASSERT_TRUE(host.step(1.0f / 60));
    const engine::View& view = engine::Director::instance().getView();
    // The scale is the smaller of 640 / 720 and 320 / 1280, which is 0.25. The design area
    // therefore takes 180 by 320 pixels, and the 460 left over are split into bars of 230 on
    // either side.
    EXPECT_EQ(view.getFrameSize(), engine::Size(640, 320));
    const engine::Rect viewport = host.renderer()->viewport();
    EXPECT_FLOAT_EQ(viewport.size.height, 320);
    EXPECT_FLOAT_EQ(viewport.size.width, 180);
    EXPECT_FLOAT_EQ(viewport.origin.x, 230);
    // A click in the middle of the window is the middle of the design area.
    push(mouse(SDL_MOUSEBUTTONDOWN, 320, 160));
    // In design units x is (320 - 230) / 0.25 = 360, and y is 1280 - 160 / 0.25 = 640. Leaving out
    // the bar's width would give 1280 for x.
    push(mouse(SDL_MOUSEBUTTONUP, 320, 160));
    ASSERT_TRUE(host.step(1.0f / 60));
    ASSERT_EQ(app.events.size(), 2u);
    EXPECT_EQ(app.events[0], "began 0 360,640");
    engine::Image frame;
    ASSERT_TRUE(host.renderer()->readPixels(frame));
    ASSERT_EQ(frame.width, 640);
    // Column 100 lies inside the left bar, which covers columns 0 to 229; column 320 is the middle
    // of the viewport.
    const uint8_t* bar = &frame.rgba[(static_cast<size_t>(160) * 640 + 100) * 4];
    const uint8_t* scene = &frame.rgba[(static_cast<size_t>(160) * 640 + 320) * 4];
    EXPECT_EQ(scene[2], 255) << "the scene fills the viewport";
    // The bars show the scene's picture, darkened, instead of black.
    EXPECT_GT(bar[2], 40);
    EXPECT_LT(bar[2], 160);
    // Green stays below blue, as in the layer's own 128 and 255, so the bar carries the scene's
    // tint and is not a plain grey.
    EXPECT_LT(bar[1], bar[2]);
}

TEST_F(DesktopHostTest, POrSpacePausesAsTheBackgroundDoesWithAVeilAndResumesTheSame) {
    DesktopHost host(headless());
    ASSERT_TRUE(host.start());
    RecordingApp app;
    host.setApplication(&app);
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    bool allowed = false;
    // The policy holds a reference to allowed, so the test can forbid and permit pausing without
    // setting a new one. It is asked when a pause key is pressed.
    host.setPausePolicy([&] { return allowed; });
    host.setPausedText([] { return std::pair<std::string, std::string>("Paused", "P: on"); });
    ASSERT_TRUE(host.step(1.0f / 60));
    engine::Image playing;
    // Taken before any pause, as the brightness the veiled frame is compared with.
    ASSERT_TRUE(host.renderer()->readPixels(playing));

    push(key(SDL_KEYDOWN, SDLK_p));  // nothing to pause here
    ASSERT_TRUE(host.step(1.0f / 60));
    EXPECT_FALSE(host.isPausedByKey());

    allowed = true;
    // The order matters: a touch is held when Space arrives, so it has to be cancelled before the
    // application hears "background". The second press comes after the pause and must leave no
    // trace in the list.
    push(mouse(SDL_MOUSEBUTTONDOWN, 10, 10));
    push(key(SDL_KEYDOWN, SDLK_SPACE));
    push(mouse(SDL_MOUSEBUTTONDOWN, 20, 20));  // a paused game takes no touches
    ASSERT_TRUE(host.step(1.0f / 60));
    EXPECT_TRUE(host.isPausedByKey());
    EXPECT_FALSE(engine::Director::instance().isAnimating());
    const std::vector<std::string> paused = {"began 0 20,1260", "cancelled 0 20,1260", "background"};
    EXPECT_EQ(app.events, paused);
    engine::Image veiled;
    ASSERT_TRUE(host.renderer()->readPixels(veiled));
    // The field stays visible, dimmed, with the word over it.
    const size_t corner = (static_cast<size_t>(600) * 360 + 20) * 4;
    // The sample at row 600, column 20 lies near the lower left edge, away from the text. Its blue
    // is 255 while playing, so the veiled value has to lie between 41 and 126: darker than half,
    // but not black.
    EXPECT_GT(veiled.rgba[corner + 2], 40);
    EXPECT_LT(veiled.rgba[corner + 2], playing.rgba[corner + 2] / 2);
    int bright = 0;
    // Counts pixels whose three colours are all above 200. The layer has no red at all, so its own
    // pixels cannot qualify, dimmed or not.
    for (size_t i = 0; i < veiled.rgba.size(); i += 4)
        bright += veiled.rgba[i] > 200 && veiled.rgba[i + 1] > 200 && veiled.rgba[i + 2] > 200;
    EXPECT_GT(bright, 50) << "the paused text";

    // Focus leaving and coming back keeps the game paused; only the key resumes it.
    push(window(SDL_WINDOWEVENT_FOCUS_LOST));
    push(window(SDL_WINDOWEVENT_FOCUS_GAINED));
    ASSERT_TRUE(host.step(1.0f / 60));
    EXPECT_TRUE(host.isPausedByKey());
    // Still the three entries from the pause: the focus events may add neither a second
    // "background" nor an early "foreground".
    EXPECT_EQ(app.events.size(), 3u);
    // P ends a pause that Space began, so the two keys are interchangeable.
    push(key(SDL_KEYDOWN, SDLK_p));
    ASSERT_TRUE(host.step(1.0f / 60));
    EXPECT_FALSE(host.isPausedByKey());
    EXPECT_TRUE(engine::Director::instance().isAnimating());
    EXPECT_EQ(app.events.back(), "foreground");
    EXPECT_EQ(app.events.size(), 4u);
}

TEST_F(DesktopHostTest, TheWindowComesBackWhereItWasAndF11SwitchesFullScreen) {
    const testsupport::TempDir dir("hq-window");
    engine::Settings& settings = engine::Settings::instance();
    settings.open((dir / "settings.xml").string());
    // The saved size of 300 by 420 has a ratio of about 0.71, clearly off the design's 0.5625.
    // That lets the checks below tell a window opened in the game's shape from one opened at the
    // saved size.
    settings.setValues(
        {{windowkeys::kX, 40}, {windowkeys::kY, 30}, {windowkeys::kWidth, 300}, {windowkeys::kHeight, 420}});
    HostOptions options;
    options.openAudio = false;
    options.rememberWindow = true;
    options.frames = 2;
    {
        // The inner scope destroys this host before the settings are examined and before the
        // second host opens its window.
        DesktopHost host(options);
        ASSERT_TRUE(host.start());
        if (host.isHeadless())
            GTEST_SKIP() << "no window here";
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(host.window(), &w, &h);
        EXPECT_NEAR(static_cast<float>(w) / h, 720.0f / 1280.0f, 0.01f)
            << "the game launches on its own shape";
        RecordingApp app;
        // Queued ahead of run(), so the key is handled within the two frames the options allow.
        // The host has already been started here, and run() has to cope with that.
        push(key(SDL_KEYDOWN, SDLK_F11));
        push(key(SDL_KEYUP, SDLK_F11));
        EXPECT_EQ(host.run(app), 0);
        EXPECT_TRUE(host.isFullscreen());
    }
    EXPECT_TRUE(settings.getBool(windowkeys::kFullscreen));
    // The full-screen size must not overwrite the windowed one, or there would be nothing to
    // return to.
    EXPECT_EQ(settings.getInt(windowkeys::kWidth), 300) << "the windowed size is kept for later";
    EXPECT_EQ(settings.getInt(windowkeys::kHeight), 420);
    {
        DesktopHost host(options);
        ASSERT_TRUE(host.start());
        RecordingApp app;
        push(key(SDL_KEYDOWN, SDLK_F11));
        EXPECT_EQ(host.run(app), 0);
        EXPECT_FALSE(host.isFullscreen()) << "started in full screen as left, F11 went back";
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(host.window(), &w, &h);
        // Leaving full screen gives the saved 300 by 420 exactly, unlike the first launch, which
        // keeps to the design's shape.
        EXPECT_EQ(w, 300);
        EXPECT_EQ(h, 420);
    }
    EXPECT_FALSE(settings.getBool(windowkeys::kFullscreen));
    // Settings is a single shared instance, so the values stored here must not stay behind for the
    // next test.
    settings.resetForTests();
}

TEST_F(DesktopHostTest, WithoutADisplayTheHostRunsAFortySecondHeadlessDemoAndTakesAScreenshot) {
    // Remember and clear whatever names a display, then put it back.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        // The value is copied into a string before unsetenv, which may invalidate the pointer. A
        // variable that was not set is not saved, and so stays unset at the end.
        if (const char* v = std::getenv(name))
            saved.emplace_back(name, v);
        ::unsetenv(name);
    }
    EXPECT_FALSE(DesktopHost::displayAvailable());
    HostOptions options;
    options.openAudio = false;
    // This path is used only when the host has to fall back and no screenshot was asked for. The
    // hosts below are started but never run, so only the chosen options are looked at.
    options.fallbackScreenshot = "/tmp/somewhere/screenshot.png";
    {
        DesktopHost host(options);
        ASSERT_TRUE(host.start());
        EXPECT_TRUE(host.isHeadless());
        EXPECT_EQ(host.options().seconds, 40.0);
        EXPECT_TRUE(host.fellBackToHeadless());
        EXPECT_EQ(host.options().screenshot, "/tmp/somewhere/screenshot.png");
        EXPECT_TRUE(host.renderer()->isSoftware());
    }
    // With a frame limit and a screenshot of the caller's own, falling back must add neither the
    // 40 seconds nor the fallback path. The host changes its own copy of the options, so this
    // object can be used again.
    options.frames = 3;
    options.screenshot = "/tmp/mine.png";
    {
        DesktopHost host(options);
        ASSERT_TRUE(host.start());
        EXPECT_FALSE(host.options().seconds) << "a limit given stays the limit";
        EXPECT_TRUE(host.fellBackToHeadless());
        EXPECT_EQ(host.options().screenshot, "/tmp/mine.png");
    }
    for (const auto& [name, value] : saved)
        ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace
}  // namespace desktop
