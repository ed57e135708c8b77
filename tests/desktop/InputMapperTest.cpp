/*
 * Feeds hand-built SDL events through an InputMapper and checks the HostEvents that come out:
 * touches, keys, lanes, background changes, wheel, resizing and quitting. The builders at the top
 * fill in a zeroed SDL_Event, and run() passes a list of them to one mapper and gathers the output
 * in one vector. The mapper remembers earlier events (held buttons, finger ids, pressed lanes,
 * background), so the order within a list is part of what is tested. The lane key parser is a free
 * function and is checked without a mapper.
 */
#include "desktop/InputMapper.h"

#include <gtest/gtest.h>

#include <vector>

namespace desktop {
namespace {

using Kind = HostEvent::Kind;

// Positions are in window units, as SDL reports them for the mouse. A `which` of SDL_TOUCH_MOUSEID
// marks a mouse event that SDL made up from a finger; the default 0 stands for a real mouse.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
    return e;
}

// SDL gives finger positions as fractions of the window, 0 to 1, so the mapper needs
// setWindowSize() before these can become pixels.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

SDL_Event window(Uint8 what, int data1 = 0, int data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

// The output does not say which input it came from. An ignored event shows only as a missing
// entry, which is why the tests check the size before they index.
std::vector<HostEvent> run(InputMapper& mapper, const std::vector<SDL_Event>& events) {
    std::vector<HostEvent> out;
    for (const SDL_Event& e : events)
        mapper.translate(e, out);
    return out;
}

TEST(InputMapperTest, LeftMouseButtonIsTouchZeroInDrawablePixels) {
    InputMapper mapper;
    mapper.setWindowSize(360, 640, 720, 1280);        // a high-density screen: two pixels per window unit
    // Six events give three: the motions before and after the press and the right button leave
    // nothing. The scale is 720 / 360 = 2, so the press at (10, 20) becomes (20, 40). The release
    // at (16, 31) becomes (32, 62), its own position and not that of the last motion.
    const auto out = run(mapper, {mouseMotion(5, 5),  // no button: not a touch
                                  mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_RIGHT),
                                  mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20), mouseMotion(15, 30),
                                  mouseButton(SDL_MOUSEBUTTONUP, 16, 31), mouseMotion(40, 40)});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, Kind::TouchBegan);
    EXPECT_EQ(out[1].kind, Kind::TouchMoved);
    EXPECT_EQ(out[2].kind, Kind::TouchEnded);
    for (const HostEvent& e : out)
        EXPECT_EQ(e.touchId, 0);
    EXPECT_EQ(out[0].pixel, engine::Vec2(20, 40));
    EXPECT_EQ(out[1].pixel, engine::Vec2(30, 60));
    EXPECT_EQ(out[2].pixel, engine::Vec2(32, 62));
}

TEST(InputMapperTest, FingersGetTheirOwnSmallIdsAndSyntheticMouseEventsAreIgnored) {
    InputMapper mapper;
    mapper.setWindowSize(100, 200, 100, 200);
    // Finger 9001 gets id 1 and finger 42 gets id 2; lifting 9001 frees 1, which finger 7 then
    // takes. Id 0 belongs to the mouse. The press at (0.5, 0.25) is (50, 50) in a 100 x 200
    // drawable, and the motion to (0.625, 0.5) is (62.5, 100). Those fractions are exact in a
    // float, so the pixels can be compared with ==.
    const auto out =
        run(mapper, {finger(SDL_FINGERDOWN, 9001, 0.5f, 0.25f),
                     mouseButton(SDL_MOUSEBUTTONDOWN, 50, 50, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
                     finger(SDL_FINGERDOWN, 42, 0.1f, 0.1f), finger(SDL_FINGERMOTION, 9001, 0.625f, 0.5f),
                     finger(SDL_FINGERUP, 9001, 0.6f, 0.5f), finger(SDL_FINGERDOWN, 7, 0.9f, 0.9f),
                     finger(SDL_FINGERMOTION, 12345, 0.0f, 0.0f)});  // unknown finger
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].kind, Kind::TouchBegan);
    EXPECT_EQ(out[0].touchId, 1);
    EXPECT_EQ(out[0].pixel, engine::Vec2(50, 50));
    EXPECT_EQ(out[1].touchId, 2);
    EXPECT_EQ(out[2].kind, Kind::TouchMoved);
    EXPECT_EQ(out[2].touchId, 1);
    EXPECT_EQ(out[2].pixel, engine::Vec2(62.5f, 100));
    EXPECT_EQ(out[3].kind, Kind::TouchEnded);
    EXPECT_EQ(out[3].touchId, 1);
    EXPECT_EQ(out[4].kind, Kind::TouchBegan);
    EXPECT_EQ(out[4].touchId, 1) << "a lifted finger's id is free again";
    // Fingers 42 and 7 are still down.
    EXPECT_EQ(mapper.activeTouches(), 2u);
}

