/*
 * Sends requests from CPlatformDelegate through the host bridge to a ToolkitHost and checks the
 * results: toast texts, request counts, banner notifications and the drawn strip. The fixture
 * records toasts and notification names, install() puts a host with a chosen banner height behind
 * the bridge, and run() moves the host's clock and the director together. Director, bridge and
 * delegate are shared by the whole process, so the fixture sets them back between tests.
 */
#include "desktop/ToolkitHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/NotificationCenter.h"
#include "engine/SdlRenderer.h"
#include "engine/View.h"
#include "platform/CPlatformDelegate.h"

namespace {

class ToolkitHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director::instance().reset();
        engine::Director::instance().getNotificationCenter().setPostHook(
            [this](const std::string& name, engine::Ref*) { posts_.push_back(name); });
    }
    // The post hook captures this fixture and the registry refers to host_, so both are detached
    // before the fixture's members are destroyed.
    void TearDown() override {
        engine::Director::instance().getNotificationCenter().setPostHook({});
        engine::Director::instance().reset();
        engine::HostBridge::instance().setBackend(nullptr);
    }
    desktop::ToolkitHost& install(float bannerHeight) {
        host_ = std::make_unique<desktop::ToolkitHost>(
            [this](const std::string& text) { toasts_.push_back(text); }, bannerHeight);
        // The registry is filled before the bridge takes ownership of it. The banner wishes are
        // set after that, so they reach this host and not an earlier one.
        auto registry = std::make_unique<engine::HostRegistry>();
        host_->registerOn(*registry);
        engine::HostBridge::instance().setBackend(std::move(registry));
        // The delegate lives for the process: start every test from its default wishes.
        CPlatformDelegate::getInstance()->setBannerIsAtTop(true);
        CPlatformDelegate::getInstance()->setBannerVisible(true);
        return *host_;
    }
    // Frames of 10 ms, the host's clock advancing before each as the desktop's loop does it.
    void run(float seconds) {
        // Adding a half rounds to the nearest frame, so a product just under a whole number does
        // not lose one: 0.4 seconds is 40 frames.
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
    // The full-screen advert request raises its counter but adds no toast.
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
    // The delegate adds 15 to the height the host reports, so with no banner 15 remains.
    EXPECT_FLOAT_EQ(CPlatformDelegate::getInstance()->getBannerHeight(), 15.0f);
    engine::Rect strip;
    EXPECT_FALSE(host.bannerRect({720, 1280}, strip));
}

TEST_F(ToolkitHostTest, ASimulatedBannerIsReportedAndDrawnWhereAndWhenAsked) {
    desktop::ToolkitHost& host = install(100.0f);
    CPlatformDelegate* delegate = CPlatformDelegate::getInstance();
    delegate->setBannerIsAtTop(false);
    delegate->setBannerVisible(true);
    EXPECT_FLOAT_EQ(delegate->getBannerHeight(), 15.0f);  // not loaded yet
    // The banner takes a moment to load: it is still missing after 0.4 seconds and there by 0.7.
    run(0.4f);
    EXPECT_FALSE(host.bannerLoaded());
    run(0.3f);
    EXPECT_TRUE(host.bannerLoaded());
    EXPECT_EQ(posts_, (std::vector<std::string>{"BannerShow", "BannerShow2"}));
    EXPECT_FLOAT_EQ(delegate->getBannerHeight(), 115.0f);
    // Like a phone's host, the desktop reports frame pixels: a 100-point strip in a 960-pixel-high window
    // of the 1280-point design is 75 pixels.
    engine::View& view = engine::Director::instance().getView();
    view.setFrameSize(540, 960);
    view.setDesignResolutionSize(720, 1280, engine::ResolutionPolicy::ShowAll);
    // The frame scale is 960 / 1280 = 0.75, so 100 points are 75 pixels. The delegate's 15 is
    // added unscaled: 75 + 15 = 90.
    EXPECT_FLOAT_EQ(host.reportedBannerHeight(), 75.0f);
    EXPECT_FLOAT_EQ(delegate->getBannerHeight(), 90.0f);
    view.setFrameSize(720, 1280);

    engine::Rect strip;
    // The y axis points up, so a banner at the bottom starts at 0 and one at the top at 1560 - 100
    // = 1460.
    ASSERT_TRUE(host.bannerRect({720, 1560}, strip));
    EXPECT_EQ(strip, engine::Rect(0, 0, 720, 100));
    delegate->setBannerIsAtTop(true);
    ASSERT_TRUE(host.bannerRect({720, 1560}, strip));
    EXPECT_EQ(strip, engine::Rect(0, 1460, 720, 100));
    delegate->setBannerVisible(false);
    EXPECT_FALSE(host.bannerRect({720, 1560}, strip));
    run(2.0f);
    EXPECT_EQ(posts_.size(), 2u);  // reported once
}

