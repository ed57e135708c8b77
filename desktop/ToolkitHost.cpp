#include "desktop/ToolkitHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "engine/SdlRenderer.h"
#include "platform/HostToolkitEntryPoints.h"

namespace desktop {

namespace {

constexpr const char* kReportKey = "ToolkitHost.bannerReport";
constexpr SDL_Color kStripColor{24, 22, 32, 235};
constexpr SDL_Color kEdgeColor{214, 170, 92, 255};
constexpr float kEdgeThickness = 3.0f;  // design points

const char* textArgument(std::span<const engine::HostValue> args) {
    if (!args.empty()) {
        if (const auto* text = std::get_if<std::string>(&args[0])) {
            return text->c_str();
        }
    }
    return "";
}

bool boolArgument(std::span<const engine::HostValue> args, bool fallback) {
    if (!args.empty()) {
        if (const auto* value = std::get_if<bool>(&args[0])) {
            return *value;
        }
    }
    return fallback;
}

// Fills a design-space rectangle in output pixels.
void fill(const engine::SdlRenderer& renderer, SDL_Renderer* target, const engine::Rect& rect,
          SDL_Color color) {
    const engine::Vec2 topLeft = renderer.designToPixel({rect.minX(), rect.maxY()});
    const engine::Vec2 bottomRight = renderer.designToPixel({rect.maxX(), rect.minY()});
    const SDL_FRect pixels{topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
    SDL_SetRenderDrawBlendMode(target, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(target, color.r, color.g, color.b, color.a);
    SDL_RenderFillRectF(target, &pixels);
}

}  // namespace

ToolkitHost::ToolkitHost(ToastFunction toast, float simulatedBannerHeight)
    : toast_(std::move(toast)), bannerHeight_(simulatedBannerHeight > 0.0f ? simulatedBannerHeight : 0.0f) {}

ToolkitHost::~ToolkitHost() {
    engine::Director::instance().getScheduler().unschedule(kReportKey, this);
}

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

    if (hasBanner() && !bannerLoaded_) {
        engine::Director::instance().getScheduler().scheduleOnce(
            [this](float) {
                bannerLoaded_ = true;
                Java_cn_brimvale_toolkit_FunctionLibrary_onBannerShow(nullptr, nullptr);
            },
            this, kBannerReportDelay, kReportKey);
    }
}

bool ToolkitHost::bannerRect(engine::Size designSize, engine::Rect& out) const {
    if (!bannerLoaded_ || !bannerVisible_) {
        return false;
    }
    const float y = bannerIsTop_ ? designSize.height - bannerHeight_ : 0.0f;
    out = engine::Rect(0.0f, y, designSize.width, bannerHeight_);
    return true;
}

void ToolkitHost::drawBanner(const engine::SdlRenderer& renderer, SDL_Renderer* target) const {
    engine::Rect strip;
    if (target == nullptr || !bannerRect(renderer.designSize(), strip)) {
        return;
    }
    fill(renderer, target, strip, kStripColor);
    // A thin edge on the side that faces the scene.
    const float edge = std::min(kEdgeThickness, strip.size.height);
    const float edgeY = bannerIsTop_ ? strip.minY() : strip.maxY() - edge;
    fill(renderer, target, engine::Rect(strip.minX(), edgeY, strip.size.width, edge), kEdgeColor);
}

void ToolkitHost::showToast(const std::string& text) const {
    if (toast_) {
        toast_(text);
    } else {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
}

}  // namespace desktop
