/*
 * Builds tab bars from images written during the test and checks their layout, their scaling and
 * what a tap or a call to ActiveTab() changes. make() fills the tab array, creates a control of
 * 643 x 123 and adds it to the scene. The control's callback appends each reported index to
 * activated_, so a test can see both which tabs were reported and how often. The widths are chosen
 * so that the expected positions can be worked out by hand.
 */
#include "home/TabUiControl.h"

#include <vector>

#include "engine/Button.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "support/game/UiTestFixture.h"

namespace {

class TabUiControlTest : public UiTestFixture {
  protected:
    void SetUp() override {
        UiTestFixture::SetUp();
        scene_ = engine::Scene::create();
        runScene(scene_);
    }
    // A button whose normal image is `width` x 100.
    engine::Button* button(int width) {
        // The width is part of the name, so buttons of different widths never share a file, and a
        // repeated width only writes the same image again.
        const std::string name = "img/tab_" + std::to_string(width) + ".png";
        writePackagePng(name, width, 100);
        engine::Button* made = engine::Button::create(name);
        EXPECT_NE(made, nullptr);
        return made;
    }
    // A control of buttons with these widths (0: a null button) and optional pages, added to the scene.
    TabUiControl* make(const std::vector<int>& widths, bool isSort, engine::Sprite* bg = nullptr,
                       engine::Sprite* highlight = nullptr, bool withPages = false) {
        // The array goes to the control through create() and is not freed here.
        auto* tabs = new STabBtnData[widths.size()];
        for (size_t i = 0; i < widths.size(); ++i) {
            tabs[i].button = widths[i] > 0 ? button(widths[i]) : nullptr;
            if (withPages) {
                tabs[i].page = engine::Node::create();
                // Pages are children of the scene and not of the control, which only shows, hides
                // and moves them.
                scene_->addChild(tabs[i].page);
            }
        }
        TabUiControl* control =
            TabUiControl::create(tabs, static_cast<int>(widths.size()), 643, 123, isSort, bg, highlight);
        EXPECT_NE(control, nullptr);
        // Set after create(), so the list holds only activations that come later.
        control->m_tabCallback = [this](int index) { activated_.push_back(index); };
        scene_->addChild(control);
        return control;
    }
    engine::Button* buttonOf(TabUiControl* control, int index) { return control->getTab(index)->button; }

