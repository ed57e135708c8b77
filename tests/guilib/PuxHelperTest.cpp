/*
 * Checks the helpers that turn a name into a sprite, a frame or an animation. A name may stand for
 * a cached sprite frame or a picture file, and one that is neither still yields an empty object
 * instead of null. Animations are assembled from numbered frames and kept in the engine's
 * AnimationCache, so a repeated call depends on that cache and not on the sheet. The fixture loads
 * a four-frame sheet and writes one loose picture, giving each route something to find.
 */
#include "guilib/Classes/gui/puxHelper.h"

#include "engine/Animate.h"
#include "engine/Animation.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "support/game/AppFixture.h"

namespace {

class PuxHelperTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        writePackagePng("sheet.png", 64, 16);
        writeSheet("sheet.plist", "sheet.png", {"walk_1.png", "walk_2.png", "walk_3.png", "walk_4.png"}, 16,
                   16);
        writePackagePng("img/loose.png", 10, 6);
        ASSERT_EQ(engine::SpriteFrameCache::instance().addSpriteFramesWithFile("sheet.plist"), 4);
    }
    static engine::SpriteFrame* cached(const std::string& name) {
        return engine::SpriteFrameCache::instance().getSpriteFrameByName(name);
    }
};

TEST_F(PuxHelperTest, SpriteFromFrameFileOrEmpty) {
    engine::Sprite* fromFrame = pux_CreateSprite("walk_2.png");
    ASSERT_NE(fromFrame, nullptr);
    EXPECT_EQ(fromFrame->getName(), "walk_2.png");
    EXPECT_TRUE(fromFrame->isFrameDisplayed(cached("walk_2.png")));

    engine::Sprite* fromFile = pux_CreateSprite("img/loose.png");
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->getName(), "img/loose.png");
    ASSERT_NE(fromFile->getTexture(), nullptr);
    EXPECT_EQ(fromFile->getContentSize(), engine::Size(10, 6));

    for (const char* missing : {"", "img/missing.png", "walk_9.png"}) {
        engine::Sprite* empty = pux_CreateSprite(missing);
        ASSERT_NE(empty, nullptr) << missing;
        // The empty name and the missing texture are what tell this fallback from a found sprite,
        // as the pointer itself is valid.
        EXPECT_EQ(empty->getName(), "") << missing;
        EXPECT_EQ(empty->getTexture(), nullptr) << missing;
        EXPECT_EQ(empty->getParent(), nullptr);
    }
}

TEST_F(PuxHelperTest, FrameFromCacheFileOrEmpty) {
    EXPECT_EQ(pux_GetSpriteFrame("walk_3.png"), cached("walk_3.png"));

    engine::SpriteFrame* file = pux_GetSpriteFrame("img/loose.png");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->getTexture(), nullptr);
    EXPECT_EQ(file->getRect().size, engine::Size(10, 6));

    for (const char* missing : {"", "img/missing.png"}) {
        engine::SpriteFrame* empty = pux_GetSpriteFrame(missing);
        ASSERT_NE(empty, nullptr) << missing;
        EXPECT_EQ(empty->getTexture(), nullptr) << missing;
    }
}

TEST_F(PuxHelperTest, AnimationIsBuiltOnceAndCachedUnderPrefixAndStart) {
    // Frame numbers run from start + 1 to start + count: with 1 and 3 the frames are walk_2 to
    // walk_4. The cache key joins the prefix and the start, walk_1, so it is not the name of the
    // first frame used.
    engine::Animate* first = pux_CreateAni("walk_", 1, 3, 0.25f, true);
    ASSERT_NE(first, nullptr);
    engine::Animation* animation = first->getAnimation();
    EXPECT_EQ(engine::AnimationCache::instance().getAnimation("walk_1"), animation);
    ASSERT_EQ(animation->getFrames().size(), 3u);
    EXPECT_EQ(animation->getFrames()[0].spriteFrame.get(), cached("walk_2.png"));
    EXPECT_EQ(animation->getFrames()[2].spriteFrame.get(), cached("walk_4.png"));
    EXPECT_FLOAT_EQ(animation->getDelayPerUnit(), 0.25f);
    EXPECT_TRUE(animation->getRestoreOriginalFrame());

    // The second call reads no frames: with the sheet gone it still gets the cached animation.
    engine::SpriteFrameCache::instance().removeSpriteFrames();
    // Each call makes its own action around the one shared animation, so changing that animation
    // would show in both.
    engine::Animate* second = pux_CreateAni("walk_", 1, 3, 0.25f, true);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getAnimation(), animation);
    EXPECT_EQ(second->getAnimation()->getFrames()[0].spriteFrame->getTexture(),
              first->getAnimation()->getFrames()[0].spriteFrame->getTexture());
}

TEST_F(PuxHelperTest, ShortFormStartsAtFrameOneAndMissingFramesStayAsEmptyFrames) {
    // Without a start number it is 0, so the six frames are walk_1 to walk_6 and the key is
    // walk_0. The sheet ends at walk_4, which leaves indices 4 and 5 with a frame that has no
    // texture, while the count stays as asked.
    engine::Animate* action = pux_CreateAni("walk_", 6, 0.1f, false);
    ASSERT_NE(action, nullptr);
    engine::Animation* animation = action->getAnimation();
    EXPECT_EQ(engine::AnimationCache::instance().getAnimation("walk_0"), animation);
    ASSERT_EQ(animation->getFrames().size(), 6u);
    EXPECT_EQ(animation->getFrames()[0].spriteFrame.get(), cached("walk_1.png"));
    EXPECT_EQ(animation->getFrames()[3].spriteFrame.get(), cached("walk_4.png"));
    for (size_t i : {4u, 5u}) {
        ASSERT_NE(animation->getFrames()[i].spriteFrame.get(), nullptr);
        EXPECT_EQ(animation->getFrames()[i].spriteFrame->getTexture(), nullptr);
    }
    EXPECT_FALSE(animation->getRestoreOriginalFrame());

    // Played on a sprite, the animation ends on its last (empty) frame without trouble.
    engine::Sprite* sprite = pux_CreateSprite("walk_1.png");
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(sprite);
    engine::Director::instance().runWithScene(scene);
    sprite->runAction(action);
    // Six frames of 0.1 s last 0.6 s, and the 45 engine frames have to cover that for the action
    // to finish.
    frames(45);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
}

TEST_F(PuxHelperTest, BadSheetsFallBackCleanly) {
    writeSheet("orphan.plist", "nowhere.png", {"orphan_1.png"}, 4, 4);
    writePackageFile("broken.plist", "<plist><dict><key>frames</key><dict><key>x.png</key>");
    writePackageFile("notxml.plist", "\x89PNG garbage");
    // Four ways to fail: a sheet whose picture is missing, one cut off in the middle, one that is
    // not XML and one that does not exist. Each must report 0 frames added.
    for (const char* sheet : {"orphan.plist", "broken.plist", "notxml.plist", "absent.plist"}) {
        EXPECT_EQ(engine::SpriteFrameCache::instance().addSpriteFramesWithFile(sheet), 0) << sheet;
    }
    // The orphan sheet does name this frame, so the empty sprite shows that the failed sheet left
    // no usable frame in the cache.
    engine::Sprite* sprite = pux_CreateSprite("orphan_1.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getName(), "");
    ASSERT_NE(pux_GetSpriteFrame("x.png"), nullptr);
}

}  // namespace
