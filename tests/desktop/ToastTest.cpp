/*
 * Checks how long Toast messages last and how many are kept, then that an attached toast is
 * painted over a rendered frame. Time is handed in through update(), so no test has to wait.
 */
#include "desktop/Toast.h"

#include <gtest/gtest.h>

#include "engine/SdlRenderer.h"

namespace desktop {
namespace {

TEST(ToastTest, MessagesLastAboutTwoSecondsAndAFewShowAtOnce) {
    Toast toast;
    toast.show("first");
    toast.show("");
    // "first" is 1 second old when "second" arrives. The next step takes them to 2.01 and 1.01
    // seconds, so only "first" goes. The empty message was never queued.
    toast.update(1.0f);
    toast.show("second");
    EXPECT_EQ(toast.visibleMessages(), (std::deque<std::string>{"first", "second"}));
    toast.update(1.01f);
    EXPECT_EQ(toast.visibleMessages(), (std::deque<std::string>{"second"}));
    toast.update(1.0f);
    EXPECT_TRUE(toast.visibleMessages().empty());
    // Three messages fit; the fourth pushes out the oldest.
    for (const char* m : {"a", "b", "c", "d"})
        toast.show(m);
    EXPECT_EQ(toast.visibleMessages(), (std::deque<std::string>{"b", "c", "d"}));
}

TEST(ToastTest, DrawsOverTheSceneInTheFrame) {
    auto renderer = engine::SdlRenderer::createSoftware(360, 640);
    ASSERT_NE(renderer, nullptr);
    Toast toast;
    toast.attach(*renderer);
    toast.show("Network is not available");
    renderer->beginFrame({255, 255, 255, 255});
    renderer->endFrame();
    engine::Image image;
    ASSERT_TRUE(renderer->readPixels(image));
    // Near the bottom, in the middle: the dark box over the white scene.
    int dark = 0;
    for (int y = 440; y < 560; ++y) {
        const size_t i = (static_cast<size_t>(y) * image.width + 180) * 4;
        dark += image.rgba[i] < 128;
    }
    EXPECT_GT(dark, 5);
    const size_t top = (static_cast<size_t>(50) * image.width + 180) * 4;
    EXPECT_EQ(image.rgba[top], 255) << "the rest of the scene is untouched";
    // The toast is declared after the renderer and so destroyed before it; the overlay is taken
    // off first.
    renderer->setOverlay(nullptr);
}

}  // namespace
}  // namespace desktop
