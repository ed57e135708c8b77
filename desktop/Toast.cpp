/*
 * Keeps a short queue of timed messages and paints them as translucent dark boxes stacked upwards.
 * Messages join at the back of the queue, and a clock step counts each one down and drops it at
 * zero. Drawing makes an entry's texture the first time it is needed and reuses it on later
 * frames. Entries don't free their textures themselves, so each path that drops one has to call
 * release() first.
 */
#include "desktop/Toast.h"

#include <algorithm>
#include <cmath>

#include "engine/FontCache.h"
#include "engine/Image.h"
#include "engine/SdlRenderer.h"

namespace desktop {

namespace {
// Toast text is this many design points high at any window size.
constexpr float kTextPoints = 30.0f;
constexpr float kFadeSeconds = 0.3f;
}  // namespace

Toast::~Toast() {
    for (Entry& e : entries_)
        release(e);
}

void Toast::release(Entry& entry) {
    if (entry.texture)
        SDL_DestroyTexture(entry.texture);
    entry.texture = nullptr;
}

void Toast::show(const std::string& message) {
    if (message.empty())
        return;
    Entry entry;
    entry.text = message;
    entries_.push_back(std::move(entry));
    // The front entry is the oldest, so a fourth message pushes out the first even if it still has
    // time left.
    while (entries_.size() > kMaxVisible) {
        release(entries_.front());
        entries_.pop_front();
    }
}

void Toast::update(float dt) {
    for (Entry& e : entries_)
        e.remaining -= dt;
    // erase() hands back the following entry, so the iterator moves on by itself only when nothing
    // was removed; otherwise an entry would be skipped.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->remaining <= 0.0f) {
            release(*it);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

std::deque<std::string> Toast::visibleMessages() const {
    std::deque<std::string> out;
    for (const Entry& e : entries_)
        out.push_back(e.text);
    return out;
}

void Toast::attach(engine::SdlRenderer& renderer) {
    // The callback holds this object and the renderer by reference, so both must outlive its use.
    // The viewport is asked for on each draw, so a resize is followed.
    renderer.setOverlay([this, &renderer](SDL_Renderer* sdl) { draw(sdl, renderer.viewport()); });
}

void Toast::draw(SDL_Renderer* renderer, const engine::Rect& viewport) {
    if (entries_.empty() || !renderer)
        return;
    // A 640 pixel high viewport gives a scale of 0.5 and 15 pixel text; the 10 pixel floor takes
    // over below about 427 pixels.
    const float scale = viewport.size.height / 1280.0f;
    const float textPixels = std::max(10.0f, kTextPoints * scale);
    const int padX = static_cast<int>(std::lround(textPixels * 0.8f));
    const int padY = static_cast<int>(std::lround(textPixels * 0.4f));
    const int gap = static_cast<int>(std::lround(textPixels * 0.4f));
    // Lower edge of the next box. It starts 85% of the way down and climbs as boxes are placed, so
    // the walk below runs from newest to oldest.
    int bottom = static_cast<int>(viewport.origin.y + viewport.size.height * 0.85f);
    const int maxWidth = static_cast<int>(viewport.size.width * 0.9f) - 2 * padX;

    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        Entry& e = *it;
        if (e.texture && e.owner != renderer)
            release(e);
        if (!e.texture) {
            engine::Image image;
            // A failed entry is skipped before `bottom` moves, so it leaves no hole in the stack
            // and is tried again on the next draw.
            if (!engine::FontCache::instance().renderText(e.text, "sans-serif", textPixels,
                                                          engine::TextAlignment::Center, image))
                continue;
            e.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                          image.width, image.height);
            if (!e.texture)
                continue;
            SDL_UpdateTexture(e.texture, nullptr, image.rgba.data(), image.width * 4);
            SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
            e.owner = renderer;
            e.width = image.width;
            e.height = image.height;
        }
        // Full strength until the last 0.3 s: with 0.15 s left, fade is 0.5, giving the box alpha
        // 100 and the text alpha 127.
        const float fade = std::clamp(e.remaining / kFadeSeconds, 0.0f, 1.0f);
        int w = e.width;
        int h = e.height;
        if (w > maxWidth && maxWidth > 0) {  // long messages shrink rather than leave the window
            // The height must be scaled first, while `w` still holds the old width: 1000x40 with a
            // limit of 500 becomes 500x20.
            h = h * maxWidth / w;
            w = maxWidth;
        }
        const int boxW = w + 2 * padX;
        const int boxH = h + 2 * padY;
        const SDL_Rect box{static_cast<int>(viewport.origin.x + (viewport.size.width - boxW) / 2),
                           bottom - boxH, boxW, boxH};
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, 30, 30, 34, static_cast<Uint8>(200 * fade));
        SDL_RenderFillRect(renderer, &box);
        const SDL_Rect text{box.x + padX, box.y + padY, w, h};
        SDL_SetTextureAlphaMod(e.texture, static_cast<Uint8>(255 * fade));
        SDL_RenderCopy(renderer, e.texture, nullptr, &text);
        bottom = box.y - gap;
    }
}

}  // namespace desktop
