/*
 * Checks the player's saved counters and switches, the click tune, the music switch, the delayed
 * resume and the advert request. The tests set values through the setters or straight in the
 * settings, call restart() so that GameData and Audio are made anew from what was saved, and then
 * read the getters. A pointer taken before a restart must be fetched again after it. What was
 * played is compared as lines of text in sounds_, in the order of the calls; posted notifications
 * and host calls are read back from the test host.
 */
#include <gtest/gtest.h>

#include "SongdataFixture.h"
#include "engine/Settings.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"

namespace {

using PlayerDataTest = SongdataFixture;

TEST_F(PlayerDataTest, AFreshInstallationHasTheDefaults) {
    GameData* data = GameData::getInstance();
    EXPECT_TRUE(data->getIsVoiceEnable());
    EXPECT_FALSE(data->getHasGuided());
    EXPECT_EQ(data->getGameFailTimes(), 0);
    EXPECT_EQ(data->getGoldNum(), 0);
    EXPECT_EQ(data->getDiamondNum(), 0);
    EXPECT_FALSE(data->getIsHomeSceneLoaded());
    EXPECT_EQ(data->getBlockMoveSpeed(), 0.0f);
    EXPECT_EQ(data->getBlockMoveSpeedInit(), 0.0f);
    EXPECT_EQ(data->getBlockMoveSpeedScaled(), 1.0f);
    EXPECT_EQ(data->getBannerHeight(), 0.0f);
    EXPECT_EQ(data->getBlockUnitWidth(), 0.0f);
    EXPECT_EQ(data->getBlockUnitHeight(), 0.0f);
    EXPECT_EQ(data->getLatestRelive().year, 0);
    EXPECT_EQ(data->getLanguageFont(), "fonts/arial.ttf");
    EXPECT_TRUE(Audio::getInstance()->getMusicCanPlay());
    EXPECT_TRUE(Audio::getInstance()->getSoundCanPlay());
    // Reading the defaults writes nothing.
    EXPECT_FALSE(engine::Settings::instance().has("has_guided"));
}

TEST_F(PlayerDataTest, TheFontFollowsTheDeviceLanguage) {
    struct Case {
        const char* language;
        const char* country;
        const char* font;
    };
    // The country counts as well as the language: zh with CN or TW gets the Chinese font, while zh
    // with US falls back to Arial like any language without a font of its own here.
    const Case cases[] = {
        {"zh", "CN", "fonts/cn_classic_round.ttf"},
        {"zh", "TW", "fonts/cn_classic_round.ttf"},
        {"zh", "US", "fonts/arial.ttf"},
        {"fr", "FR", "fonts/arial.ttf"},
    };
    for (const Case& c : cases) {
        setLanguage(c.language, c.country);
        // The old GameData has to go, so that the one made by the next getInstance() picks its
        // font under the new codes.
        restart();
        EXPECT_EQ(GameData::getInstance()->getLanguageFont(), c.font) << c.language << "-" << c.country;
    }
}

TEST_F(PlayerDataTest, APlayerWhoFailedOrRelivedHasSeenTheTutorial) {
    struct Case {
        int failTimes;
        const char* relive;
        bool guided;
    };
    // Either sign is enough: a failure count above zero or a relive date that is not empty. A
    // count of -1 is no failure, so the last case stays unguided.
    const Case cases[] = {{1, "", true}, {0, "2026,12,23,356", true}, {0, "", false}, {-1, "", false}};
    for (const Case& c : cases) {
        // The first case leaves has_guided saved as true. Without the removal that saved value
        // could answer for the later cases, instead of the two keys under test.
        engine::Settings::instance().remove("has_guided");
        engine::Settings::instance().setInt("fail_times", c.failTimes);
        engine::Settings::instance().setString("latest_relive", c.relive);
        restart();
        EXPECT_EQ(GameData::getInstance()->getHasGuided(), c.guided) << c.failTimes << " " << c.relive;
        // The deduced answer is saved as well: with false as the fallback, a true can only come
        // from a stored key.
        EXPECT_EQ(engine::Settings::instance().getBool("has_guided", false), c.guided);
    }
}

TEST_F(PlayerDataTest, TheReliveDateIsReadFieldByField) {
    struct Case {
        const char* saved;
        GameData::ReliveDate date;
    };
    // Fields are split at commas and read by position. Missing ones are 0, as day and yearDay are
    // for "2026,5". In "x,3,,7,99" the unreadable year and the empty day become 0 without moving
    // the 7 from its fourth place, and the fifth field is ignored.
    const Case cases[] = {
        {"2026,12,23,356", {2026, 12, 23, 356}},
        {"2026,5", {2026, 5, 0, 0}},
        {"x,3,,7,99", {0, 3, 0, 7}},
    };
    for (const Case& c : cases) {
        engine::Settings::instance().setString("latest_relive", c.saved);
        restart();
        const GameData::ReliveDate& date = GameData::getInstance()->getLatestRelive();
        EXPECT_EQ(date.year, c.date.year) << c.saved;
        EXPECT_EQ(date.month, c.date.month) << c.saved;
        EXPECT_EQ(date.day, c.date.day) << c.saved;
        EXPECT_EQ(date.yearDay, c.date.yearDay) << c.saved;
    }
}

TEST_F(PlayerDataTest, CountersAndSwitchesAreSavedAndNegativeCountsStoredAsZero) {
    GameData* data = GameData::getInstance();
    data->setGoldNum(-3);
    data->setDiamondNum(-1);
    EXPECT_EQ(data->getGoldNum(), 0);
    // The fallback of 99 tells a stored 0 from a key that was never written.
    EXPECT_EQ(engine::Settings::instance().getInt("golds", 99), 0);
    EXPECT_EQ(engine::Settings::instance().getInt("diamonds", 99), 0);

    data->setGoldNum(120);
    data->setDiamondNum(7);
    data->setGameFailTimes(2);
    data->setIsVoiceEnable(false);
    Audio::getInstance()->setMusicCanPlay(false);
    Audio::getInstance()->setSoundCanPlay(false);
    restart();

    // restart() destroyed the object that data pointed to.
    data = GameData::getInstance();
    EXPECT_EQ(data->getGoldNum(), 120);
    EXPECT_EQ(data->getDiamondNum(), 7);
    EXPECT_EQ(data->getGameFailTimes(), 2);
    EXPECT_FALSE(data->getIsVoiceEnable());
    EXPECT_TRUE(data->getHasGuided());  // failed before
    EXPECT_FALSE(Audio::getInstance()->getMusicCanPlay());
    EXPECT_FALSE(Audio::getInstance()->getSoundCanPlay());
}

TEST_F(PlayerDataTest, ElevenClicksPlayTheTuneAndTheTwelfthStartsAgain) {
    // The tune has eleven notes, so twelve clicks are needed to see it wrap: the last e2 in the
    // table is the first note again.
    for (int i = 0; i < 12; ++i) {
        Audio::getInstance()->playClickEffect();
    }
    const char* tune[] = {"e2", "e2", "g2", "a2", "c3", "c3", "a2", "g2", "g2", "a2", "g2", "e2"};
    // The loop below runs over sounds_ and indexes tune with the same number, so one sound too
    // many would read past the table if the sizes were not checked first.
    ASSERT_EQ(sounds_.size(), std::size(tune));
    for (size_t i = 0; i < sounds_.size(); ++i) {
        EXPECT_EQ(sounds_[i], std::string("effect music/") + tune[i] + ".mp3 pitch=1 pan=0 gain=4") << i;
    }
}

TEST_F(PlayerDataTest, TheVoiceSwitchNotTheSoundSwitchGovernsTheClick) {
    Audio* audio = Audio::getInstance();
    // With sound off and voice on, the click is heard and the ordinary effect is not, so two calls
    // leave a single entry.
    audio->setSoundCanPlay(false);
    audio->playClickEffect();
    audio->playEffect("music/error_piano.mp3");
    ASSERT_EQ(sounds_.size(), 1u);
    EXPECT_EQ(sounds_[0], "effect music/e2.mp3 pitch=1 pan=0 gain=4");

    audio->setSoundCanPlay(true);
    GameData::getInstance()->setIsVoiceEnable(false);
    audio->playClickEffect();
    // A click silenced by the voice switch does not move the tune on: the count stays at 1. The
    // first two notes are both e2, so this count is what shows it, not the sound played next.
    EXPECT_EQ(audio->getClickCount(), 1);
    audio->playEffect("music/error_piano.mp3");
    ASSERT_EQ(sounds_.size(), 2u);
    EXPECT_EQ(sounds_[1], "effect music/error_piano.mp3 pitch=1 pan=0 gain=1");

    GameData::getInstance()->setIsVoiceEnable(true);
    audio->playClickEffect();
    EXPECT_EQ(sounds_.back(), "effect music/e2.mp3 pitch=1 pan=0 gain=4");  // the second note of the tune
}

TEST_F(PlayerDataTest, TheMusicSwitchPausesAndResumesOnlyStartedMusic) {
    Audio* audio = Audio::getInstance();
    audio->setMusicCanPlay(true);  // never started: only marks it started
    EXPECT_TRUE(sounds_.empty());
    EXPECT_TRUE(audio->getMusicStarted());

    Audio::releaseInstance();
    audio = Audio::getInstance();
    audio->playMusic("music/home.mp3", true);
    audio->setMusicCanPlay(false);
    audio->playMusic("music/over.mp3", false);  // switched off: nothing
    audio->resumeBackgroundMusic();             // switched off: nothing
    audio->pauseBackgroundMusic();              // always
    audio->setMusicCanPlay(true);
    audio->resumeBackgroundMusic();
    // The first pause and the first resume come from the switch itself, the second of each from
    // the direct calls. The two calls made while the switch was off leave no entry, so over.mp3
    // does not appear.
    const std::vector<std::string> expected = {
        "stop", "music music/home.mp3 loop=1", "pause", "pause", "resume", "resume"};
    EXPECT_EQ(sounds_, expected);
    EXPECT_TRUE(engine::Settings::instance().getBool("music", false));
}

}  // namespace

