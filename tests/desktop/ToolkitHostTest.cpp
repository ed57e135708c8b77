#include "desktop/ToolkitHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/NotificationCenter.h"
#include "engine/Renderer.h"
#include "platform/CPlatformDelegate.h"

namespace {

// Counts what the banner draws.
class CountingRenderer : public engine::Renderer {
  public:
    void beginFrame(engine::Color4B) override {}
    void endFrame() override {}
    void drawTriangles(engine::Texture2D* texture, const engine::Vertex* vertices, int vertexCount,
                       const uint16_t*, int indexCount, engine::BlendFunc) override {
        ++draws;
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(vertexCount, 4);
        EXPECT_EQ(indexCount, 6);
        for (int i = 0; i < vertexCount; ++i) {
            minY = std::min(minY, vertices[i].position.y);
            maxY = std::max(maxY, vertices[i].position.y);
        }
    }
    void beginStencil(float) override {}
    void beginClippedContent(bool) override {}
    void endClipping() override {}
    int draws = 0;
    float minY = 1e9f;
    float maxY = -1e9f;
};

class ToolkitHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director::instance().reset();
        engine::Director::instance().getNotificationCenter().setPostHook(
            [this](const std::string& name, engine::Ref*) { posts_.push_back(name); });
    }
    void TearDown() override {
        engine::Director::instance().getNotificationCenter().setPostHook({});
        engine::Director::instance().reset();
        engine::HostBridge::instance().setBackend(nullptr);
    }
    desktop::ToolkitHost& install(float bannerHeight) {
        host_ = std::make_unique<desktop::ToolkitHost>(
            [this](const std::string& text) { toasts_.push_back(text); }, bannerHeight);
        auto registry = std::make_unique<engine::HostRegistry>();
        host_->registerOn(*registry);
        engine::HostBridge::instance().setBackend(std::move(registry));
        return *host_;
    }
    // Frames of 10 ms, the host advancing with the game as the desktop's main loop does.
    void run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 100.0f + 0.5f); ++i) {
            host_->advance(0.01f);
            engine::Director::instance().frame(0.01f);
        }
    }

    std::unique_ptr<desktop::ToolkitHost> host_;
    std::vector<std::string> toasts_;
    std::vector<std::string> posts_;
};

TEST_F(ToolkitHostTest, AlertsAndRatingBecomeToastsAndAdvertsShowNothing) {
    desktop::ToolkitHost& host = install(0.0f);
    CPlatformDelegate* delegate = CPlatformDelegate::getInstance();
    delegate->doAlert("No songs marked yet");
    delegate->doRate();
    delegate->doRequestFullAd();
    ASSERT_EQ(toasts_.size(), 2u);
    EXPECT_EQ(toasts_[0], "No songs marked yet");
    EXPECT_NE(toasts_[1].find("Thank you"), std::string::npos);
    EXPECT_EQ(host.rateRequests(), 1);
    EXPECT_EQ(host.fullAdRequests(), 1);
}

TEST_F(ToolkitHostTest, WithoutASimulatedBannerNothingIsReportedOrDrawn) {
    desktop::ToolkitHost& host = install(0.0f);
    run(2.0f);
    EXPECT_TRUE(posts_.empty());
    EXPECT_FALSE(host.hasBanner());
    EXPECT_FLOAT_EQ(CPlatformDelegate::getInstance()->getBannerHeight(), 15.0f);
    CountingRenderer renderer;
    host.drawBanner(renderer, {720, 1280});
    EXPECT_EQ(renderer.draws, 0);
}

TEST_F(ToolkitHostTest, ASimulatedBannerIsReportedAndDrawnWhereAndWhenAsked) {
    desktop::ToolkitHost& host = install(100.0f);
    CPlatformDelegate* delegate = CPlatformDelegate::getInstance();
    delegate->setBannerIsAtTop(false);
    delegate->setBannerVisible(true);
    EXPECT_FLOAT_EQ(delegate->getBannerHeight(), 15.0f);  // not loaded yet
    run(0.4f);
    EXPECT_FALSE(host.bannerLoaded());
    run(0.3f);
    EXPECT_TRUE(host.bannerLoaded());
    EXPECT_EQ(posts_, (std::vector<std::string>{"BannerShow", "BannerShow2"}));
    EXPECT_FLOAT_EQ(delegate->getBannerHeight(), 115.0f);

    engine::Rect strip;
    ASSERT_TRUE(host.bannerRect({720, 1560}, strip));
    EXPECT_EQ(strip, engine::Rect(0, 0, 720, 100));
    CountingRenderer bottom;
    host.drawBanner(bottom, {720, 1560});
    EXPECT_EQ(bottom.draws, 2);
    EXPECT_FLOAT_EQ(bottom.minY, 0.0f);
    EXPECT_FLOAT_EQ(bottom.maxY, 100.0f);

    delegate->setBannerIsAtTop(true);
    ASSERT_TRUE(host.bannerRect({720, 1560}, strip));
    EXPECT_EQ(strip, engine::Rect(0, 1460, 720, 100));

    delegate->setBannerVisible(false);
    EXPECT_FALSE(host.bannerRect({720, 1560}, strip));
    CountingRenderer hidden;
    host.drawBanner(hidden, {720, 1560});
    EXPECT_EQ(hidden.draws, 0);
    run(2.0f);
    EXPECT_EQ(posts_.size(), 2u);  // reported once
}

TEST_F(ToolkitHostTest, TheLaunchWishToHideHoldsWhenTheBannerArrives) {
    desktop::ToolkitHost& host = install(90.0f);
    CPlatformDelegate::getInstance()->setBannerIsAtTop(false);
    CPlatformDelegate::getInstance()->setBannerVisible(false);
    run(1.0f);
    EXPECT_TRUE(host.bannerLoaded());
    EXPECT_FALSE(host.bannerVisible());
    EXPECT_FALSE(host.bannerIsTop());
}

}  // namespace
