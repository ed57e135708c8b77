// The desktop toolkit as harmonyquest wires it: a simulated banner and an alert's toast in a headless
// screenshot.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "desktop/DesktopHost.h"
#include "desktop/ToolkitHost.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/HostBridge.h"
#include "engine/Image.h"
#include "engine/LayerColor.h"
#include "engine/Scene.h"
#include "platform/CPlatformDelegate.h"
#include "support/TestHost.h"

namespace {

namespace fs = std::filesystem;

// A white scene that shows the banner at the bottom and alerts once, as the results and home scenes do.
class BannerApp : public engine::Application {
  public:
    bool applicationDidFinishLaunching() override {
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::LayerColor::create({255, 255, 255, 255}, 720, 1280));
        engine::Director::instance().runWithScene(scene);
        CPlatformDelegate::getInstance()->setBannerIsAtTop(false);
        CPlatformDelegate::getInstance()->setBannerVisible(true);
        CPlatformDelegate::getInstance()->doAlert("No songs marked yet");
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

class ToolkitScreenshotTest : public ::testing::Test {
  protected:
    void SetUp() override { hqtest::resetEngine(); }
    void TearDown() override {
        hqtest::resetEngine();
        engine::HostBridge::instance().setBackend(nullptr);
    }
};

TEST_F(ToolkitScreenshotTest, TheBannerAndAToastShowInAHeadlessScreenshot) {
    const fs::path shot = fs::temp_directory_path() / ("hq_toolkit_" + std::to_string(::getpid()) + ".png");
    desktop::HostOptions options;
    options.headless = true;
    options.openAudio = false;
    options.headlessWidth = 360;
    options.headlessHeight = 640;
    options.frames = 60;
    options.screenshot = shot.string();
    desktop::DesktopHost host(options);
    ASSERT_TRUE(host.start());

    desktop::ToolkitHost toolkit([&host](const std::string& text) { host.toast().show(text); }, 100.0f);
    auto registry = std::make_unique<engine::HostRegistry>();
    toolkit.registerOn(*registry);
    engine::HostBridge::instance().setBackend(std::move(registry));
    host.setFrameHook([&toolkit](float dt) { toolkit.advance(dt); });
    host.setSceneOverlay([&toolkit](engine::Renderer& renderer) {
        toolkit.drawBanner(renderer, engine::Director::instance().getVisibleSize());
    });

    BannerApp app;
    ASSERT_EQ(host.run(app), 0);
    host.setSceneOverlay(nullptr);
    engine::Image image;
    ASSERT_TRUE(engine::loadImage(shot.string(), image));
    fs::remove(shot);
    ASSERT_EQ(image.width, 360);
    ASSERT_EQ(image.height, 640);
    auto red = [&](int x, int y) { return image.rgba[(static_cast<size_t>(y) * image.width + x) * 4]; };

    // 100 points at half scale: the bottom 50 rows are the strip, edge to edge.
    for (int x : {2, 180, 357}) {
        EXPECT_LT(red(x, 630), 64) << x;
        EXPECT_LT(red(x, 600), 64) << x;
    }
    EXPECT_EQ(red(180, 580), 255) << "the scene above the strip";
    EXPECT_EQ(red(180, 100), 255);
    // The toast's dark box sits above the strip, over the scene.
    int dark = 0;
    for (int y = 400; y < 590; ++y) {
        dark += red(180, y) < 128;
    }
    EXPECT_GT(dark, 5);
}

}  // namespace