namespace {

using PlayerDataEventsTest = SongdataFixture;

TEST_F(PlayerDataEventsTest, ResumeIsPostedOneSecondLaterAndOnce) {
    GameData::getInstance()->delayResumeGame();
    step(0.95);
    EXPECT_TRUE(notificationNames().empty());
    // The second call starts the second afresh instead of adding another post. After the next step
    // 1.9 s have passed since the first call but only 0.95 s since this one, so nothing is posted
    // yet; 0.1 s more brings it to 1.05 s and one "resume".
    GameData::getInstance()->delayResumeGame();  // back again within the second
    step(0.95);
    EXPECT_TRUE(notificationNames().empty());
    step(0.1);
    EXPECT_EQ(notificationNames(), (std::vector<std::string>{"resume"}));
    step(2.0);
    EXPECT_EQ(notificationNames().size(), 1u);
}

TEST_F(PlayerDataEventsTest, AFullScreenAdvertIsRequestedAfterExactlyTwoFailures) {
    host().acceptClass("cn/brimvale/toolkit/FunctionLibrary");
    GameData* data = GameData::getInstance();
    for (int failures : {0, 1, 2, 3}) {
        data->setGameFailTimes(failures);
        // Cleared after the setter and before the request, so that only calls made by this round's
        // request are counted.
        host().clear();
        data->requestInterstitialAd();
        EXPECT_EQ(host().callsTo("doRequestFullAd").size(), failures == 2 ? 1u : 0u) << failures;
    }
}

}  // namespace
