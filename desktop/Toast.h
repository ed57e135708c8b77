#pragma once
// Toasts: short messages drawn over the scene for about two seconds, newest at the bottom, a few at a
// time. The host's alerts use them; they draw in the renderer's overlay, so screenshots show them.

#include <SDL.h>

#include <deque>
#include <string>

#include "engine/Math.h"

namespace engine {
class SdlRenderer;
}

namespace desktop {

class Toast {
  public:
    /// How long a toast stays, in seconds (the short length of a phone's toast).
    static constexpr float kDuration = 2.0f;
    /// At most this many show at once; older ones make room.
    static constexpr size_t kMaxVisible = 3;

    Toast() = default;
    ~Toast();
    Toast(const Toast&) = delete;
    Toast& operator=(const Toast&) = delete;

    /// Shows `message` for kDuration seconds from now; an empty message shows nothing.
    void show(const std::string& message);
    /// Advances the clock; toasts expire after their time.
    void update(float dt);
    /// The messages showing now, oldest first.
    std::deque<std::string> visibleMessages() const;
    /// Draws the toasts onto the current render target, inside `viewport` (pixels, top-left origin).
    void draw(SDL_Renderer* renderer, const engine::Rect& viewport);
    /// Draws on `renderer`'s overlay from now on.
    void attach(engine::SdlRenderer& renderer);

  private:
    struct Entry {
        std::string text;
        float remaining = kDuration;
        SDL_Texture* texture = nullptr;  // made on first draw, on the renderer that draws it
        SDL_Renderer* owner = nullptr;
        int width = 0;
        int height = 0;
    };
    static void release(Entry& entry);

    std::deque<Entry> entries_;
};

}  // namespace desktop
