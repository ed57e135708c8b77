// The home scene drawn by the software renderer: the list rows, their parts and the tab bar show where
// they should. Set HQ_HOME_SHOT to a file name to keep the frame as a PNG.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "HomeFixture.h"
#include "engine/Director.h"
#include "engine/Image.h"
#include "engine/SdlRenderer.h"
#include "engine/TableView.h"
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
    engine::Image render(HomeScene* home, const char* shotSuffix) {
        std::unique_ptr<engine::SdlRenderer> renderer = engine::SdlRenderer::createSoftware(720, 1280);
        engine::Image frame;
        if (renderer == nullptr) {
            ADD_FAILURE() << "no software renderer";
            return frame;
        }
        renderer->beginFrame(engine::Color4B{0, 0, 0, 255});
        home->visit(*renderer, engine::AffineTransform::identity());
        renderer->endFrame();
        EXPECT_TRUE(renderer->readPixels(frame));
        if (const char* shot = std::getenv("HQ_HOME_SHOT")) {
            EXPECT_TRUE(engine::savePng(frame, std::string(shot) + shotSuffix + ".png"));
        }
        return frame;
    }
};

TEST_F(HomeSceneLookTest, RowsAndTabsAreDrawnOverTheStage) {
    loadSheets();
    HomeScene* home = HomeScene::create();
    ASSERT_NE(home, nullptr);
    runScene(home);
    step(0.5);

    const engine::Image frame = render(home, "");
    ASSERT_EQ(frame.width, 720);
    ASSERT_EQ(frame.height, 1280);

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

TEST_F(HomeSceneLookTest, EndRowCaptionIsWhiteTextUnderTheLastSong) {
    loadSheets();
    HomeScene* home = HomeScene::create();
    ASSERT_NE(home, nullptr);
    runScene(home);
    engine::TableView* table = home->getSongList()->getTableView();
    table->setContentOffset(table->maxContainerOffset());
    step(0.5);
    const engine::Image frame = render(home, "_end");
    ASSERT_EQ(frame.width, 720);

    const int last = static_cast<int>(home->getSongList()->cellCount) - 1;
    engine::TableViewCell* end = table->cellAtIndex(last);
    ASSERT_NE(end, nullptr);
    engine::Node* content = end->getChildByName("content");
    ASSERT_NE(content, nullptr);
    ASSERT_EQ(content->getChildrenCount(), 1u);
    // Somewhere along the caption's middle line there is white.
    engine::Node* caption = content->getChildren().front();
    const engine::Vec2 left =
        caption->convertToWorldSpace(engine::Vec2(0, caption->getContentSize().height / 2));
    int brightest = 0;
    for (float x = 0; x < caption->getContentSize().width; x += 1.0f) {
        brightest = std::max(brightest, brightness(at(frame, left + engine::Vec2(x, 0))));
    }
    EXPECT_GT(brightest, 600);
    EXPECT_GT(left.y, 140.0f);  // above the tab bar
}

}  // namespace
