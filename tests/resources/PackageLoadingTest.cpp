// Loads the built package through the engine's own loaders, as the loading and results scenes do: scrambled
// textures through the decode hook, the four sprite sheets into the frame cache, the particle system, in each
// language folder.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/FileUtils.h"
#include "engine/ParticleSystem.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "guilib/Classes/gui/puxDataDecode.h"
#include "support/TestHost.h"
#include "support/game/GameTestSupport.h"

namespace {

// Checks that built resources can be found, decoded and looked up by name. SetUp runs the base
// fixture first, then selects the built package and decodes the game images, so every test body
// starts with those steps done. The tests work on process-wide singletons, so they clear or
// release what an earlier pass could have left before changing the search paths.
class PackageLoading : public hqtest::EngineTest {
  protected:
    void SetUp() override {
        hqtest::EngineTest::SetUp();
        useBuiltPackage();
        hqtest::decodeGameImages();
    }
};

TEST_F(PackageLoading, SheetsLoadIntoTheFrameCacheInEitherLanguage) {
    const std::pair<const char*, const char*> sheets[] = {{"img/home.png", "img/home.plist"},
                                                          {"img/game.png", "img/game.plist"},
                                                          {"language.png", "language.plist"},
                                                          {"img/effects.png", "img/effects.plist"}};
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        // The language sheet has the same file names in both passes, so entries kept from the
        // english pass could answer for the chinese one.
        engine::SpriteFrameCache::instance().removeSpriteFrames();
        engine::TextureCache::instance().removeAllTextures();
        engine::FileUtils::instance().setSearchPaths({"", language});
        int frames = 0;
        for (const auto& [png, plist] : sheets) {
            engine::Texture2D* texture = engine::TextureCache::instance().addImage(png);
            // A fatal check, because the plist step below needs this texture; a failure also skips
            // the remaining sheets and languages.
            ASSERT_NE(texture, nullptr) << png << " does not decode";
            const int added = engine::SpriteFrameCache::instance().addSpriteFramesWithFile(plist, texture);
            EXPECT_GT(added, 0) << plist;
            frames += added;
        }
        // 107 frames per language. Only the sum is exact; each sheet alone just has to add more
        // than none.
        EXPECT_EQ(frames, 26 + 22 + 17 + 42);
        for (const char* name : {"chord/chord_start.png", "press_effects/16.png", "star_effects/17.png",
                                 "song/item_bg_bottom.png", "counting_go.png", "guide_hold_label_2.png"}) {
            engine::SpriteFrame* frame = engine::SpriteFrameCache::instance().getSpriteFrameByName(name);
            ASSERT_NE(frame, nullptr) << name;
            EXPECT_GT(frame->getRect().size.width, 0) << name;
        }
    }
}

TEST_F(PackageLoading, ResultsParticlesFindTheirTexture) {
    engine::ParticleSystem* stars = engine::ParticleSystem::create("img/particle/stars.plist");
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(stars->getTotalParticles(), 60);
    EXPECT_EQ(stars->getDuration(), engine::ParticleSystem::kDurationInfinity);
    // Must be fatal: if both sides were null, the comparison below would pass.
    ASSERT_NE(stars->getTexture(), nullptr);
    // The texture named beside the file, not the built-in dot used when it cannot be found.
    EXPECT_EQ(stars->getTexture(),
              engine::TextureCache::instance().getTextureForKey("img/particle/star_particle.png"));
}

TEST_F(PackageLoading, StringTableOfTheFirstLanguageFolderWins) {
    std::string texts[2];
    const char* order[2][2] = {{"english", "chinese"}, {"chinese", "english"}};
    for (int i = 0; i < 2; ++i) {
        engine::FileUtils::instance().setSearchPaths({"", order[i][0], order[i][1]});
        // Drops the table from the previous pass so that the next lookup reads the new folder
        // order.
        CSingleton<CStrinCfg>::releaseInstance();
        // The std::string keeps its own copy, so the text outlives the table released in the next
        // pass.
        texts[i] = getLocalString("more_songs");
        // Getting the key itself back counts as a failed lookup.
        EXPECT_NE(texts[i], "more_songs") << order[i][0];
        EXPECT_NE(std::string(getLocalString("no_song_marked")), "no_song_marked") << order[i][0];
    }
    CSingleton<CStrinCfg>::releaseInstance();
    // If folder order had no effect, both passes would give the same text.
    EXPECT_NE(texts[0], texts[1]);
}

}  // namespace
