/*
 * Checks how the shared GameConfig turns a device frame and a 720 x 1280 design area into a design
 * resolution and scale factors, and how that result reaches the view. Each test sets the design
 * size and the frame before initData, which computes from both. Config and view outlive a test, so
 * the fixture resets the frame and recomputes.
 */
#include "app/GameConfig.h"

#include "support/game/AppFixture.h"

namespace {

class GameConfigTest : public AppFixture {
  protected:
    void TearDown() override {
        // Leave the shared instance as a plain 720 x 1280 launch would.
        engine::Director::instance().getView().setFrameSize(720, 1280);
        GameConfig::getInstance()->initData();
        AppFixture::TearDown();
    }
};

TEST_F(GameConfigTest, FitKeepsTheWholeDesignAreaAndExtendsTheRoomierAxis) {
    struct Case {
        float frameW, frameH;
        float designW, designH;
        float bgScale, wScale, hScale;
    };
    // The smaller frame-to-design ratio wins: 1080 x 2340 gives 1.5 and about 1.83, so the height
    // becomes 2340 / 1.5 = 1560 and bgScale 1560 / 1280 = 1.21875. For 1536 x 2048, hScale is 0.75
    // rather than 1 because it compares aspect ratios: (1280 / 960) / (1280 / 720).
    const Case cases[] = {
        {720, 1280, 720, 1280, 1.0f, 1.0f, 1.0f},
        {1080, 2340, 720, 1560, 1.21875f, 1.0f, 1.21875f},
        {1536, 2048, 960, 1280, 4.0f / 3.0f, 4.0f / 3.0f, 0.75f},
        {1440, 2560, 720, 1280, 1.0f, 1.0f, 1.0f},
        {1280, 720, 2275.5556f, 1280, 3.1604938f, 3.1604938f, 0.31640625f},
    };
    GameConfig::setDesignDeviceSize(engine::Size(720, 1280));
    for (const Case& c : cases) {
        engine::Director::instance().getView().setFrameSize(c.frameW, c.frameH);
        GameConfig* config = GameConfig::getInstance();
        config->initData();
        SCOPED_TRACE(testing::Message() << c.frameW << " x " << c.frameH);
        EXPECT_NEAR(config->getDesignResolutionSize().width, c.designW, 1e-3);
        EXPECT_NEAR(config->getDesignResolutionSize().height, c.designH, 1e-3);
        EXPECT_NEAR(config->getBgScale(), c.bgScale, 1e-5);
        EXPECT_NEAR(config->getDesignWScale(), c.wScale, 1e-5);
        EXPECT_NEAR(config->getDesignHScale(), c.hScale, 1e-5);
    }
}

TEST_F(GameConfigTest, AdaptiveScreenGivesTheFitToTheView) {
    GameConfig::setDesignDeviceSize(engine::Size(720, 1280));
    engine::View& view = engine::Director::instance().getView();
    view.setFrameSize(1080, 2340);
    // Differs from the fit in size and policy, so the checks below pass only if adpativeScreen
    // replaces both.
    view.setDesignResolutionSize(100, 100, engine::ResolutionPolicy::ExactFit);
    GameConfig::getInstance()->initData();
    GameConfig::adpativeScreen();
    EXPECT_EQ(view.getDesignResolutionSize(), engine::Size(720, 1560));
    EXPECT_EQ(view.getResolutionPolicy(), engine::ResolutionPolicy::ShowAll);
    EXPECT_EQ(engine::Director::instance().getWinSize(), engine::Size(720, 1560));
}

}  // namespace
