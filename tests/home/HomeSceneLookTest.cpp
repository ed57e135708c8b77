// The home scene drawn by the software renderer: the list rows, their parts and the tab bar show where
// they should. Set HQ_HOME_SHOT to a file name to keep the frame as a PNG.

#include <cstdlib>
#include <memory>

#include "HomeFixture.h"
#include "engine/Director.h"
#include "engine/Image.h"
#include "engine/SdlRenderer.h"
#include "guilib/Classes/gui/MySprite.h"
#include "guilib/Classes/gui/puxUITableView.h"
#include "home/HomeScene.h"
#include "home/LikeButton.h"
#include "home/SongSelectItem.h"

namespace {

struct Rgb {
    int r, g, b;
};

class HomeSceneLookTest : public HomeFixture {
  protected:
    Rgb at(const engine::Image& frame, engine::Vec2 point) const {
        const int x = static_cast<int>(point.x);
        const int y = frame.height - 1 - static_cast<int>(point.y);
        const size_t i = (static_cast<size_t>(y) * frame.width + x) * 4;
        return {frame.rgba[i], frame.rgba[i + 1], frame.rgba[i + 2]};
    }
    static int brightness(Rgb c) { return c.r + c.g + c.b; }
};

TEST_F(HomeSceneLookTest, RowsAndTabsAreDrawnOverTheStage) {
    loadSheets();
    HomeScene* home = HomeScene::create();
    ASSERT_NE(home, nullptr);
    runScene(home);
    step(0.5);

    std::unique_ptr<engine::SdlRenderer> renderer = engine::SdlRenderer::createSoftware(720, 1280);
    ASSERT_NE(renderer, nullptr);
    renderer->beginFrame(engine::Color4B{0, 0, 0, 255});
    home->visit(*renderer, engine::AffineTransform::identity());
    renderer->endFrame();
    engine::Image frame;
    ASSERT_TRUE(renderer->readPixels(frame));
    ASSERT_EQ(frame.width, 720);
    ASSERT_EQ(frame.height, 1280);
    if (const char* shot = std::getenv("HQ_HOME_SHOT")) {
        EXPECT_TRUE(engine::savePng(frame, shot));
    }

    // The first row lies just under the top of the list, fully on screen.
    engine::TableViewCell* cell = home->getSongList()->getTableView()->cellAtIndex(0);
    ASSERT_NE(cell, nullptr);
    auto* row = dynamic_cast<SongSelectItem*>(cell->getChildByName("song"));
    ASSERT_NE(row, nullptr);
    const engine::Vec2 top = row->convertToWorldSpace(engine::Vec2(0, row->getContentSize().height));
    EXPECT_LE(top.y, 1280.0f);
    EXPECT_GT(top.y, 1280.0f * 0.9f);

    // Every part of the row covers pixels that differ from the dark stage around the list.
    for (engine::Node* part : {static_cast<engine::Node*>(row->getPlayButton()),
                               static_cast<engine::Node*>(row->getListenButton()),
                               static_cast<engine::Node*>(row->getLikeButton())}) {
        ASSERT_NE(part, nullptr);
        EXPECT_GT(brightness(at(frame, centreOf(part))), 60) << part->getName();
    }
    // The tab bar sits at the bottom, over the list.
    const engine::Vec2 tabs = centreOf(reinterpret_cast<engine::Node*>(home->getTabBar()));
    EXPECT_LT(tabs.y, 140.0f);
    EXPECT_GT(brightness(at(frame, tabs)), 60);
}

}  // namespace
