// The player's progress across a restart of the whole application: everything saved in one run is there
// in the next, read back from the settings file.

#include <gtest/gtest.h>

#include "SongdataFixture.h"
#include "app/GameApplication.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"

namespace {

using ApplicationRestartTest = SongdataFixture;

// Each run is a GameApplication in its own block, so the first one is destroyed before restart()
// is called and the second starts after it. The singletons are fetched again in the second block
// rather than carried over as pointers.
TEST_F(ApplicationRestartTest, ProgressSurvivesARestartOfTheApplication) {
    useBuiltPackage();
    int firstId = 0;
    int secondId = 0;
    {
        GameApplication app;
        ASSERT_TRUE(app.applicationDidFinishLaunching());
        step(0.5);
        SongRecordManager* records = CSingleton<SongRecordManager>::getInstance();
        ASSERT_GE(records->getRecordCount(), 2);
        // Only the ids cross the restart. The record pointers belong to the first run, so the
        // second block looks both songs up again by id.
        firstId = records->getRecords()[0]->getID();
        secondId = records->getRecords()[1]->getID();
        // The two songs get different kinds of progress, so a value stored under the wrong song
        // shows up: the first must come back with 4321 and 5 stars but no like, the second liked
        // with a best score of 0.
        records->saveBestScore(firstId, 4321);
        records->saveBestStars(firstId, 5);
        records->saveIsLiked(secondId, true);
        GameData::getInstance()->setGoldNum(50);
        GameData::getInstance()->setHasGuided(true);
        GameData::getInstance()->setIsVoiceEnable(false);
        Audio::getInstance()->setSoundCanPlay(false);
        Audio::getInstance()->setMusicCanPlay(false);
    }
    restart();
    {
        GameApplication app;
        ASSERT_TRUE(app.applicationDidFinishLaunching());
        step(0.5);
        SongRecordManager* records = CSingleton<SongRecordManager>::getInstance();
        SongRecord* first = records->getRecord(firstId);
        SongRecord* second = records->getRecord(secondId);
        // These stop the test before the lines below dereference a record that was not found.
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->getBestScore(), 4321);
        EXPECT_EQ(first->getBestStars(), 5);
        EXPECT_FALSE(first->getIsLiked());
        EXPECT_TRUE(second->getIsLiked());
        EXPECT_EQ(second->getBestScore(), 0);
        EXPECT_EQ(GameData::getInstance()->getGoldNum(), 50);
        EXPECT_TRUE(GameData::getInstance()->getHasGuided());
        EXPECT_FALSE(GameData::getInstance()->getIsVoiceEnable());
        EXPECT_FALSE(Audio::getInstance()->getSoundCanPlay());
        EXPECT_FALSE(Audio::getInstance()->getMusicCanPlay());
    }
}

}  // namespace
