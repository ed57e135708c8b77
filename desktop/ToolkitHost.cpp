/*
 * Answers the game's toolkit calls and plays the part of a banner that loads late. The registered
 * handlers change flags and counters here, while the per-frame clock decides when the banner
 * counts as loaded. Until then the reported height is zero and no strip is placed or drawn.
 * Drawing takes its geometry from bannerRect(), so what is painted and what is reported as on
 * screen agree.
 */
#include "desktop/ToolkitHost.h"

#include <algorithm>
#include <cstdio>

#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/View.h"
#include "platform/HostToolkitEntryPoints.h"

namespace desktop {

namespace {

constexpr engine::Color4B kStripColor{24, 22, 32, 235};
constexpr engine::Color4B kEdgeColor{214, 170, 92, 255};
constexpr float kEdgeThickness = 3.0f;  // design points

// The returned pointer refers to the string inside `args`, so it is valid only while those
// arguments live. A missing or non-string first argument gives an empty text.
const char* textArgument(std::span<const engine::HostValue> args) {
    if (!args.empty()) {
        if (const auto* text = std::get_if<std::string>(&args[0])) {
            return text->c_str();
        }
    }
    return "";
}

// The setters pass their current value as `fallback`, so a call with a missing or mistyped
// argument changes nothing.
bool boolArgument(std::span<const engine::HostValue> args, bool fallback) {
    if (!args.empty()) {
        if (const auto* value = std::get_if<bool>(&args[0])) {
            return *value;
        }
    }
    return fallback;
}

void drawQuad(engine::Renderer& renderer, const engine::Rect& rect, engine::Color4B color) {
    const engine::Vertex vertices[4] = {
        {{rect.minX(), rect.minY()}, {0, 1}, color},
        {{rect.maxX(), rect.minY()}, {1, 1}, color},
        {{rect.maxX(), rect.maxY()}, {1, 0}, color},
        {{rect.minX(), rect.maxY()}, {0, 0}, color},
    };
    // Two triangles share the diagonal from corner 0 to corner 2.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    renderer.drawTriangles(nullptr, vertices, 4, indices, 6, engine::BlendFunc::alpha());
}

}  // namespace

// A negative height is stored as 0, which hasBanner() reads as no banner, so advance() never
// starts its clock.
ToolkitHost::ToolkitHost(ToastFunction toast, float simulatedBannerHeight)
    : toast_(std::move(toast)), bannerHeight_(simulatedBannerHeight > 0.0f ? simulatedBannerHeight : 0.0f) {}

void ToolkitHost::registerOn(engine::HostRegistry& registry) {
    using Args = std::span<const engine::HostValue>;
    registry.registerMethod(kClassPath, "alert", "(Ljava/lang/String;)V", [this](Args args) {
        showToast(textArgument(args));
        return engine::HostValue();
    });
    registry.registerMethod(kClassPath, "doRate", "()V", [this](Args) {
        ++rateRequests_;
        showToast(kThanksText);
        return engine::HostValue();
    });
    registry.registerMethod(kClassPath, "doRequestFullAd", "()V", [this](Args) {
        ++fullAdRequests_;
        return engine::HostValue();
    });
    registry.registerMethod(kClassPath, "setBannerIsTop", "(Z)V", [this](Args args) {
        bannerIsTop_ = boolArgument(args, bannerIsTop_);
        return engine::HostValue();
    });
    registry.registerMethod(kClassPath, "setBannerVisible", "(Z)V", [this](Args args) {
        bannerVisible_ = boolArgument(args, bannerVisible_);
        return engine::HostValue();
    });
    registry.registerMethod(kClassPath, "getBannerHeight", "()F",
                            [this](Args) { return engine::HostValue(reportedBannerHeight()); });
}

float ToolkitHost::reportedBannerHeight() const {
    if (!bannerLoaded_) {
        return 0.0f;
    }
    const engine::View& view = engine::Director::instance().getView();
    const float designHeight = view.getDesignResolutionSize().height;
    // Before the view has its sizes there is no usable scale, and a zero design height would
    // divide by zero, so the height goes out unscaled.
    if (designHeight <= 0.0f || view.getFrameSize().height <= 0.0f) {
        return bannerHeight_;
    }
    // A 100 point banner with a design height of 1280 and a 640 pixel high frame is reported as 50
    // pixels.
    return bannerHeight_ * view.getFrameSize().height / designHeight;
}

void ToolkitHost::advance(float dt) {
    // The return once loaded is what keeps the entry point from being called a second time.
    if (!hasBanner() || bannerLoaded_) {
        return;
    }
    clock_ += dt;
    if (clock_ >= kBannerReportDelay) {
        // Set before the call, so that a getBannerHeight request made from inside the entry point
        // already gets the real height.
        bannerLoaded_ = true;
        Java_cn_brimvale_toolkit_FunctionLibrary_onBannerShow(nullptr, nullptr);
    }
}

bool ToolkitHost::bannerRect(engine::Size visibleSize, engine::Rect& out) const {
    if (!bannerLoaded_ || !bannerVisible_) {
        return false;
    }
    // The origin is at the bottom left: in a 1280 high area a 100 point banner starts at 1180 when
    // on top and at 0 otherwise. `out` is left untouched when there is no strip.
    const float y = bannerIsTop_ ? visibleSize.height - bannerHeight_ : 0.0f;
    out = engine::Rect(0.0f, y, visibleSize.width, bannerHeight_);
    return true;
}

void ToolkitHost::drawBanner(engine::Renderer& renderer, engine::Size visibleSize) const {
    engine::Rect strip;
    if (!bannerRect(visibleSize, strip)) {
        return;
    }
    drawQuad(renderer, strip, kStripColor);
    // A thin edge on the side that faces the scene.
    const float edge = std::min(kEdgeThickness, strip.size.height);
    // A top banner has the scene beneath it, so its edge lies at the strip's lowest points; a
    // bottom banner of 100 points has it from 97 to 100.
    const float edgeY = bannerIsTop_ ? strip.minY() : strip.maxY() - edge;
    drawQuad(renderer, engine::Rect(strip.minX(), edgeY, strip.size.width, edge), kEdgeColor);
}

void ToolkitHost::showToast(const std::string& text) const {
    if (toast_) {
        toast_(text);
    } else {
        std::printf("%s\n", text.c_str());
        // Flushed at once, so that the message isn't held in the buffer when the output goes to a
        // pipe or file.
        std::fflush(stdout);
    }
}

}  // namespace desktop
