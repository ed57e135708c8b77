// The autoplay bot and the --song start on the real game: the application launched on the built package,
// the catalogue song pushed once the sheets are in, and the bot playing it without a miss.

#include <chrono>
#include <optional>
#include <thread>
#include "engine/Random.h"
#include "game/ChordLine.h"

#include "app/GameApplication.h"
#include "desktop/Autoplay.h"
#include "desktop/CommandLine.h"
#include "desktop/LaneKeys.h"
#include "desktop/PlayField.h"
#include "desktop/SongStarter.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "game/ChordLayer.h"
#include "game/ChordNode.h"
#include "game/GameScene.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "midi/MIDIDriver.h"
#include "midi/MidiSongsManager.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"
#include "support/TestHost.h"
#include "support/game/GameTestSupport.h"

namespace {

class AutoplayTest : public hqtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        host().acceptClass(MIDIDriver::kClassPath);
        host().acceptClass("cn/brimvale/toolkit/FunctionLibrary");
        useBuiltPackage();
    }
    /// Frames (letting the texture loader work) with the starter and the bot, until `done` or `limit` frames.
    template <typename Done>
    bool play(desktop::SongStarter& starter, desktop::Autoplay* bot, Done done, int limit) {
        for (int i = 0; i < limit; ++i) {
            starter.advance();
            if (bot) {
                bot->advance();
            }
            if (done()) {
                return true;
            }
            frames(1);
            if (!starter.started() && !starter.failed()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return false;
    }
};

TEST_F(AutoplayTest, OptionsParse) {
    desktop::CommandLine cl;
    ASSERT_TRUE(cl.parse({"--song", "3", "--autoplay"})) << cl.error();
    EXPECT_EQ(cl.song, 3);
    EXPECT_TRUE(cl.autoplay);
    desktop::CommandLine bad;
    EXPECT_FALSE(bad.parse({"--song", "first"}));
    EXPECT_NE(bad.error().find("first"), std::string::npos);
    EXPECT_FALSE(bad.parse({"--autoplay=yes"}));
    EXPECT_NE(desktop::CommandLine::usage("hq").find("--autoplay"), std::string::npos);
}

TEST_F(AutoplayTest, TheBotPlaysACatalogueSongStartedAfterLoadingWithoutAMiss) {
    GameApplication app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    engine::seedRandom(3);  // a field with a port tile among the first notes
    desktop::SongStarter starter(1);
    desktop::Autoplay bot;
    ChordLayer* layer = nullptr;
    ASSERT_TRUE(play(
        starter, &bot,
        [&] {
            auto* game = dynamic_cast<GameScene*>(engine::Director::instance().getRunningScene());
            return game && !game->getIsInGuideMode() &&
                   (layer = desktop::playfield::findChordLayer()) != nullptr;
        },
        20000));
    EXPECT_TRUE(starter.started());
    auto* scene = dynamic_cast<GameScene*>(engine::Director::instance().getRunningScene());
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->getSongRecord(), nullptr);
    EXPECT_EQ(scene->getSongRecord()->getID(), 1);
    EXPECT_EQ(engine::Director::instance().getSceneCount(),
              2u);  // in place of the tutorial, over the loading

    ASSERT_TRUE(play(
        starter, &bot, [&] { return layer->getCurChordPlayedIndex() >= 60 || layer->getIsGameOver(); },
        60 * 120));
    EXPECT_FALSE(layer->getIsGameOver()) << layer->getCurChordPlayedIndex();
    EXPECT_EQ(bot.stats().misses, 0u);
    EXPECT_GT(bot.stats().slides, 0u);
    EXPECT_GE(bot.stats().taps + bot.stats().holds + bot.stats().slides, 61u);
    EXPECT_EQ(bot.stats().score, layer->getScore());
    EXPECT_GT(scene->getStars(), 0);

    // Without the bot the next tile scrolls out: the run is lost and counted once.
    ASSERT_TRUE(play(
        starter, nullptr, [&] { return layer->getIsGameOver(); }, 60 * 20));
    bot.advance();
    bot.advance();
    EXPECT_EQ(bot.stats().misses, 1u);
}

