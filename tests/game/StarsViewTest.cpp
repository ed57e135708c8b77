/*
 * Checks the row of three star or crown icons on a running scene, using a small generated sheet in
 * place of the real art. Each test makes a view for a count and shows it with or without
 * animation. Layout and frames are read straight after show, while pops, pulses and splashes are
 * sampled by advancing the clock with step or frames. The times in those tests add up across
 * calls, so changing one step shifts the checks after it.
 */
#include "game/StarsView.h"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "engine/Random.h"
#include "engine/Scene.h"
#include "game/StarSingleView.h"
#include "support/game/AppFixture.h"

namespace {

// Icons of 40 x 38 in a sheet; a view with DiffPosX 30 on a running scene.
class StarsViewTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        writePackagePng("stars.png", 160, 38);
        // Four frames of 40 fill the sheet's width of 160 exactly, which is why the load below
        // must report 4.
        writeSheet("stars.plist", "stars.png", {"s_on.png", "s_off.png", "c_on.png", "c_off.png"}, 40, 38);
        ASSERT_EQ(engine::SpriteFrameCache::instance().addSpriteFramesWithFile("stars.plist"), 4);
        writePackagePng("img/gold_splash.png", 12, 12);
        scene_ = engine::Scene::create();
        runScene(scene_);
    }
    StarsView* make(int count) {
        StarsView* view = StarsView::create(count, 30.0f, "s_on.png", "s_off.png", "c_on.png", "c_off.png");
        EXPECT_NE(view, nullptr);
        view->setPosition(360, 900);
        // Joining the running scene lets the view's actions advance when a test steps the clock.
        scene_->addChild(view);
        return view;
    }
    engine::Scene* scene_ = nullptr;
};

TEST_F(StarsViewTest, CreateStoresThePropertiesAndBuildsNothing) {
    StarsView* view = make(4);
    EXPECT_EQ(view->getStarsCount(), 4);
    EXPECT_FLOAT_EQ(view->getDiffPosX(), 30.0f);
    EXPECT_EQ(view->getStarIconStr(), "s_on.png");
    EXPECT_EQ(view->getStarIconDisableStr(), "s_off.png");
    EXPECT_EQ(view->getCrownIconStr(), "c_on.png");
    EXPECT_EQ(view->getCrownIconDisableStr(), "c_off.png");
    // Icons are built by show, not by create, so getIcon is of use only after show.
    EXPECT_EQ(view->getChildrenCount(), 0u);
    EXPECT_EQ(view->getTexture(), nullptr);
}

TEST_F(StarsViewTest, MeasuresFromTheLitIconAndSpacesThreeIcons) {
    StarsView* view = make(1);
    view->show(false);
    // The width is three times icon plus gap, 3 * (40 + 30) = 210, and the height is that of one
    // icon. The expected centres lie at 0.167, 0.497 and 0.827 of that width, which makes them
    // 69.3 apart.
    EXPECT_EQ(view->getContentSize(), engine::Size(210, 38));
    const float xs[] = {35.07f, 104.37f, 173.67f};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(view->getIcon(i), nullptr);
        EXPECT_NEAR(view->getIcon(i)->getPositionX(), xs[i], 1e-3) << i;
        EXPECT_FLOAT_EQ(view->getIcon(i)->getPositionY(), 19.0f);
        EXPECT_EQ(view->getIcon(i)->getOpacity(), 255);
    }
}

TEST_F(StarsViewTest, CountsPickStarsOrCrownsAndTheLitOnes) {
    const struct {
        int count;
        const char* on;
        const char* off;
        // Counts up to 3 light that many stars; 4 to 6 switch all three icons to crowns and light
        // count - 3 of them, so 5 gives two lit crowns and one unlit.
        int lit;
    } cases[] = {{0, "s_on.png", "s_off.png", 0}, {1, "s_on.png", "s_off.png", 1},
                 {2, "s_on.png", "s_off.png", 2}, {3, "s_on.png", "s_off.png", 3},
                 {4, "c_on.png", "c_off.png", 1}, {5, "c_on.png", "c_off.png", 2},
                 {6, "c_on.png", "c_off.png", 3}};
    for (const auto& c : cases) {
        StarsView* view = make(c.count);
        view->show(false);
        for (int i = 0; i < 3; ++i) {
            StarSingleView* icon = view->getIcon(i);
            ASSERT_NE(icon, nullptr) << c.count;
            const bool lit = i < c.lit;
            EXPECT_EQ(icon->getIsEnable(), lit) << "count " << c.count << " icon " << i;
            // The tag mirrors the lit state and must change along with it.
            EXPECT_EQ(icon->getTag(), lit ? 1 : 0);
            EXPECT_TRUE(showsFrame(icon, lit ? c.on : c.off)) << "count " << c.count << " icon " << i;
        }
        view->removeFromParent();
    }
    // A count above 6 has no picture, so show leaves the view empty instead of clamping to three
    // crowns.
    StarsView* tooMany = make(7);
    tooMany->show(false);
    EXPECT_EQ(tooMany->getChildrenCount(), 0u);
}

