#include "desktop/InputMapper.h"

namespace desktop {

using Kind = HostEvent::Kind;

void InputMapper::setWindowSize(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight) {
    windowWidth_ = windowWidth > 0 ? windowWidth : 1;
    windowHeight_ = windowHeight > 0 ? windowHeight : 1;
    pixelWidth_ = pixelWidth > 0 ? pixelWidth : windowWidth_;
    pixelHeight_ = pixelHeight > 0 ? pixelHeight : windowHeight_;
}

engine::Vec2 InputMapper::mouseToPixel(int x, int y) const {
    return {static_cast<float>(x) * pixelWidth_ / windowWidth_,
            static_cast<float>(y) * pixelHeight_ / windowHeight_};
}

engine::Vec2 InputMapper::fingerToPixel(float x, float y) const {
    return {x * pixelWidth_, y * pixelHeight_};
}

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

void InputMapper::enterBackground(std::vector<HostEvent>& out) {
    if (background_)
        return;
    background_ = true;
    // A finger that was down when the window went away never comes up in this window.
    if (mouseDown_) {
        out.push_back(HostEvent::touch(Kind::TouchCancelled, 0, mousePixel_));
        mouseDown_ = false;
    }
    for (const auto& [key, f] : fingers_)
        out.push_back(HostEvent::touch(Kind::TouchCancelled, f.id, f.pixel));
    fingers_.clear();
    out.push_back(HostEvent::of(Kind::EnterBackground));
}

void InputMapper::enterForeground(std::vector<HostEvent>& out) {
    if (!background_)
        return;
    background_ = false;
    out.push_back(HostEvent::of(Kind::EnterForeground));
}

void InputMapper::translate(const SDL_Event& event, std::vector<HostEvent>& out) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT ||
                mouseDown_)
                break;
            mouseDown_ = true;
            mousePixel_ = mouseToPixel(event.button.x, event.button.y);
            out.push_back(HostEvent::touch(Kind::TouchBegan, 0, mousePixel_));
            break;
        case SDL_MOUSEMOTION:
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
            const HostEvent ended = HostEvent::touch(Kind::TouchEnded, it->second.id,
                                                     fingerToPixel(event.tfinger.x, event.tfinger.y));
            fingers_.erase(it);
            out.push_back(ended);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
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
