/*
 * Fits a design area into a pixel frame and carries points between the two. Both setters store
 * their input and then call update(), which derives the scales, the effective design size and the
 * viewport together; the conversions and visible-area queries only read those results. Touch
 * handlers convert the host's pixel positions first, then hand them to the Director's event
 * dispatcher.
 */
#include "engine/View.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Director.h"
#include "engine/EventDispatcher.h"

namespace engine {

void View::setFrameSize(float width, float height) {
    // At least one pixel a side keeps the scales above zero, since the conversions divide by them.
    frameSize_ = {std::max(1.0f, width), std::max(1.0f, height)};
    update();
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0.0f || height <= 0.0f)
        return;
    // Kept apart from designSize_, which the Fixed policies overwrite, so each resize starts from
    // the requested size.
    requestedDesign_ = {width, height};
    policy_ = policy;
    update();
}

void View::update() {
    const float fw = frameSize_.width, fh = frameSize_.height;
    designSize_ = requestedDesign_;
    float sx = fw / designSize_.width;
    float sy = fh / designSize_.height;
    switch (policy_) {
        case ResolutionPolicy::ShowAll:
            sx = sy = std::min(sx, sy);
            break;
        case ResolutionPolicy::NoBorder:
            sx = sy = std::max(sx, sy);
            break;
        case ResolutionPolicy::ExactFit:
            break;
        case ResolutionPolicy::FixedHeight:
            sx = sy;
            // Rounding up leaves no uncovered strip: a 1000x1500 frame with a 720x1280 design
            // scales by 1.171875, 853.3 becomes 854, and the viewport overhangs by about 0.4
            // pixels a side.
            designSize_.width = std::ceil(fw / sx);
            break;
        case ResolutionPolicy::FixedWidth:
            sy = sx;
            designSize_.height = std::ceil(fh / sy);
            break;
    }
    scaleX_ = sx;
    scaleY_ = sy;
    const float vw = designSize_.width * sx, vh = designSize_.height * sy;
    viewport_ = {(fw - vw) / 2.0f, (fh - vh) / 2.0f, vw, vh};
}

Size View::getVisibleSize() const {
    if (policy_ != ResolutionPolicy::NoBorder)
        return designSize_;
    return {frameSize_.width / scaleX_, frameSize_.height / scaleY_};
}

Vec2 View::getVisibleOrigin() const {
    if (policy_ != ResolutionPolicy::NoBorder)
        return {};
    const Size visible = getVisibleSize();
    // A 1000x1280 design in a 720x1280 frame has scale 1 and shows 720 points, so the origin is
    // (140, 0).
    return {(designSize_.width - visible.width) / 2.0f, (designSize_.height - visible.height) / 2.0f};
}

Vec2 View::convertToDesign(const Vec2& screen) const {
    // Points in ShowAll's bars land outside the design area; nothing is clamped.
    return {(screen.x - viewport_.origin.x) / scaleX_,
            designSize_.height - (screen.y - viewport_.origin.y) / scaleY_};
}

Vec2 View::convertToScreen(const Vec2& design) const {
    return {viewport_.origin.x + design.x * scaleX_,
            viewport_.origin.y + (designSize_.height - design.y) * scaleY_};
}

namespace {
// Keeps the order, so each position still matches its id by index.
std::vector<Vec2> toDesign(const View& view, std::span<const Vec2> screen) {
    std::vector<Vec2> design;
    design.reserve(screen.size());
    for (const Vec2& p : screen)
        design.push_back(view.convertToDesign(p));
    return design;
}
}  // namespace

void View::handleTouchesBegan(std::span<const int> ids, std::span<const Vec2> screenPositions) {
    Director::instance().getEventDispatcher().touchesBegan(ids, toDesign(*this, screenPositions));
}

void View::handleTouchesMoved(std::span<const int> ids, std::span<const Vec2> screenPositions) {
    Director::instance().getEventDispatcher().touchesMoved(ids, toDesign(*this, screenPositions));
}

void View::handleTouchesEnded(std::span<const int> ids, std::span<const Vec2> screenPositions) {
    Director::instance().getEventDispatcher().touchesEnded(ids, toDesign(*this, screenPositions));
}

void View::handleTouchesCancelled(std::span<const int> ids, std::span<const Vec2> screenPositions) {
    Director::instance().getEventDispatcher().touchesCancelled(ids, toDesign(*this, screenPositions));
}

}  // namespace engine
