// Where the loading scene sends the player once the sheets are in: the tutorial on a first launch, the
// home scene afterwards or when the tutorial song is missing.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "app/LoadingScene.h"
#include "engine/Settings.h"
#include "game/ChordLayer.h"
#include "game/GameScene.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "home/HomeScene.h"
#include "midi/MIDISong.h"
#include "midi/MidiSongsManager.h"
#include "songdata/GameData.h"
#include "support/game/AppFixture.h"

namespace {

namespace fs = std::filesystem;

class LoadingSceneStartTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        useBuiltPackage();
    }
    // Launches the application and runs frames until the loading scene has moved the player on.
    engine::Scene* launch(GameApplication& app) {
        engine::Director& director = engine::Director::instance();
        engine::RefPtr<engine::Scene> before(director.getRunningScene());
        EXPECT_TRUE(app.applicationDidFinishLaunching());
        EXPECT_TRUE(framesUntil([&] {
            engine::Scene* running = director.getRunningScene();
            return running != nullptr && running != before.get() &&
                   dynamic_cast<LoadingScene*>(running) == nullptr;
        }));
        frames(1);
        return director.getRunningScene();
    }
    // The application ends; its singletons and the settings in memory go, the file stays.
    void restart() {
        engine::Director::instance().popToRootScene();
        frames(1);
        hqtest::endGame();
        hqtest::reopenSettings();
    }
};

TEST_F(LoadingSceneStartTest, FirstLaunchPlaysTheTutorialAndLaterLaunchesGoHome) {
    {
        GameApplication app;
        auto* game = dynamic_cast<GameScene*>(launch(app));
        ASSERT_NE(game, nullptr);
        EXPECT_TRUE(game->getIsInGuideMode());
        EXPECT_EQ(game->getSongRecord(), nullptr);
        // The tutorial tiles move at once: no countdown.
        ASSERT_NE(game->getChordLayer(), nullptr);
        EXPECT_TRUE(game->getChordLayer()->getIsStarted());
        EXPECT_TRUE(game->getChordLayer()->getIsInGuideMode());
        // Pushed over the splash, which keeps the tutorial song current.
        EXPECT_EQ(engine::Director::instance().getSceneCount(), 2u);
        MIDISong* tutorial = CSingleton<MidiSongsManager>::getInstance()->getCurrentSong();
        ASSERT_NE(tutorial, nullptr);
        EXPECT_TRUE(tutorial->isValid());
        EXPECT_FALSE(logContains("not part of this build"));

        GameData::getInstance()->setHasGuided(true);  // the tutorial ends
        restart();
    }
    GameApplication app;
    EXPECT_NE(dynamic_cast<HomeScene*>(launch(app)), nullptr);
    EXPECT_EQ(engine::Director::instance().getSceneCount(), 1u);
}

TEST_F(LoadingSceneStartTest, WithoutTheTutorialSongTheFirstLaunchGoesHomeAndOffersItNextTime) {
    // A copy of the package that lacks the tutorial.
    const fs::path copy = tempDir() / "package";
    fs::copy(HQ_PACKAGE_DIR, copy, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(copy / "songs" / "tutorial.mid"));
    engine::FileUtils::instance().setPackageRoot(copy.string());
    {
        GameApplication app;
        EXPECT_NE(dynamic_cast<HomeScene*>(launch(app)), nullptr);
        EXPECT_EQ(engine::Director::instance().getSceneCount(), 1u);
        EXPECT_FALSE(GameData::getInstance()->getHasGuided());
        restart();
    }
    useBuiltPackage();
    GameApplication app;
    auto* game = dynamic_cast<GameScene*>(launch(app));
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(game->getIsInGuideMode());
}

TEST_F(LoadingSceneStartTest, TutorialThatDoesNotParseGoesHome) {
    const fs::path copy = tempDir() / "package";
    fs::copy(HQ_PACKAGE_DIR, copy, fs::copy_options::recursive);
    {
        std::ofstream broken(copy / "songs" / "tutorial.mid", std::ios::binary | std::ios::trunc);
        broken << "MThd not a song";
    }
    engine::FileUtils::instance().setPackageRoot(copy.string());
    GameApplication app;
    EXPECT_NE(dynamic_cast<HomeScene*>(launch(app)), nullptr);
    EXPECT_EQ(CSingleton<MidiSongsManager>::getInstance()->getCurrentSong(), nullptr);
}

// A settings file that cannot be used is named to the player at start, in a toast, and the game goes on.
TEST_F(LoadingSceneStartTest, ProgressThatCannotBeLoadedIsToldAtStart) {
    hqtest::acceptToolkit(host());
    const fs::path file = engine::Settings::instance().filePath();
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string expected;  // a part of the toast
    };
    const std::vector<Case> cases = {
        {"damaged", [&] { std::ofstream(file, std::ios::binary) << "<settings"; }, ".corrupt-"},
        {"unreadable", [&] { fs::create_directory(file); }, "directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().clear();
        c.spoil();
        hqtest::reopenSettings();
        GameApplication app;
        EXPECT_NE(launch(app), nullptr);
        const std::vector<std::string> alerts = hqtest::alertTexts(host());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find(c.expected), std::string::npos) << alerts[0];
        restart();
    }
    fs::remove(file);
}

// The tutorial is not played with pictures missing (tiles that cannot be seen cannot be played, and its
// back key does nothing): the player goes home, told why, and is offered it again once the files are whole.
TEST_F(LoadingSceneStartTest, WithADamagedSheetAFirstLaunchGoesHome) {
    hqtest::acceptToolkit(host());
    const fs::path copy = tempDir() / "package";
    fs::copy(HQ_PACKAGE_DIR, copy, fs::copy_options::recursive);
    std::ofstream(copy / "img" / "game.png", std::ios::binary | std::ios::trunc) << "not a picture";
    engine::FileUtils::instance().setPackageRoot(copy.string());
    GameApplication app;
    EXPECT_NE(dynamic_cast<HomeScene*>(launch(app)), nullptr);
    EXPECT_FALSE(GameData::getInstance()->getHasGuided());
    EXPECT_EQ(hqtest::alertTexts(host()).size(), 1u);
}

}  // namespace