TEST_F(AutoplayTest, AnUnknownSongIsReportedAndNothingIsPushed) {
    GameApplication app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    desktop::SongStarter starter(999);
    ASSERT_TRUE(play(
        starter, nullptr, [&] { return starter.failed(); }, 20000));
    frames(2);
    // A new player is left with the tutorial the loading scene started.
    auto* game = dynamic_cast<GameScene*>(engine::Director::instance().getRunningScene());
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(game->getIsInGuideMode());
    EXPECT_FALSE(starter.started());
}

}  // namespace

namespace {

class LaneKeysTest : public AutoplayTest {
  protected:
    ChordLayer* start(int id, desktop::Autoplay* bot) {
        starter_.emplace(id);
        ChordLayer* layer = nullptr;
        const bool on = play(
            *starter_, bot,
            [&] {
                auto* game = dynamic_cast<GameScene*>(engine::Director::instance().getRunningScene());
                return game && !game->getIsInGuideMode() &&
                       (layer = desktop::playfield::findChordLayer()) != nullptr;
            },
            20000);
        return on ? layer : nullptr;
    }
    /// Frames until the field scrolls (the start countdown is over).
    void untilStarted(ChordLayer* layer) {
        for (int i = 0; i < 60 * 10 && !layer->getIsStarted(); ++i) {
            frames(1);
        }
    }
    std::optional<desktop::SongStarter> starter_;
};

TEST_F(LaneKeysTest, TheBotPlaysAWholeCatalogueSongThroughTheLaneKeys) {
    GameApplication app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    engine::seedRandom(3);  // a field with a port tile among the first notes
    desktop::LaneKeys keys;
    desktop::Autoplay bot(&keys);
    ChordLayer* layer = start(1, &bot);
    ASSERT_NE(layer, nullptr);
    auto* scene = dynamic_cast<GameScene*>(engine::Director::instance().getRunningScene());
    const int notes = scene->getSongRecord()->getNotesCount();
    ASSERT_GT(notes, 0);
    // To the end of the song and into its second pass.
    ASSERT_TRUE(play(
        *starter_, &bot,
        [&] {
            keys.advance();
            return layer->getCurSongPlayedTimes() >= 1 || layer->getIsGameOver();
        },
        60 * 300));
    EXPECT_FALSE(layer->getIsGameOver()) << layer->getCurChordPlayedIndex();
    EXPECT_GE(layer->getCurChordPlayedIndex(), notes - 1);
    EXPECT_EQ(bot.stats().misses, 0u);
    EXPECT_GT(bot.stats().holds, 0u);
    EXPECT_GT(bot.stats().slides, 0u);
    EXPECT_EQ(bot.stats().score, layer->getScore());
}

TEST_F(LaneKeysTest, OnlyTheKeyOfTheNextTilesLaneTouchesItAndReleasingLiftsTheFinger) {
    GameApplication app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    engine::seedRandom(5);
    desktop::LaneKeys keys;
    ChordLayer* layer = start(2, nullptr);
    ASSERT_NE(layer, nullptr);
    untilStarted(layer);
    ASSERT_TRUE(layer->getIsStarted());
    ChordNode* next = desktop::playfield::nextChord(layer);
    ASSERT_NE(next, nullptr);
    const int lane = next->getColIndex();

    // Every other lane's key is a touch on empty space.
    for (int other = 0; other < desktop::LaneKeys::kLanes; ++other) {
        if (other == lane) {
            continue;
        }
        keys.press(other);
        EXPECT_FALSE(keys.holdsFinger(other));
        keys.release(other);
    }
    EXPECT_FALSE(next->getIsPlayStarted());
    EXPECT_EQ(engine::Director::instance().getEventDispatcher().getActiveTouchCount(), 0u);

    keys.press(lane);
    keys.press(lane);  // a second press of a held key is nothing new
    EXPECT_TRUE(next->getIsPlayStarted());
    EXPECT_EQ(layer->getCurChordPlayedIndex(), next->getChordIndex());
    EXPECT_TRUE(keys.holdsFinger(lane));
    keys.release(lane);
    EXPECT_FALSE(keys.holdsFinger(lane));
    EXPECT_EQ(engine::Director::instance().getEventDispatcher().getActiveTouchCount(), 0u);
    EXPECT_FALSE(next->isHeld() && next->getIsLongTile());
}

}  // namespace