TEST_F(ToolkitHostTest, TheLaunchWishToHideHoldsWhenTheBannerArrives) {
    desktop::ToolkitHost& host = install(90.0f);
    CPlatformDelegate::getInstance()->setBannerIsAtTop(false);
    CPlatformDelegate::getInstance()->setBannerVisible(false);
    // The wishes were made before the banner loaded; loading must neither show it nor move it to
    // the top.
    run(1.0f);
    EXPECT_TRUE(host.bannerLoaded());
    EXPECT_FALSE(host.bannerVisible());
    EXPECT_FALSE(host.bannerIsTop());
}

// The strip is drawn in design coordinates, so it lands where the renderer maps the design area.
TEST_F(ToolkitHostTest, TheStripIsDrawnAtItsEdgeInTheFrame) {
    desktop::ToolkitHost& host = install(100.0f);
    run(0.6f);
    ASSERT_TRUE(host.bannerLoaded());
    auto renderer = engine::SdlRenderer::createSoftware(360, 700);
    ASSERT_NE(renderer, nullptr);
    // Letter-boxed: the 720 x 1280 design area is 360 x 640 pixels, 30 pixels from the top.
    renderer->setViewport({720, 1280}, engine::Rect(0, 30, 360, 640));
    // The strip has to be drawn between beginFrame and endFrame, and the pixels are read once the
    // frame is finished. In the returned rows 255 is the white scene and a low value is the strip.
    auto frameRows = [&] {
        renderer->beginFrame({255, 255, 255, 255});
        host.drawBanner(*renderer, {720, 1280});
        renderer->endFrame();
        engine::Image image;
        EXPECT_TRUE(renderer->readPixels(image));
        std::vector<int> rows;  // the red channel down the middle column
        for (int y = 0; y < image.height; ++y) {
            rows.push_back(image.rgba[(static_cast<size_t>(y) * image.width + 180) * 4]);
        }
        return rows;
    };
    CPlatformDelegate::getInstance()->setBannerIsAtTop(false);
    // At half scale the 100-point strip is 50 pixels high. The design area ends at row 670, so the
    // strip covers rows 620 to 669: 625 is inside and 610 is not.
    std::vector<int> rows = frameRows();
    EXPECT_LT(rows[660], 64);  // in the strip: 50 pixels above the design area's bottom edge
    EXPECT_LT(rows[625], 64);
    EXPECT_EQ(rows[610], 255);  // above it, the scene
    EXPECT_EQ(rows[400], 255);

    CPlatformDelegate::getInstance()->setBannerIsAtTop(true);
    // At the top the strip starts below the 30-pixel border and covers rows 30 to 79. Row 660 is
    // white again, so the strip has moved and was not drawn twice.
    rows = frameRows();
    EXPECT_LT(rows[40], 64);
    EXPECT_EQ(rows[90], 255);
    EXPECT_EQ(rows[660], 255);

    // drawBanner is still called for a hidden banner and must leave the frame as it is.
    CPlatformDelegate::getInstance()->setBannerVisible(false);
    rows = frameRows();
    EXPECT_EQ(rows[40], 255);
}

}  // namespace
