/*
 * Checks how the song and level lists become records, how saved progress is joined to them, and
 * how records are saved, sorted and found. The lists are read when the manager is made, so a test
 * writes both JSON files before its first manager() call, or calls restart() to have them read
 * again. Progress lies in the settings under one key for each song id, as text with fields parted
 * by semicolons, and the tests both plant such text and inspect what the manager writes.
 */
#include <gtest/gtest.h>

#include <string>

#include "SongdataFixture.h"
#include "engine/Settings.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "songdata/LevelModel.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"

namespace {

// Builds one element of the song list. The arguments are pasted in without escaping, and grades is
// raw JSON, so a caller can choose how many grades there are. Index and id are separate, which
// lets a test put the order at odds with the identity.
std::string song(int index, int id, int level, float speed, const std::string& grades = "[100,200,300]") {
    return "{\"index\":" + std::to_string(index) + ",\"id\":" + std::to_string(id) + ",\"midi\":\"songs/s" +
           std::to_string(id) + ".mid\",\"nameEN\":\"Song " + std::to_string(id) + "\",\"nameCN\":\"歌曲" +
           std::to_string(id) + "\",\"icon\":\"icon" + std::to_string(id) +
           ".png\",\"speed\":" + std::to_string(speed) + ",\"level\":" + std::to_string(level) +
           ",\"starsGrade\":" + grades + "}";
}

class SongCatalogueTest : public SongdataFixture {
  protected:
    // Takes the elements already joined by commas and adds the enclosing array and object itself;
    // an empty string therefore gives a valid, empty list.
    void writeCatalogues(const std::string& songs, const std::string& levels) {
        writePackageFile("data/song_list.json", "{\"song_list\":[" + songs + "]}");
        writePackageFile("data/level_list.json", "{\"level_list\":[" + levels + "]}");
    }
    // Asks for the singleton at each call, so it stays usable after restart() has destroyed the
    // previous manager.
    SongRecordManager* manager() { return CSingleton<SongRecordManager>::getInstance(); }
};

TEST_F(SongCatalogueTest, ALevelOverridesTheSongsOwnSpeed) {
    // Both level entries are for level 3, song 10's level, and both are kept, but the song takes
    // the first: 6.5, not 9. Song 11 has level 4, which no entry matches, so it keeps its own 5.0
    // and has no level model.
    writeCatalogues(song(1, 10, 3, 5.0f) + "," + song(2, 11, 4, 5.0f, "[1,2,3,4,5,6,7,8]"),
                    R"({"lv":3,"speed":6.5,"grow_up":0.5},{"lv":3,"speed":9,"grow_up":1})");
    ASSERT_EQ(manager()->getRecordCount(), 2);
    ASSERT_EQ(manager()->getLevelCount(), 2);
    SongRecord* leveled = manager()->getRecord(10);
    ASSERT_NE(leveled, nullptr);
    EXPECT_FLOAT_EQ(leveled->getInitSpeed(), 6.5f);  // the first matching level
    ASSERT_NE(leveled->getLevelModel(), nullptr);
    EXPECT_FLOAT_EQ(leveled->getLevelModel()->getmGrowUpSpeed(), 0.5f);
    EXPECT_EQ(leveled->getStarsGradeCount(), 3);
    EXPECT_EQ(leveled->getStarsGrade(2), 300);
    // An index past the last grade gives 0 instead of failing.
    EXPECT_EQ(leveled->getStarsGrade(3), 0);

    SongRecord* own = manager()->getRecord(11);
    ASSERT_NE(own, nullptr);
    EXPECT_FLOAT_EQ(own->getInitSpeed(), 5.0f);
    EXPECT_EQ(own->getLevelModel(), nullptr);
    // Of the eight grades given only the first six are kept: index 5 holds the 6, and index 6 is
    // already out of range.
    EXPECT_EQ(own->getStarsGradeCount(), 6);
    EXPECT_EQ(own->getStarsGrade(5), 6);
    EXPECT_EQ(own->getStarsGrade(6), 0);
    EXPECT_EQ(own->getMIDIFilePath(), "songs/s11.mid");
    EXPECT_EQ(own->getIcon(), "icon11.png");
    // Reading the catalogue does not load any MIDI file; the song and its note count are filled in
    // by loadSongMIDI().
    EXPECT_EQ(own->getMIDISong(), nullptr);
    EXPECT_EQ(own->getNotesCount(), 0);
    EXPECT_FALSE(own->getIsListening());
}

TEST_F(SongCatalogueTest, DisplayNamesFollowTheDeviceLanguage) {
    writeCatalogues(song(1, 10, 1, 5.0f), "");
    EXPECT_EQ(manager()->getRecord(10)->getDisplayName(), "Song 10");
    // The list does hold a nameEN, yet this getter stays empty; the name to show comes from
    // getDisplayName().
    EXPECT_EQ(manager()->getRecord(10)->getNameEN(), "");
    setLanguage("zh", "CN");
    // The name was chosen under the old language, so the record has to be made again to change it.
    restart();
    EXPECT_EQ(manager()->getRecord(10)->getDisplayName(), "歌曲10");
}

TEST_F(SongCatalogueTest, SavedRecordsAreReadFieldByField) {
    struct Case {
        const char* saved;
        int score;
        int stars;
        bool liked;
        bool played;
    };
    // The order is score, stars, liked, played. Missing or empty fields read as 0 or false, an
    // unreadable one becomes 0 without upsetting those after it, and a fifth is ignored. A score
    // too large for an int is held at 2147483647.
    const Case cases[] = {
        {"1200;2;1;0", 1200, 2, true, false},
        {"1200", 1200, 0, false, false},
        {"1200;2;1;1;77", 1200, 2, true, true},
        {"x;3;2;1", 0, 3, false, true},
        {";;;", 0, 0, false, false},
        {"99999999999999;1", 2147483647, 1, false, false},
    };
    for (const Case& c : cases) {
        engine::Settings::instance().setString("song_record_10", c.saved);
        writeCatalogues(song(1, 10, 1, 5.0f), "");
        restart();
        SongRecord* record = manager()->getRecord(10);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->getBestScore(), c.score) << c.saved;
        EXPECT_EQ(record->getBestStars(), c.stars) << c.saved;
        EXPECT_EQ(record->getIsLiked(), c.liked) << c.saved;
        EXPECT_EQ(record->getIsPlayed(), c.played) << c.saved;
    }
}