    engine::Scene* scene_ = nullptr;
    std::vector<int> activated_;
};

TEST_F(TabUiControlTest, LaysOutFromTheLeftOrAroundTheCentre) {
    // With isSort the buttons stand side by side from the left: the second is centred at 200 + 250
    // / 2 = 325, the third at 450 + 193 / 2 = 546.5. Without it they spread around the middle, 643
    // / 2 = 321.5. The step of 117.7 there is 0.55 of a button 214 wide, so neighbours overlap.
    const struct {
        std::vector<int> widths;
        bool isSort;
        std::vector<float> xs;
    } cases[] = {
        {{200, 250, 193}, true, {100.0f, 325.0f, 546.5f}},
        {{214, 214, 214}, false, {321.5f - 117.7f, 321.5f, 321.5f + 117.7f}},
        {{200, 0, 193}, true, {100.0f, 0.0f, 296.5f}},  // a null button takes no room
    };
    for (const auto& c : cases) {
        TabUiControl* control = make(c.widths, c.isSort);
        EXPECT_EQ(control->getIsSort(), c.isSort);
        for (int i = 0; i < 3; ++i) {
            engine::Button* b = buttonOf(control, i);
            if (c.widths[static_cast<size_t>(i)] == 0) {
                EXPECT_EQ(b, nullptr);
                continue;
            }
            EXPECT_NEAR(b->getPositionX(), c.xs[static_cast<size_t>(i)], 1e-3) << i;
            EXPECT_FLOAT_EQ(b->getPositionY(), 61.5f);
            EXPECT_EQ(b->getTag(), i);
            EXPECT_EQ(b->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
            EXPECT_EQ(b->getParent(), control);
            EXPECT_FLOAT_EQ(b->getScale(), 1.0f);
        }
        // Taken out before the next case, so that only one control is in the scene at a time.
        control->removeFromParent();
    }
}

TEST_F(TabUiControlTest, BackgroundScalesToTheWidthAndTheButtonsWithIt) {
    writePackagePng("img/tab_bg.png", 1286, 30);
    writePackagePng("img/tab_hl.png", 100, 10);
    engine::Sprite* bg = engine::Sprite::create("img/tab_bg.png");
    engine::Sprite* highlight = engine::Sprite::create("img/tab_hl.png");
    TabUiControl* control = make({200, 250}, true, bg, highlight);
    EXPECT_EQ(control->getTabBg(), bg);
    EXPECT_EQ(control->getTabHighlight(), highlight);
    // The background is fitted to the control's width: 643 / 1286 = 0.5. The highlight and the
    // buttons take the same factor, whatever their own widths are.
    EXPECT_FLOAT_EQ(bg->getScale(), 0.5f);
    EXPECT_EQ(bg->getAnchorPoint(), engine::Vec2(0.5f, 0.0f));
    EXPECT_EQ(bg->getPosition(), engine::Vec2(321.5f, 0.0f));
    // The background lies lowest with the highlight just above it, and both are under children of
    // order 0.
    EXPECT_EQ(bg->getLocalZOrder(), -2);
    EXPECT_EQ(highlight->getLocalZOrder(), -1);
    EXPECT_FLOAT_EQ(highlight->getScale(), 0.5f);
    EXPECT_EQ(highlight->getAnchorPoint(), engine::Vec2(0.5f, 0.0f));
    EXPECT_FLOAT_EQ(buttonOf(control, 1)->getScale(), 0.5f);
    // Positions follow the unscaled widths.
    EXPECT_FLOAT_EQ(buttonOf(control, 1)->getPositionX(), 325.0f);
}

TEST_F(TabUiControlTest, ClickPlaysTheClickShowsThePageAndMovesTheHighlight) {
    writePackagePng("img/tab_hl.png", 100, 10);
    engine::Sprite* highlight = engine::Sprite::create("img/tab_hl.png");
    TabUiControl* control = make({200, 250, 193}, true, nullptr, highlight, true);
    // This point is on the second tab, whose centre is at (325, 61.5).
    tap({325, 61});
    EXPECT_EQ(activated_, std::vector<int>{1});
    EXPECT_EQ(control->getActiveIndex(), 1);
    EXPECT_EQ(clickSounds(), 1);
    EXPECT_EQ(highlight->getPosition(), engine::Vec2(325, 0)) << "a click moves the highlight at once";
    for (int i = 0; i < 3; ++i) {
        engine::Node* page = control->getTab(i)->page;
        const bool active = i == 1;
        // Just one page may be in view. The others are hidden, put back to order 0 and moved 720
        // to the left.
        EXPECT_EQ(page->isVisible(), active) << i;
        EXPECT_EQ(page->getLocalZOrder(), active ? 1 : 0) << i;
        EXPECT_EQ(page->getPosition(), engine::Vec2(active ? 0.0f : -720.0f, 0.0f)) << i;
    }
    tap({325, 61});  // the active tab again: reported again
    EXPECT_EQ(activated_, (std::vector<int>{1, 1}));
    EXPECT_EQ(clickSounds(), 2);

    // With true the highlight slides instead of jumping. After 0.1 s it is still between the two
    // tabs, and by 0.25 s it has arrived.
    control->ActiveTab(2, true);
    step(0.1);
    EXPECT_GT(highlight->getPositionX(), 325.0f);
    EXPECT_LT(highlight->getPositionX(), 546.5f);
    step(0.15);
    EXPECT_EQ(highlight->getPosition(), engine::Vec2(546.5f, 0));
    EXPECT_EQ(clickSounds(), 2) << "activation by code plays no click";
}

TEST_F(TabUiControlTest, IndexOutsideTheTabsIsOnlyStored) {
    TabUiControl* control = make({200, 250, 193}, true, nullptr, nullptr, true);
    control->ActiveTab(0, false);
    activated_.clear();
    // One past the last of the three tabs, and one before the first. Either is remembered as the
    // active index, but the pages stay as they are and nothing is reported.
    for (int index : {3, -1}) {
        control->ActiveTab(index, false);
        EXPECT_EQ(control->getActiveIndex(), index);
    }
    EXPECT_TRUE(activated_.empty());
    EXPECT_TRUE(control->getTab(0)->page->isVisible());
    EXPECT_FALSE(control->getTab(1)->page->isVisible());

    control->setActiveIndex(2);
    EXPECT_EQ(control->getActiveIndex(), 2);
    EXPECT_TRUE(control->getTab(0)->page->isVisible()) << "the setter only stores";
}

TEST_F(TabUiControlTest, TabsWithoutPagesStillReport) {
    TabUiControl* control = make({200, 250, 193}, false);
    tap({150, 61});  // the centred tabs overlap; this point is on the first one only
    EXPECT_EQ(activated_, std::vector<int>{0});
    // A null sender names no tab, so it is ignored: no second report and no second click.
    control->onTabClickCallback(nullptr);
    EXPECT_EQ(activated_.size(), 1u);
    EXPECT_EQ(clickSounds(), 1);
}

TEST_F(TabUiControlTest, ANegativeCountFails) {
    EXPECT_EQ(TabUiControl::create(new STabBtnData[1], -1, 643, 123, true, nullptr, nullptr), nullptr);
    // A missing array fails only when tabs are promised. With a count of 0, as below, it makes a
    // valid empty control.
    EXPECT_EQ(TabUiControl::create(nullptr, 2, 643, 123, true, nullptr, nullptr), nullptr);
    TabUiControl* empty = TabUiControl::create(nullptr, 0, 643, 123, true, nullptr, nullptr);
    ASSERT_NE(empty, nullptr);
    // In an empty control even index 0 is outside the tabs, so it is stored and nothing else
    // happens.
    empty->ActiveTab(0, false);
    EXPECT_EQ(empty->getActiveIndex(), 0);
}

}  // namespace
