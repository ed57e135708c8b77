// The built package's catalogue as the song catalogue reads it: every song on a level, every MIDI file
// loading with the pair count the pipeline recorded, and every song starting at its natural tempo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "SongdataFixture.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "songdata/LevelModel.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"

namespace {

// Reads the first two columns of each row, file name and pair count, split at white space, and
// ignores the rest. Lines starting with # and lines without a number in second place are left out.
// If the file cannot be opened the map is empty.
std::map<std::string, int> pairManifest() {
    std::map<std::string, int> out;
    std::ifstream in(std::filesystem::path(HQ_SOURCE_DIR) / "tools/songs/manifest.tsv");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string file;
        int pairs = 0;
        if (line[0] != '#' && fields >> file >> pairs)
            out[file] = pairs;
    }
    return out;
}

class PackagedCatalogue : public SongdataFixture {
  protected:
    void SetUp() override {
        SongdataFixture::SetUp();
        // The package is chosen before a test first asks for the catalogue.
        useBuiltPackage();
    }
};

TEST_F(PackagedCatalogue, EverySongLoadsOnItsLevelAtItsNaturalTempo) {
    SongRecordManager* catalogue = CSingleton<SongRecordManager>::getInstance();
    ASSERT_GE(catalogue->getRecordCount(), 24);
    ASSERT_GE(catalogue->getLevelCount(), 4);
    const auto pairs = pairManifest();
    catalogue->sortByIndex();
    for (int i = 0; i < catalogue->getRecordCount(); ++i) {
        SongRecord* record = catalogue->getRecords()[i];
        SCOPED_TRACE(record->getMIDIFilePath());
        // Holds only after sorting, and requires the indices to run from 1 without gaps or
        // repeats: of 24 songs the last must have index 24.
        EXPECT_EQ(record->getIndex(), i + 1);
        ASSERT_NE(record->getLevelModel(), nullptr) << "no level " << record->getLevel();
        EXPECT_FLOAT_EQ(record->getInitSpeed(), record->getLevelModel()->getInitSpeed());
        // Loading comes before the note count and default speed are read, and a failure ends the
        // test there.
        ASSERT_EQ(catalogue->loadSongMIDI(record->getID()), 1);
        // at() throws for a song that has no row in the manifest, so a forgotten entry fails the
        // test instead of counting as 0.
        EXPECT_EQ(record->getNotesCount(), pairs.at(record->getMIDIFilePath()));
        // The accompaniment plays at InitSpeed / DefaultSpeed: 1, its written tempo, when a run starts.
        EXPECT_NEAR(record->getInitSpeed() / record->getDefaultSpeed(), 1.0, 0.01);
        EXPECT_GT(record->getStarsGradeCount(), 0);
    }
}

TEST_F(PackagedCatalogue, NamesFollowTheLanguage) {
    setLanguage("zh", "CN");
    SongRecordManager* catalogue = CSingleton<SongRecordManager>::getInstance();
    ASSERT_GT(catalogue->getRecordCount(), 0);
    catalogue->sortByIndex();
    EXPECT_EQ(catalogue->getRecords()[0]->getDisplayName(), "小星星");
    // The catalogue from the Chinese run must go before the other language is set. The pointer is
    // fetched again afterwards, and the new catalogue is sorted again so that index 0 is the same
    // song.
    restart();
    setLanguage("en", "GB");
    catalogue = CSingleton<SongRecordManager>::getInstance();
    catalogue->sortByIndex();
    EXPECT_EQ(catalogue->getRecords()[0]->getDisplayName(), "Twinkle, Twinkle, Little Star");
}

}  // namespace