TEST_F(SongCatalogueTest, SavesOnlyRaiseTheBestResult) {
    // The extra field shows whether the record was rewritten.
    engine::Settings::instance().setString("song_record_10", "1200;2;0;1;extra");
    writeCatalogues(song(1, 10, 1, 5.0f), "");
    SongRecordManager* records = manager();
    // An equal result is no improvement: 1200 against 1200 and 2 against 2 leave the saved text
    // alone, just as the lower 900 and 1 do.
    records->saveBestScore(10, 1200);
    records->saveBestScore(10, 900);
    records->saveBestStars(10, 2);
    records->saveBestStars(10, 1);
    EXPECT_EQ(engine::Settings::instance().getString("song_record_10"), "1200;2;0;1;extra");

    records->saveBestScore(10, 1500);
    // A rewrite puts out all four fields and drops the extra one. Only the score changed; the
    // stars, the like and the played mark are carried over from what was read.
    EXPECT_EQ(engine::Settings::instance().getString("song_record_10"), "1500;2;0;1");
    records->saveBestStars(10, 3);
    EXPECT_EQ(engine::Settings::instance().getString("song_record_10"), "1500;3;0;1");
    records->saveIsLiked(10, true);
    EXPECT_EQ(engine::Settings::instance().getString("song_record_10"), "1500;3;1;1");

    // An id that is not in the catalogue and a null record are ignored, and no key is made for
    // them.
    records->saveBestScore(99, 5000);
    records->saveIsLiked(99, true);
    records->saveRecord(nullptr);
    EXPECT_FALSE(engine::Settings::instance().has("song_record_99"));
}

TEST_F(SongCatalogueTest, ProgressSurvivesARestart) {
    writeCatalogues(song(1, 10, 1, 5.0f) + "," + song(2, 12, 1, 5.0f), R"({"lv":1,"speed":4,"grow_up":1})");
    manager()->saveBestScore(12, 3400);
    manager()->saveBestStars(12, 5);
    manager()->saveIsLiked(10, true);
    restart();
    EXPECT_EQ(manager()->getRecord(12)->getBestScore(), 3400);
    EXPECT_EQ(manager()->getRecord(12)->getBestStars(), 5);
    // The two songs were given different kinds of progress, so these checks show that neither save
    // reached the other's record.
    EXPECT_FALSE(manager()->getRecord(12)->getIsLiked());
    EXPECT_TRUE(manager()->getRecord(10)->getIsLiked());
    EXPECT_EQ(manager()->getRecord(10)->getBestScore(), 0);
}