TEST(InputMapperTest, BackAndMenuKeys) {
    struct Case {
        SDL_Keycode sym;
        // When false, the key must produce no event and the `key` field below is only a filler.
        bool mapped;
        HostKey key;
    };
    const Case cases[] = {{SDLK_ESCAPE, true, HostKey::Back},  {SDLK_BACKSPACE, true, HostKey::Back},
                          {SDLK_AC_BACK, true, HostKey::Back}, {SDLK_F1, true, HostKey::Menu},
                          {SDLK_MENU, true, HostKey::Menu},    {SDLK_a, false, HostKey::Back},
                          {SDLK_RETURN, false, HostKey::Back}};
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        // A new mapper for each case keeps a key held in one case from affecting the next.
        InputMapper mapper;
        const auto out =
            run(mapper, {key(SDL_KEYDOWN, c.sym), key(SDL_KEYDOWN, c.sym, 1), key(SDL_KEYUP, c.sym)});
        if (!c.mapped) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 2u) << "auto-repeat is not another press";
        EXPECT_EQ(out[0].kind, Kind::KeyPressed);
        EXPECT_EQ(out[1].kind, Kind::KeyReleased);
        EXPECT_EQ(out[0].key, c.key);
    }
}

TEST(InputMapperTest, BackgroundAndForegroundAreReportedOncePerChangeAndCancelTouches) {
    InputMapper mapper;
    mapper.setWindowSize(100, 100, 100, 100);
    // Losing focus and being minimized together give one EnterBackground, and being restored and
    // gaining focus together give one EnterForeground. Hiding and showing then make a second pair.
    // The late button release adds no TouchEnded, because its touch has already been cancelled.
    const auto out =
        run(mapper, {mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10), finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f),
                     window(SDL_WINDOWEVENT_FOCUS_LOST), window(SDL_WINDOWEVENT_MINIMIZED),
                     mouseButton(SDL_MOUSEBUTTONUP, 10, 10),  // its press was cancelled
                     window(SDL_WINDOWEVENT_RESTORED), window(SDL_WINDOWEVENT_FOCUS_GAINED),
                     window(SDL_WINDOWEVENT_HIDDEN), window(SDL_WINDOWEVENT_SHOWN)});
    std::vector<Kind> kinds;
    for (const HostEvent& e : out)
        kinds.push_back(e.kind);
    // Both cancellations come before EnterBackground, so a receiver sees its touches closed before
    // it is told to go to the background.
    const std::vector<Kind> want = {Kind::TouchBegan,      Kind::TouchBegan,      Kind::TouchCancelled,
                                    Kind::TouchCancelled,  Kind::EnterBackground, Kind::EnterForeground,
                                    Kind::EnterBackground, Kind::EnterForeground};
    EXPECT_EQ(kinds, want);
    EXPECT_FALSE(mapper.inBackground());
    EXPECT_EQ(mapper.activeTouches(), 0u);
}

