/*
 * Opens the menu over a bare scene or the home scene and checks how it appears, closes, switches
 * the voice and asks the host to rate. A listener behind the menu counts the touches that get
 * through, so reachedBelow_ staying at 0 shows that the menu consumed them. Tests that tap a menu
 * button first step 0.3 seconds, the time the panel takes to reach its final scale, because the
 * tap position is computed from the panel as it stands at that moment.
 */
#include "home/MenuLayer.h"

#include "engine/ActionInstant.h"
#include "engine/Button.h"
#include "engine/EventDispatcher.h"
#include "engine/LayerColor.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "guilib/Classes/gui/MySprite.h"
#include "home/HomeScene.h"
#include "home/TabUiControl.h"
#include "platform/CPlatformDelegate.h"
#include "support/game/UiTestFixture.h"

namespace {

constexpr const char* kToolkit = "cn/brimvale/toolkit/FunctionLibrary";

// The packaged menu over a scene whose touches are counted by a listener behind everything.
class MenuLayerTest : public UiTestFixture {
  protected:
    void SetUp() override {
        UiTestFixture::SetUp();
        // Accepted before a menu can exist, so that the calls made to the toolkit are recorded and
        // can be counted.
        host().acceptClass(kToolkit);
        usePackagedArt();
        scene_ = engine::Scene::create();
        runScene(scene_);
        below_ = countTouchesBehind(reachedBelow_, 1);
    }
    MenuLayer* open() {
        MenuLayer* menu = MenuLayer::create();
        EXPECT_NE(menu, nullptr);
        scene_->addChild(menu, 500, "menu");
        frames(1);
        return menu;
    }
    bool isOpen() const { return scene_->getChildByName("menu") != nullptr; }
    // World position of a point given as fractions of `node`'s content size.
    static engine::Vec2 at(engine::Node* node, float fx, float fy) {
        // (0, 0) is the bottom left corner of the content and (1, 1) the top right. The point is
        // converted at once and does not follow the node if it moves or scales later.
        return node->convertToWorldSpace(
            engine::Vec2(node->getContentSize().width * fx, node->getContentSize().height * fy));
    }
    static MySprite* closeButton(MenuLayer* menu) {
        // Relies on the close button being the first MySprite among the panel's children; another
        // one added before it would be returned instead.
        for (engine::Node* child : menu->getPanel()->getChildren()) {
            if (auto* close = dynamic_cast<MySprite*>(child)) {
                return close;
            }
        }
        return nullptr;
    }

    engine::Scene* scene_ = nullptr;
    engine::EventListenerTouchOneByOne* below_ = nullptr;
    int reachedBelow_ = 0;
};

TEST_F(MenuLayerTest, BuildsThePanelWhenItEnters) {
    MenuLayer* menu = MenuLayer::create();
    EXPECT_EQ(menu->getPanel(), nullptr) << "nothing before it enters";
    // The scene is already running, so the menu enters within this call and the panel is there
    // without running a frame.
    scene_->addChild(menu, 500, "menu");
    engine::Sprite* panel = menu->getPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getPosition(), engine::Vec2(360, 640));
    auto* dimming = dynamic_cast<engine::LayerColor*>(menu->getChildren().front());
    ASSERT_NE(dimming, nullptr);
    EXPECT_EQ(dimming->getLocalZOrder(), -1);
    EXPECT_EQ(dimming->getColor(), engine::Color3B(0, 0, 0));
    EXPECT_EQ(dimming->getOpacity(), 150);

    // The panel overshoots to 1.05 halfway and settles at 1 after 0.3 seconds.
    step(0.15);
    EXPECT_NEAR(panel->getScale(), 1.05f, 0.01f);
    step(0.15);
    EXPECT_FLOAT_EQ(panel->getScale(), 1.0f);

    const engine::Size p = panel->getContentSize();
    EXPECT_EQ(menu->getVoiceButton()->getPosition(), engine::Vec2(p.width * 0.3f, p.height * 0.45f));
    EXPECT_EQ(menu->getRateButton()->getPosition(), engine::Vec2(p.width * 0.7f, p.height * 0.45f));
    MySprite* close = closeButton(menu);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->getPosition(), engine::Vec2(p.width * 0.965f, p.height * 0.98f));
    EXPECT_EQ(close->getClickEffect(), ClickEffectShrink);
    EXPECT_EQ(close->getLocalZOrder(), 1);
}

TEST_F(MenuLayerTest, ATouchOutsideClosesItAFifthOfASecondLaterAndIsConsumed) {
    open();
    tap({30, 30});
    EXPECT_EQ(reachedBelow_, 0);
    // The two steps enclose the delay of 0.2 seconds: still open after 0.1, gone after 0.25.
    step(0.1);
    EXPECT_TRUE(isOpen());
    step(0.15);
    EXPECT_FALSE(isOpen());
    tap({30, 30});
    EXPECT_EQ(reachedBelow_, 1) << "closed: the scene below gets touches again";
}

TEST_F(MenuLayerTest, ATouchOnThePanelAwayFromTheButtonsDoesNothing) {
    MenuLayer* menu = open();
    // One point low in the middle and one at the left edge, both away from the buttons centred at
    // 0.3 and 0.7 of the width.
    tap(at(menu->getPanel(), 0.5f, 0.12f));
    tap(at(menu->getPanel(), 0.05f, 0.5f));
    // Far longer than the closing delay, so a closing set off by either tap would show.
    step(1.0);
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(reachedBelow_, 0);
    EXPECT_EQ(clickSounds(), 0);
}