TEST_F(StarsViewTest, TwoStarsPopOneAfterTheOtherAndTheThirdAppearsAtOnce) {
    StarsView* view = make(2);
    // An animated show starts with all icons transparent, including the unlit one, which waits
    // until the lit ones have had their turn.
    view->show(true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view->getIcon(i)->getOpacity(), 0) << i;
    }
    step(0.2);  // first icon mid-pop
    // Opacity jumps to full at the start of the pop, while the scale overshoots and then settles
    // at 1.
    EXPECT_EQ(view->getIcon(0)->getOpacity(), 255);
    EXPECT_GT(view->getIcon(0)->getScale(), 1.2f);
    EXPECT_EQ(view->getIcon(1)->getOpacity(), 0);
    step(0.3);  // 0.5 s: the first has popped and waited, the second is popping
    EXPECT_FLOAT_EQ(view->getIcon(0)->getScale(), 1.0f);
    EXPECT_EQ(view->getIcon(1)->getOpacity(), 255);
    EXPECT_GT(view->getIcon(1)->getScale(), 1.0f);
    EXPECT_EQ(view->getIcon(2)->getOpacity(), 0);
    step(0.5);  // 1.0 s: the second has popped
    EXPECT_FLOAT_EQ(view->getIcon(1)->getScale(), 1.0f);
    EXPECT_EQ(view->getIcon(2)->getOpacity(), 255);
    EXPECT_FLOAT_EQ(view->getIcon(2)->getScale(), 1.0f) << "the unlit icon does not pop";
}

TEST_F(StarsViewTest, NoStarsAppearAtOnceWithoutPopOrSplash) {
    StarsView* view = make(0);
    view->show(true);
    // With nothing lit there is no pop to wait for, so the icons are already opaque before any
    // time passes.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view->getIcon(i)->getOpacity(), 255);
        EXPECT_EQ(view->getIcon(i)->getNumberOfRunningActions(), 0u);
    }
    view->startGoldSplashing();
    // The second of waiting would let a delayed splash show up; unlit icons must not get one at
    // all.
    step(1.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view->getIcon(i)->getGoldSplash(), nullptr);
        EXPECT_EQ(view->getIcon(i)->getChildrenCount(), 0u);
    }
}

TEST_F(StarsViewTest, UpdateShowsTheNewCountAtOnceAndPulses) {
    StarsView* view = make(0);
    view->show(false);
    // Going from 0 to 4 changes the icon kind as well as the lit count, so the frames below prove
    // that the icons were rebuilt.
    view->updateStarsView(4);
    EXPECT_EQ(view->getStarsCount(), 4);
    ASSERT_EQ(view->getChildrenCount(), 3u) << "the old icons are gone";
    EXPECT_TRUE(showsFrame(view->getIcon(0), "c_on.png"));
    EXPECT_TRUE(showsFrame(view->getIcon(1), "c_off.png"));
    EXPECT_EQ(view->getIcon(0)->getOpacity(), 255);
    step(0.1);
    EXPECT_NEAR(view->getScale(), 1.1f, 0.01f);
    // This update lands while the scale is about 1.1. The scale must still come back to exactly 1,
    // so a pulse that is cut short must not leave its enlarged scale as the new resting size.
    view->updateStarsView(5);  // a second star during the pulse
    step(0.3);
    EXPECT_FLOAT_EQ(view->getScale(), 1.0f);
    EXPECT_EQ(view->getChildrenCount(), 3u);
}

TEST_F(StarsViewTest, GoldSplashVisitsTheFivePointsAndRestsThreeToFiveSeconds) {
    // A fixed seed makes the splash's random choices repeat from run to run, which the count of
    // visited points at the end relies on.
    engine::seedRandom(7);
    StarsView* view = make(1);
    view->show(false);
    view->startGoldSplashing();
    StarSingleView* lit = view->getIcon(0);
    ASSERT_NE(lit->getGoldSplash(), nullptr);
    EXPECT_EQ(view->getIcon(1)->getGoldSplash(), nullptr);
    EXPECT_EQ(lit->getGoldSplash()->getBlendFunc(), engine::BlendFunc::screen());
    view->startGoldSplashing();  // a restart does not add a second cycle
    // One running action and one child show that the restart replaced the cycle and reused or
    // replaced the sprite.
    EXPECT_EQ(lit->getGoldSplash()->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(lit->getChildrenCount(), 1u);

    std::set<std::pair<int, int>> allowed;
    for (const engine::Vec2& p : StarSingleView::kGoldSplashPositions) {
        // The points are fractions of the 40 x 38 icon. They are kept as whole tenths of a point
        // so that set lookup is not upset by float rounding: a fraction of 0.5 across becomes 200.
        allowed.insert(
            {static_cast<int>(std::lround(p.x * 40 * 10)), static_cast<int>(std::lround(p.y * 38 * 10))});
    }
    std::set<std::pair<int, int>> visited;
    std::vector<double> darkAt;  // when each cycle's splash went dark
    bool wasLit = false;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        frames(1);
        const engine::Sprite* splash = lit->getGoldSplash();
        // Only full opacity counts as lit, so positions are not checked while the splash is faded
        // or hidden.
        const bool isLit = splash->getOpacity() == 255;
        if (isLit) {
            const std::pair<int, int> at{static_cast<int>(std::lround(splash->getPositionX() * 10)),
                                         static_cast<int>(std::lround(splash->getPositionY() * 10))};
            EXPECT_TRUE(allowed.count(at)) << at.first << "," << at.second;
            visited.insert(at);
        }
        // Records the change from lit to dark once per cycle.
        if (wasLit && !isLit) {
            darkAt.push_back(now());
        }
        wasLit = isLit;
    }
    // Ten dark moments span at most 9 * 5.1 = 45.9 s, and fewer would mean that the cycle had
    // stalled.
    ASSERT_GE(darkAt.size(), 10u);
    for (size_t i = 1; i < darkAt.size(); ++i) {
        // Measured from dark to dark, so the span holds the rest and the next splash's lit time;
        // the upper bound leaves a little room above five seconds.
        const double rest = darkAt[i] - darkAt[i - 1];
        EXPECT_GE(rest, 3.0) << i;
        EXPECT_LE(rest, 5.1) << i;
    }
    // The points are drawn at random, so the test asks for three different ones rather than all
    // five.
    EXPECT_GE(visited.size(), 3u);
}

}  // namespace
