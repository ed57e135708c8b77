/*
 * Drives buttons with simulated touches and checks which image shows and which clicks arrive. The
 * fixture puts plain images in the texture cache under file names, so buttons load without files
 * on disk, and click listeners store the sender in a shared list whose size is the click count. A
 * press shows while the finger is inside, and a click comes only when a touch that began on the
 * button also ends on it. Other tests cover disabled and hidden buttons, missing images, removal
 * from a listener and clipping by a scroll view.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouchOneByOne.h"
#include "engine/Scene.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "support/TestHost.h"

using namespace engine;

namespace {

// Fills all four channels with the same value, so alpha equals the grey too.
Image solid(int w, int h, uint8_t grey) {
    Image image;
    image.width = w;
    image.height = h;
    image.rgba.assign(static_cast<size_t>(w * h * 4), grey);
    return image;
}

class ButtonTest : public hqtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // These must be cached before a test calls addButton, which looks the images up by these
        // names.
        TextureCache::instance().addImage(solid(100, 40, 200), "btn/normal.png");
        TextureCache::instance().addImage(solid(100, 40, 120), "btn/pressed.png");
        TextureCache::instance().addImage(solid(100, 40, 60), "btn/disabled.png");
        scene_ = Scene::create();
        runScene(scene_);
    }

    // A button centred at (200, 300) that counts its clicks.
    Button* addButton(const std::string& disabled = "btn/disabled.png") {
        Button* button = Button::create("btn/normal.png", "btn/pressed.png", disabled);
        button->setPosition(200, 300);
        button->addClickEventListener([this](Ref* sender) { clicks_.push_back(sender); });
        scene_->addChild(button);
        return button;
    }

    // Which image the button shows now.
    static std::string shown(Button* b) {
        // Names are joined, so two images visible at once give a text like "normalpressed" and
        // fail the comparison. A sprite is null when its image was not loaded.
        std::string out;
        if (b->getNormalSprite() && b->getNormalSprite()->isVisible())
            out += "normal";
        if (b->getPressedSprite() && b->getPressedSprite()->isVisible())
            out += "pressed";
        if (b->getDisabledSprite() && b->getDisabledSprite()->isVisible())
            out += "disabled";
        return out;
    }

    Scene* scene_ = nullptr;
    std::vector<Ref*> clicks_;
};

TEST_F(ButtonTest, ShowsPressedWhileTheFingerIsInsideAndClicksOnReleaseInside) {
    Button* button = addButton();
    EXPECT_EQ(button->getContentSize(), Size(100, 40));
    EXPECT_EQ(shown(button), "normal");

    touchBegan(1, {210, 310});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(shown(button), "pressed");
    touchMoved(1, {400, 310});  // slid off
    EXPECT_EQ(shown(button), "normal");
    touchMoved(1, {190, 295});  // and back
    EXPECT_EQ(shown(button), "pressed");
    EXPECT_TRUE(clicks_.empty());
    touchEnded(1, {190, 295});
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0], button);
    EXPECT_EQ(shown(button), "normal");

    // Released outside: no click.
    touchBegan(2, {200, 300});
    touchMoved(2, {200, 500});
    touchEnded(2, {200, 500});
    EXPECT_EQ(clicks_.size(), 1u);

    // A touch that starts outside is not the button's, even when it ends inside.
    touchBegan(3, {10, 10});
    touchMoved(3, {200, 300});
    touchEnded(3, {200, 300});
    EXPECT_EQ(clicks_.size(), 1u);

    // The 100 x 40 button centred at (200, 300) spans x 150 to 250 and y 280 to 320, so this tap
    // lands one point inside a corner.
    tap({151, 281});  // edges count
    EXPECT_EQ(clicks_.size(), 2u);
}

// Each tap the button ignores must reach the counter behind it: once disabled, once hidden, once
// under a hidden parent, which makes three. A tap it accepts must not.
TEST_F(ButtonTest, DisabledOrHiddenButtonsIgnoreTouchesAndLetThemPass) {
    Button* button = addButton();
    int behind = 0;
    countTouchesBehind(behind, 10);

    button->setEnabled(false);
    EXPECT_EQ(shown(button), "disabled");
    tap({200, 300});
    button->setEnabled(true);
    button->setVisible(false);
    tap({200, 300});
    button->setVisible(true);
    Node* parent = Node::create();
    scene_->addChild(parent);
    // Without cleanup the button keeps working under its new parent, as the last tap shows. The
    // parent is never moved, so the button stays at the same place on screen.
    button->removeFromParentAndCleanup(false);
    parent->addChild(button);
    parent->setVisible(false);  // a hidden ancestor hides the button too
    tap({200, 300});
    EXPECT_TRUE(clicks_.empty());
    EXPECT_EQ(behind, 3);

    parent->setVisible(true);
    tap({200, 300});
    EXPECT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(behind, 3);  // swallowed
}

TEST_F(ButtonTest, WithoutDisabledImageTheNormalOneIsGreyed) {
    Button* button = addButton("");
    button->setEnabled(false);
    EXPECT_EQ(shown(button), "normal");
    // With no disabled image to show, the tint alone marks the state, and enabling must set it
    // back to white.
    EXPECT_EQ(button->getNormalSprite()->getColor(), Color3B::gray());
    button->setEnabled(true);
    EXPECT_EQ(button->getNormalSprite()->getColor(), Color3B::white());
}

TEST_F(ButtonTest, DisablingDuringAPressCancelsTheClick) {
    Button* button = addButton();
    touchBegan(1, {200, 300});
    button->setEnabled(false);
    // The finger lifts inside the button, so only the disabling can have stopped the click.
    touchEnded(1, {200, 300});
    EXPECT_TRUE(clicks_.empty());
}

TEST_F(ButtonTest, ClickListenerMayRemoveTheButton) {
    Button* button = addButton();
    // This listener takes the place of the one from addButton; if both ran, one tap would record
    // two clicks.
    button->addClickEventListener([&](Ref* sender) {
        clicks_.push_back(sender);
        static_cast<Node*>(sender)->removeFromParent();
    });
    tap({200, 300});
    // Lets a frame pass after the removal before checking. The stored sender may be gone by then,
    // so only the list's size is read.
    frames(1);
    EXPECT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(scene_->getChildrenCount(), 0u);
    tap({200, 300});
    EXPECT_EQ(clicks_.size(), 1u);
}

TEST_F(ButtonTest, ImagesFromSpriteFramesAndMissingImages) {
    Texture2D* sheet = TextureCache::instance().addImage(solid(64, 64, 90), "sheet.png");
    SpriteFrameCache::instance().addSpriteFrame(SpriteFrame::createWithTexture(sheet, Rect(0, 0, 30, 20)),
                                                "tab.png");
    Button* button = Button::create("tab.png", "", "", Button::TextureType::Plist);
    ASSERT_NE(button, nullptr);
    // The size comes from the 30 x 20 frame, not from the 64 x 64 sheet.
    EXPECT_EQ(button->getContentSize(), Size(30, 20));
    EXPECT_EQ(button->getPressedSprite(), nullptr);

    EXPECT_EQ(Button::create("missing.png"), nullptr);
    // Local looks for an image and Plist for a sprite frame, so a name known only as a frame fails
    // here. A missing normal image means no button at all, while a missing pressed image only
    // leaves that sprite null.
    EXPECT_EQ(Button::create("tab.png", "", "", Button::TextureType::Local), nullptr);  // not a file
    EXPECT_FALSE(button->loadTexturePressed("missing.png", Button::TextureType::Plist));
    EXPECT_EQ(button->getPressedSprite(), nullptr);

    // Without a pressed image the normal one stays while pressed.
    button->setPosition(100, 100);
    scene_->addChild(button);
    touchBegan(1, {100, 100});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(button->getNormalSprite()->isVisible());
    touchEnded(1, {100, 100});
}

TEST_F(ButtonTest, InsideAScrollViewOnlyTheVisiblePartTakesTouches) {
    ScrollView* view = ScrollView::create(Size(300, 100));
    view->setPosition(0, 0);
    scene_->addChild(view);
    Button* button = Button::create("btn/normal.png", "btn/pressed.png");
    button->addClickEventListener([this](Ref* sender) { clicks_.push_back(sender); });
    button->setPosition(100, 90);  // spans y 70..110, the view ends at 100
    view->getContainer()->addChild(button);

    // Both taps hit the button's own area; only the second, at y 80, is also within the view's
    // height of 100.
    tap({100, 105});  // on the button, outside the view
    EXPECT_TRUE(clicks_.empty());
    tap({100, 80});
    EXPECT_EQ(clicks_.size(), 1u);
}

}  // namespace
