/*
 * Translates raw SDL events into HostEvents, appended to the caller's vector in the order they
 * should be handled. translate is the entry point; it hands keys to translateKey and window
 * changes to enterBackground and enterForeground, and converts positions to drawable pixels with
 * the sizes last given to setWindowSize. The mapper remembers which touches and lane keys are
 * down, so an end is reported only for something whose beginning was reported. cancelAll empties
 * that memory, after which late releases are dropped. parseLaneKeys stands apart and turns text
 * into a key set for the mapper.
 */
#include "desktop/InputMapper.h"

#include <cctype>
#include <string>

namespace desktop {

using Kind = HostEvent::Kind;

// Checks the characters from left to right and stops at the first bad one, so error describes a
// single problem. "DFJK" gives the codes of d, f, j and k; "DFdK" fails at the third character,
// because case is folded before the comparison.
std::optional<LaneKeySet> parseLaneKeys(std::string_view text, std::string& error) {
    static constexpr std::string_view kPunctuation = ";',./[]-=\\`";
    if (text.size() != 4) {
        error =
            "four lane keys are needed, one character each (such as DFJK), not '" + std::string(text) + "'";
        return std::nullopt;
    }
    LaneKeySet keys{};
    for (size_t i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The cast to unsigned char above is needed because isalnum and tolower are undefined for
        // negative values, which a plain char may hold for bytes outside ASCII. Space is in
        // neither group and is refused here, so it stays a pause key.
        if (!std::isalnum(c) && kPunctuation.find(static_cast<char>(c)) == std::string_view::npos) {
            error =
                std::string("'") + static_cast<char>(c) +
                "' cannot be a lane key: use letters, digits or the punctuation keys ; ' , . / [ ] - = \\ `";
            return std::nullopt;
        }
        // SDL's key code of a character key is the character itself, lower case for letters.
        const SDL_Keycode code = static_cast<SDL_Keycode>(std::tolower(c));
        if (code == SDLK_p) {
            error = "P pauses the game and cannot be a lane key";
            return std::nullopt;
        }
        // Only the slots before i are filled, so the comparison stops there; the later ones still
        // hold zero.
        for (size_t j = 0; j < i; ++j) {
            if (keys[j] == code) {
                error =
                    std::string("the lane keys must differ: '") + static_cast<char>(c) + "' is there twice";
                return std::nullopt;
            }
        }
        keys[i] = code;
    }
    return keys;
}

// The window sizes are divisors in mouseToPixel and in the wheel scaling, so they are kept at 1 or
// more. An unknown drawable size falls back to the window size, which means a scale of 1.
void InputMapper::setWindowSize(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight) {
    windowWidth_ = windowWidth > 0 ? windowWidth : 1;
    windowHeight_ = windowHeight > 0 ? windowHeight : 1;
    pixelWidth_ = pixelWidth > 0 ? pixelWidth : windowWidth_;
    pixelHeight_ = pixelHeight > 0 ? pixelHeight : windowHeight_;
}

engine::Vec2 InputMapper::mouseToPixel(int x, int y) const {
    // The cast comes first so that the whole expression is computed in floats and keeps fractions.
    // In a window 720 wide with 1440 drawable pixels, x = 100 becomes 100 * 1440 / 720 = 200.
    return {static_cast<float>(x) * pixelWidth_ / windowWidth_,
            static_cast<float>(y) * pixelHeight_ / windowHeight_};
}

engine::Vec2 InputMapper::fingerToPixel(float x, float y) const {
    // SDL gives finger positions as fractions of the window, 0 to 1, so the drawable size alone is
    // enough: 0.5 of 1440 is 720.
    return {x * pixelWidth_, y * pixelHeight_};
}

// Looks the finger up but does not store it; the caller must add it to fingers_ before asking for
// another, or two fingers would get the same id. With ids 1 and 3 in use the search returns 2.
int InputMapper::fingerId(SDL_FingerID finger) {
    if (auto it = fingers_.find(finger); it != fingers_.end())
        return it->second.id;
    // The smallest id not in use, so ids stay small like a phone's pointer ids; 0 is the mouse.
    for (int id = 1;; ++id) {
        bool taken = false;
        for (const auto& [key, f] : fingers_)
            taken = taken || f.id == id;
        if (!taken)
            return id;
    }
}

// Each touch is cancelled at its last known position. Clearing the records also makes the real
// release, should it still arrive, find nothing to end, so no touch or lane gets two endings.
void InputMapper::cancelAll(std::vector<HostEvent>& out) {
    if (mouseDown_) {
        out.push_back(HostEvent::touch(Kind::TouchCancelled, 0, mousePixel_));
        mouseDown_ = false;
    }
    for (const auto& [key, f] : fingers_)
        out.push_back(HostEvent::touch(Kind::TouchCancelled, f.id, f.pixel));
    fingers_.clear();
    for (int lane = 0; lane < 4; ++lane) {
        if (laneDown_[static_cast<size_t>(lane)]) {
            laneDown_[static_cast<size_t>(lane)] = false;
            HostEvent e = HostEvent::of(Kind::LaneCancelled);
            e.lane = lane;
            out.push_back(e);
        }
    }
}

// The flag lets several SDL events for one change count once: focus lost followed by minimised
// gives a single EnterBackground. The cancellations are appended before it, so the receiver can
// settle its touches before it goes to sleep.
void InputMapper::enterBackground(std::vector<HostEvent>& out) {
    if (background_)
        return;
    background_ = true;
    // A finger (or key) that was down when the window went away never comes up in this window.
    cancelAll(out);
    out.push_back(HostEvent::of(Kind::EnterBackground));
}

// Returns true when the key belongs to this function, even if nothing was appended; translate then
// looks no further. Lane keys are compared first, so a key chosen as a lane never reaches the
// fixed meanings below.
bool InputMapper::translateKey(const SDL_KeyboardEvent& key, std::vector<HostEvent>& out) {
    const bool down = key.type == SDL_KEYDOWN;
    for (int lane = 0; lane < 4; ++lane) {
        if (key.keysym.sym != laneKeys_[static_cast<size_t>(lane)])
            continue;
        bool& held = laneDown_[static_cast<size_t>(lane)];
        // Repeats, and a release whose press went elsewhere (before a pause), mean nothing.
        if (key.repeat || held == down)
            return true;
        held = down;
        HostEvent e = HostEvent::of(down ? Kind::LanePressed : Kind::LaneReleased);
        e.lane = lane;
        out.push_back(e);
        return true;
    }
    // These act on the press alone. The release is still claimed, but yields no event.
    if (key.keysym.sym == SDLK_p || key.keysym.sym == SDLK_SPACE || key.keysym.sym == SDLK_F11) {
        if (down && !key.repeat)
            out.push_back(HostEvent::of(key.keysym.sym == SDLK_F11 ? Kind::FullscreenKey : Kind::PauseKey));
        return true;
    }
    return false;
}

// Does nothing unless a background entry came before, so the shown and focus events of a newly
// opened window are not reported as a return.
void InputMapper::enterForeground(std::vector<HostEvent>& out) {
    if (!background_)
        return;
    background_ = false;
    out.push_back(HostEvent::of(Kind::EnterForeground));
}

void InputMapper::translate(const SDL_Event& event, std::vector<HostEvent>& out) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            // Only the left button is followed, and a second press while it is down is dropped,
            // because id 0 can stand for just one touch.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT ||
                mouseDown_)
                break;
            mouseDown_ = true;
            mousePixel_ = mouseToPixel(event.button.x, event.button.y);
            out.push_back(HostEvent::touch(Kind::TouchBegan, 0, mousePixel_));
            break;
        case SDL_MOUSEMOTION:
            // Motion without a held button is mere hovering. This also silences a drag after
            // cancelAll, until the button is pressed anew.
            if (event.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_)
                break;
            mousePixel_ = mouseToPixel(event.motion.x, event.motion.y);
            out.push_back(HostEvent::touch(Kind::TouchMoved, 0, mousePixel_));
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT ||
                !mouseDown_)
                break;
            mouseDown_ = false;
            mousePixel_ = mouseToPixel(event.button.x, event.button.y);
            out.push_back(HostEvent::touch(Kind::TouchEnded, 0, mousePixel_));
            break;
        case SDL_FINGERDOWN: {
            // A finger already recorded must not begin twice; its first id stays valid until it is
            // lifted or cancelled.
            if (fingers_.count(event.tfinger.fingerId))
                break;
            const int id = fingerId(event.tfinger.fingerId);
            const engine::Vec2 p = fingerToPixel(event.tfinger.x, event.tfinger.y);
            fingers_[event.tfinger.fingerId] = {id, p};
            out.push_back(HostEvent::touch(Kind::TouchBegan, id, p));
            break;
        }
        case SDL_FINGERMOTION: {
            auto it = fingers_.find(event.tfinger.fingerId);
            if (it == fingers_.end())
                break;
            it->second.pixel = fingerToPixel(event.tfinger.x, event.tfinger.y);
            out.push_back(HostEvent::touch(Kind::TouchMoved, it->second.id, it->second.pixel));
            break;
        }
        case SDL_FINGERUP: {
            auto it = fingers_.find(event.tfinger.fingerId);
            if (it == fingers_.end())
                break;
            // The event is built before the erase, which invalidates the iterator that supplies
            // the id.
            const HostEvent ended = HostEvent::touch(Kind::TouchEnded, it->second.id,
                                                     fingerToPixel(event.tfinger.x, event.tfinger.y));
            fingers_.erase(it);
            out.push_back(ended);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID)
                break;
            // Touchpads report fractions of a notch; "flipped" (natural scrolling) turns the sign round.
            float dy = event.wheel.preciseY;
            float dx = event.wheel.preciseX;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
            // Nothing moved, so no event with an empty scroll is sent.
            if (dx == 0.0f && dy == 0.0f)
                break;
            HostEvent e = HostEvent::of(Kind::Wheel);
            e.pixel = mouseToPixel(event.wheel.mouseX, event.wheel.mouseY);
            const float scale = static_cast<float>(pixelHeight_) / static_cast<float>(windowHeight_);
            // SDL counts a wheel turn to the right and away from the user as positive. Content
            // dragged by hand would move left and down for these, hence the minus on x alone. One
            // notch up at scale 2 gives 1 * 60 * 2 = 120 pixels down. The vertical scale serves
            // both axes.
            e.scroll = {-dx * kWheelNotchPixels * scale, dy * kWheelNotchPixels * scale};
            out.push_back(e);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (translateKey(event.key, out))
                break;
            // Set by each case that goes on; the default case returns before key could be read.
            HostKey key;
            switch (event.key.keysym.sym) {
                case SDLK_ESCAPE:
                case SDLK_BACKSPACE:
                case SDLK_AC_BACK:
                    key = HostKey::Back;
                    break;
                case SDLK_F1:
                case SDLK_MENU:
                case SDLK_APPLICATION:
                    key = HostKey::Menu;
                    break;
                default:
                    return;
            }
            // Unlike lane keys, these have no held state here: every press or release that is not
            // a repeat is passed on.
            if (event.key.repeat)
                break;
            HostEvent e = HostEvent::of(event.type == SDL_KEYDOWN ? Kind::KeyPressed : Kind::KeyReleased);
            e.key = key;
            out.push_back(e);
            break;
        }
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    enterBackground(out);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    enterForeground(out);
                    break;
                // The mapper's own sizes do not change here. Until setWindowSize is called with
                // the new ones, positions are still converted with the old.
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    HostEvent e = HostEvent::of(Kind::Resized);
                    e.width = event.window.data1;
                    e.height = event.window.data2;
                    out.push_back(e);
                    break;
                }
                case SDL_WINDOWEVENT_CLOSE:
                    out.push_back(HostEvent::of(Kind::Quit));
                    break;
                default:
                    break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            enterBackground(out);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            enterForeground(out);
            break;
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            out.push_back(HostEvent::of(Kind::Quit));
            break;
        default:
            break;
    }
}

}  // namespace desktop