TEST_F(SongCatalogueTest, SortsByIndexAndFindsTheCurrentRecord) {
    // Written in the order 3, 1, 2, so the loop below can pass only if the sort really moved the
    // records.
    writeCatalogues(song(3, 30, 1, 5.0f) + "," + song(1, 10, 1, 5.0f) + "," + song(2, 20, 1, 5.0f), "");
    SongRecordManager* records = manager();
    records->sortByIndex();
    ASSERT_EQ(records->getRecordCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records->getRecords()[i]->getIndex(), i + 1);
    }
    EXPECT_EQ(records->getCurRecord(), nullptr);
    records->setCurSongID(20);
    ASSERT_NE(records->getCurRecord(), nullptr);
    EXPECT_EQ(records->getCurRecord()->getID(), 20);
}

TEST_F(SongCatalogueTest, BadCataloguesKeepEveryGoodEntryUpToTheCapacities) {
    // The bare number and the object with nothing but an id are both unusable and come first,
    // ahead of 310 good songs with ids from 1000 up.
    std::string songs = "7,{\"id\":1}";
    for (int i = 0; i < 310; ++i) {
        songs += "," + song(i, 1000 + i, 1, 5.0f);
    }
    // This level has its lv as a string and is dropped, although the other fields are good. Twelve
    // good ones, 0 to 11, follow.
    std::string levels = R"({"lv":"1","speed":4,"grow_up":1})";
    for (int i = 0; i < 12; ++i) {
        levels += ",{\"lv\":" + std::to_string(i) + ",\"speed\":4,\"grow_up\":1}";
    }
    writeCatalogues(songs, levels);
    EXPECT_EQ(manager()->getRecordCount(), SongRecordManager::kMaxRecords);
    EXPECT_EQ(manager()->getLevelCount(), SongRecordManager::kMaxLevels);
    EXPECT_EQ(manager()->getRecords()[0]->getID(), 1000);
    // Position 299 holds id 1299, so the two bad elements took no places, and the songs beyond the
    // capacity were cut from the end.
    EXPECT_EQ(manager()->getRecords()[299]->getID(), 1299);
    EXPECT_EQ(manager()->getLevels()[9]->getLevel(), 9);

    // A count set from outside is held to the capacity too.
    manager()->setRecordCount(1000);
    EXPECT_EQ(manager()->getRecordCount(), SongRecordManager::kMaxRecords);
}

TEST_F(SongCatalogueTest, ASongWhoseIdIsTakenIsSkipped) {
    // The second song repeats id 10, so the first one stays and song 11 moves up to position 1.
    writeCatalogues(song(1, 10, 1, 5.0f) + "," + song(2, 10, 1, 7.0f) + "," + song(3, 11, 1, 5.0f), "");
    ASSERT_EQ(manager()->getRecordCount(), 2);
    EXPECT_EQ(manager()->getRecords()[0]->getIndex(), 1);
    EXPECT_EQ(manager()->getRecords()[1]->getID(), 11);
    EXPECT_TRUE(logContains("its id is taken"));
}

TEST_F(SongCatalogueTest, MissingOrBrokenFilesGiveAnEmptyCatalogue) {
    EXPECT_EQ(manager()->getRecordCount(), 0);
    EXPECT_EQ(manager()->getLevelCount(), 0);
    EXPECT_EQ(manager()->loadSongMIDI(10), 0);
    // The manager made above has already settled on empty lists; a new one is needed to read the
    // files written next.
    restart();
    // The song itself is complete, but the closing brackets are missing, and then nothing of the
    // list is used. The level file is valid JSON, but an array where an object is expected.
    writePackageFile("data/song_list.json", "{\"song_list\":[" + song(1, 10, 1, 5.0f));
    writePackageFile("data/level_list.json", "[]");
    EXPECT_EQ(manager()->getRecordCount(), 0);
    EXPECT_EQ(manager()->getLevelCount(), 0);
}

}  // namespace
