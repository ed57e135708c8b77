// A first-time player's way through the whole game on the built package: the splash, the tutorial, the
// first song straight after it, a miss, the results, and the home scene from the results' home tab.

#include <filesystem>
#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "app/LoadingScene.h"
#include "desktop/Autoplay.h"
#include "engine/Button.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "game/ChordLayer.h"
#include "game/ChordNode.h"
#include "game/GameOverScene.h"
#include "game/GameScene.h"
#include "game/StarsView.h"
#include "guilib/Classes/gui/puxUITableView.h"
#include "home/HomeScene.h"
#include "home/SongSelectItem.h"
#include "home/TabUiControl.h"
#include "songdata/SongRecord.h"
#include "support/game/AppFixture.h"

namespace {

class FirstLaunchJourneyTest : public AppFixture {
  protected:
    engine::Scene* running() const { return engine::Director::instance().getRunningScene(); }

    // A first launch on a copy of the package without `removed`, through the tutorial that the bot plays:
    // true once the player is on the home scene.
    bool tutorialEndsAtHomeWithout(const std::string& removed) {
        const std::filesystem::path copy = tempDir() / "package-copy";
        std::filesystem::copy(HQ_PACKAGE_DIR, copy, std::filesystem::copy_options::recursive);
        EXPECT_TRUE(std::filesystem::remove(copy / removed));
        engine::FileUtils::instance().setPackageRoot(copy.string());
        hqtest::acceptToolkit(host());
        GameApplication app;
        EXPECT_TRUE(app.applicationDidFinishLaunching());
        EXPECT_TRUE(framesUntil([&] { return dynamic_cast<GameScene*>(running()) != nullptr; }));
        auto* game = dynamic_cast<GameScene*>(running());
        if (game == nullptr || !game->getIsInGuideMode()) {
            return false;
        }
        desktop::Autoplay bot;
        const bool home = runGameUntil(
            [&] {
                bot.advance();
                return dynamic_cast<HomeScene*>(running()) != nullptr;
            },
            60.0);
        bot.release();
        return home;
    }
};

TEST_F(FirstLaunchJourneyTest, TutorialFirstSongMissResultsThenHome) {
    useBuiltPackage();
    GameApplication app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    engine::seedRandom(20261223);  // the launch seeds from the clock; the run should repeat
    ASSERT_TRUE(framesUntil([&] { return dynamic_cast<GameScene*>(running()) != nullptr; }));
    // Held here so that a run lost too early fails the test instead of leaving these dangling.
    engine::RefPtr<GameScene> game(dynamic_cast<GameScene*>(running()));
    ASSERT_TRUE(game->getIsInGuideMode());
    engine::RefPtr<ChordLayer> layer(game->getChordLayer());
    ASSERT_NE(layer.get(), nullptr);

    // The bot follows the guide through both tutorial tiles; the first song follows in the same scene.
    desktop::Autoplay bot;
    ASSERT_TRUE(runGameUntil(
        [&] {
            bot.advance();
            return !game->getIsInGuideMode();
        },
        60.0));
    EXPECT_TRUE(GameData::getInstance()->getHasGuided());
    SongRecord* first = game->getSongRecord();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, CSingleton<SongRecordManager>::getInstance()->getRecords()[0]);

    // Far enough for the first star, then the player stops: the next tile scrolls off and the run is lost.
    const int firstStar = game->getStarsInterval();
    ASSERT_GT(firstStar, 0);
    ASSERT_TRUE(runGameUntil(
        [&] {
            bot.advance();
            return layer->getCurChordPlayedIndex() >= firstStar || layer->getIsGameOver();
        },
        120.0));
    ASSERT_FALSE(layer->getIsGameOver()) << "lost at note " << layer->getCurChordPlayedIndex();
    bot.release();
    // A tile still sounding when the finger lifts may add its points until the miss.
    ASSERT_TRUE(runGameUntil([&] { return layer->getIsGameOver(); }, 30.0));
    const int score = layer->getScore();
    EXPECT_GT(score, 0);
    ASSERT_TRUE(runGameUntil([&] { return dynamic_cast<GameOverScene*>(running()) != nullptr; }, 30.0));
    auto* results = dynamic_cast<GameOverScene*>(running());
    EXPECT_EQ(results->getSongRecord(), first);
    EXPECT_EQ(results->getScore(), score);
    EXPECT_EQ(first->getBestScore(), score);  // saved by the results
    const int earned = results->getStarsCount();
    EXPECT_EQ(earned, 1);
    EXPECT_EQ(first->getBestStars(), earned);

    // Home from the results: no home scene below yet, so one replaces the results.
    step(3.0);
    engine::Button* home = results->getTabBar()->getTab(GameOverScene::kTabHome)->button;
    ASSERT_NE(home, nullptr);
    tapNode(home);
    frames(2);
    auto* homeScene = dynamic_cast<HomeScene*>(running());
    ASSERT_NE(homeScene, nullptr);
    EXPECT_TRUE(GameData::getInstance()->getIsHomeSceneLoaded());

    // The first row shows the song just played with the stars it earned.
    engine::TableViewCell* cell = homeScene->getSongList()->getTableView()->cellAtIndex(0);
    ASSERT_NE(cell, nullptr);
    auto* row = dynamic_cast<SongSelectItem*>(cell->getChildByName("song"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getRecord(), first);
    auto* stars = dynamic_cast<StarsView*>(row->getStarsHolder()->getChildren().front());
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(stars->getStarsCount(), earned);

    // Back on the home scene ends the game.
    pressKey(engine::KeyCode::Back);
    frames(1);
    EXPECT_TRUE(engine::Director::instance().hasEnded());
}

// A first-time player whose first catalogue song cannot be played, or who has no catalogue, is not sent
// back into the tutorial: it counts as seen once played, and the home scene says what is wrong.
TEST_F(FirstLaunchJourneyTest, WithoutItsFirstSongTheTutorialCountsAsSeenAndGoesHome) {
    ASSERT_TRUE(tutorialEndsAtHomeWithout("songs/01_twinkle.mid"));
    EXPECT_EQ(hqtest::alertTexts(host()), std::vector<std::string>{getLocalString("song_load_failed")});
    hqtest::reopenSettings();
    EXPECT_TRUE(engine::Settings::instance().getBool("has_guided"));
}

TEST_F(FirstLaunchJourneyTest, WithoutACatalogueTheTutorialCountsAsSeenAndGoesHome) {
    ASSERT_TRUE(tutorialEndsAtHomeWithout("data/song_list.json"));
    const std::vector<std::string> alerts = hqtest::alertTexts(host());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("data/song_list.json"), std::string::npos) << alerts[0];
    hqtest::reopenSettings();
    EXPECT_TRUE(engine::Settings::instance().getBool("has_guided"));
}

}  // namespace