TEST(InputMapperTest, LaneKeysPauseAndFullScreenIgnoreRepeatsAndLaneKeysAreCancelledOnTheWayOut) {
    InputMapper mapper;
    // A key's place in this list is its lane: s is lane 1 and the semicolon lane 3. The list
    // replaces the default keys, so d no longer plays a lane.
    mapper.setLaneKeys({SDLK_a, SDLK_s, SDLK_l, SDLK_SEMICOLON});
    // P and the space bar both give PauseKey, and their releases give nothing. Lane 1 is let go
    // before the focus is lost, so only lane 3 is left to cancel.
    const auto out = run(
        mapper, {key(SDL_KEYDOWN, SDLK_s), key(SDL_KEYDOWN, SDLK_s, 1), key(SDL_KEYDOWN, SDLK_SEMICOLON),
                 key(SDL_KEYUP, SDLK_s), key(SDL_KEYDOWN, SDLK_d),  // a default key, not chosen
                 key(SDL_KEYDOWN, SDLK_p), key(SDL_KEYDOWN, SDLK_p, 1), key(SDL_KEYUP, SDLK_p),
                 key(SDL_KEYDOWN, SDLK_SPACE), key(SDL_KEYDOWN, SDLK_F11), window(SDL_WINDOWEVENT_FOCUS_LOST),
                 key(SDL_KEYUP, SDLK_SEMICOLON)});  // its press was cancelled
    // Events that are not about a lane carry lane 0, which lets kind and lane be compared as one
    // pair.
    std::vector<std::pair<Kind, int>> got;
    for (const HostEvent& e : out)
        got.emplace_back(e.kind, e.lane);
    const std::vector<std::pair<Kind, int>> want = {{Kind::LanePressed, 1},   {Kind::LanePressed, 3},
                                                    {Kind::LaneReleased, 1},  {Kind::PauseKey, 0},
                                                    {Kind::PauseKey, 0},      {Kind::FullscreenKey, 0},
                                                    {Kind::LaneCancelled, 3}, {Kind::EnterBackground, 0}};
    EXPECT_EQ(got, want);
}

TEST(InputMapperTest, LaneKeysAreWrittenAsFourDifferentCharacters) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Exactly four characters are needed, and case does not count: "dDJK" names D twice and is
    // refused. P and the space bar, which the mapper reports as the pause key, are refused too, as
    // is a control character.
    const Case cases[] = {{"DFJK", true},  {"dfjk", true},   {"as;'", true},     {"1234", true},
                          {"DFJ", false},  {"DFJKL", false}, {"DDJK", false},    {"dDJK", false},
                          {"DFJP", false}, {"DF K", false},  {"DF\x01K", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto keys = parseLaneKeys(c.text, error);
        EXPECT_EQ(keys.has_value(), c.ok) << error;
        // The error text is filled in exactly when the parse fails. The string is new for each
        // case, so an old message cannot pass for a new one.
        EXPECT_EQ(error.empty(), c.ok);
    }
    std::string error;
    // Upper-case letters give the same key codes as lower-case ones, and the order of the text is
    // the order of the lanes.
    EXPECT_EQ(parseLaneKeys("DFJK", error), kDefaultLaneKeys);
    EXPECT_EQ(parseLaneKeys("as;'", error), (LaneKeySet{SDLK_a, SDLK_s, SDLK_SEMICOLON, SDLK_QUOTE}));
}

TEST(InputMapperTest, TheWheelIsADragAtThePointerInDrawablePixels) {
    InputMapper mapper;
    mapper.setWindowSize(100, 200, 200, 400);  // two pixels per window unit
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 1.0f;  // one notch away from the user: the list moves down, as a drag down
    wheel.wheel.mouseX = 30;
    wheel.wheel.mouseY = 40;
    // The copy keeps the pointer position and changes direction and amount. A flipped wheel
    // reports the opposite sign, so the mapper has to negate it: 0.25 notch x 2 pixels per unit =
    // 0.5, expected as -0.5 notch lengths. The plain notch gives 1 x 2 = 2.
    SDL_Event flipped = wheel;
    flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    flipped.wheel.preciseY = 0.25f;
    const auto out = run(mapper, {wheel, flipped});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, Kind::Wheel);
    EXPECT_EQ(out[0].pixel, engine::Vec2(60, 80));
    EXPECT_FLOAT_EQ(out[0].scroll.y, 2 * InputMapper::kWheelNotchPixels);
    EXPECT_FLOAT_EQ(out[1].scroll.y, -0.5f * InputMapper::kWheelNotchPixels);
}

TEST(InputMapperTest, ClosingAndResizing) {
    InputMapper mapper;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Closing the window and SDL_QUIT each give a Quit of their own, so a receiver must cope with
    // two in a row.
    const auto out =
        run(mapper, {window(SDL_WINDOWEVENT_SIZE_CHANGED, 400, 300), window(SDL_WINDOWEVENT_CLOSE), quit});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, Kind::Resized);
    EXPECT_EQ(out[0].width, 400);
    EXPECT_EQ(out[0].height, 300);
    EXPECT_EQ(out[1].kind, Kind::Quit);
    EXPECT_EQ(out[2].kind, Kind::Quit);
}

}  // namespace
}  // namespace desktop