TEST_F(MenuLayerTest, TheCloseButtonDismisses) {
    MenuLayer* menu = open();
    step(0.3);
    tap(at(closeButton(menu), 0.5f, 0.5f));
    // Gone after 0.1 seconds, sooner than after a touch outside the panel.
    step(0.1);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(reachedBelow_, 0);
}

TEST_F(MenuLayerTest, VoiceOffIsSilentVoiceOnClicksOnce) {
    MenuLayer* menu = open();
    step(0.3);
    EXPECT_TRUE(showsFrame(menu->getVoiceIcon(), "menu/voice_enable.png"));
    const engine::Vec2 voice = at(menu->getVoiceButton(), 0.5f, 0.5f);

    tap(voice);
    EXPECT_TRUE(showsFrame(menu->getVoiceIcon(), "menu/voice_disable.png"));
    EXPECT_FALSE(GameData::getInstance()->getIsVoiceEnable());
    // The default given is true, so a result of false can only come from a stored value.
    EXPECT_FALSE(engine::Settings::instance().getBool("voice_enable", true));
    EXPECT_FALSE(Audio::getInstance()->getMusicCanPlay());
    EXPECT_FALSE(Audio::getInstance()->getSoundCanPlay());
    EXPECT_EQ(clickSounds(), 0);

    tap(voice);
    EXPECT_TRUE(showsFrame(menu->getVoiceIcon(), "menu/voice_enable.png"));
    EXPECT_TRUE(GameData::getInstance()->getIsVoiceEnable());
    EXPECT_TRUE(Audio::getInstance()->getMusicCanPlay());
    EXPECT_TRUE(Audio::getInstance()->getSoundCanPlay());
    EXPECT_EQ(clickSounds(), 1);
    EXPECT_TRUE(isOpen());
}

TEST_F(MenuLayerTest, ReopeningShowsTheStoredSwitch) {
    MenuLayer* menu = open();
    step(0.3);
    tap(at(menu->getVoiceButton(), 0.5f, 0.5f));
    // The callback is called directly, and the menu has to be gone when it returns, with no frame
    // in between.
    menu->onDismissCallback(nullptr);
    EXPECT_FALSE(isOpen());

    // Also after a restart, when the switch comes from the settings.
    for (bool restart : {false, true}) {
        if (restart) {
            hqtest::releaseGameSingletons();
        }
        MenuLayer* again = open();
        EXPECT_TRUE(showsFrame(again->getVoiceIcon(), "menu/voice_disable.png")) << restart;
        // Taken out so that the next pass does not have two children named "menu".
        again->removeFromParent();
    }
}

TEST_F(MenuLayerTest, RateHandsOverToTheHost) {
    int rateCallbacks = 0;
    CPlatformDelegate::getInstance()->setRateTouchCallBack(
        engine::CallFunc::create([&] { ++rateCallbacks; }));
    MenuLayer* menu = open();
    step(0.3);
    tap(at(menu->getRateButton(), 0.5f, 0.5f));
    EXPECT_EQ(host().callsTo("doRate").size(), 1u);
    EXPECT_EQ(rateCallbacks, 1);
    EXPECT_TRUE(isOpen());
    // The callback holds a reference to the local counter, and the delegate outlives this test
    // body, so it has to be cleared before the counter goes out of scope.
    CPlatformDelegate::getInstance()->setRateTouchCallBack(nullptr);
}

TEST_F(MenuLayerTest, TheHomeScenesTabsWaitUntilTheMenuHasClosed) {
    HomeScene* home = HomeScene::create();
    ASSERT_NE(home, nullptr);
    runScene(home);
    // The handler is called directly and not through a tap, so no click sound is on record when
    // the count is compared with 0 below.
    home->onTabActived(2);
    ASSERT_NE(home->getChildByName("menu"), nullptr);
    frames(1);
    engine::Button* liked = home->getTabBar()->getTab(1)->button;
    const engine::Vec2 likedTab = centreOf(liked);

    tap(likedTab);  // outside the panel: closes the menu, reaches nothing else
    EXPECT_EQ(home->getListType(), 0);
    EXPECT_TRUE(host().callsTo("alert").empty());
    EXPECT_EQ(clickSounds(), 0);
    // A little more than the closing delay of 0.2 seconds; from then on the same point reaches the
    // tab.
    step(0.25);
    EXPECT_EQ(home->getChildByName("menu"), nullptr);

    tap(likedTab);
    EXPECT_EQ(home->getListType(), 1);
    EXPECT_EQ(clickSounds(), 1);
}

TEST_F(MenuLayerTest, RenderedMenu) {
    engine::Sprite* bg = engine::Sprite::create("img/game_bg_0.png");
    ASSERT_NE(bg, nullptr);
    bg->setPosition(360, 640);
    scene_->addChild(bg, -1);
    open();
    step(0.5);
    const engine::Image image = renderRunningScene("menu.png");
    ASSERT_EQ(image.width, 720);
    // Dimmed outside the panel: darker than the undimmed background there.
    engine::RefPtr<engine::Node> menu(scene_->getChildByName("menu"));
    menu->removeFromParent();
    const engine::Image plain = renderRunningScene("menu_behind.png");
    // The same corner pixel is read from both frames, so the dimming is the only thing meant to
    // differ.
    const engine::Color4B dim = pixelAt(image, 20, 20);
    const engine::Color4B bright = pixelAt(plain, 20, 20);
    EXPECT_LT(dim.r + dim.g + dim.b, bright.r + bright.g + bright.b);
}

}  // namespace
