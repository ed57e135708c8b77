/*
 * Checks what happens when a song is selected: loadSongMIDI() finds the record, reads its MIDI
 * file the first time, makes it the current song of MidiSongsManager and fills in the note count
 * and natural speed. SetUp() writes small MIDI files built byte by byte, with a catalogue naming
 * them, before either manager is asked for. The last test leaves these aside and goes through the
 * songs of the built package.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "SongdataFixture.h"
#include "engine/Director.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "midi/MIDISong.h"
#include "midi/MidiSongsManager.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"

namespace {

// A format-0 file: one tempo, a violin (program 40) playing `notes` quarter notes of C5 to E5.
std::string songFile(int beatsPerMinute, int notes) {
    std::vector<uint8_t> track;
    // Takes ints, because computed values in a braced list of bytes would be narrowing
    // conversions; the cast is made here once.
    auto push = [&](std::initializer_list<int> bytes) {
        for (int b : bytes) {
            track.push_back(static_cast<uint8_t>(b));
        }
    };
    // A MIDI tempo is given in microseconds per quarter note: 120 beats a minute make 500000, and
    // 90 make 666666, rounded down.
    const uint32_t tempo = 60000000u / static_cast<uint32_t>(beatsPerMinute);
    // The tempo goes out as three bytes, highest first; 500000 is 07 A1 20.
    push({0x00, 0xFF, 0x51, 0x03, int(tempo >> 16) & 0xFF, int(tempo >> 8) & 0xFF, int(tempo) & 0xFF});
    push({0x00, 0xC0, 40});
    for (int i = 0; i < notes; ++i) {
        push({0x00, 0x90, 72 + i % 5, 100});
        // The delta is a variable-length number of seven bits a byte: 3 * 128 + 96 = 480, one
        // quarter note at the division set in the header.
        push({0x83, 0x60, 0x80, 72 + i % 5, 0});  // 480 ticks later
    }
    push({0x00, 0xFF, 0x2F, 0x00});
    // The length of 14 must be given, since the string would otherwise end at the first zero byte.
    // After the chunk size of 6 come format 0, one track and a division of 0x01E0, which is 480.
    std::string bytes = std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14) + "MTrk";
    // Taken once the end-of-track event is in, as the chunk length covers it too. Three notes give
    // 7 + 3 + 3 * 9 + 4 = 41 bytes.
    const uint32_t length = static_cast<uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    bytes.append(track.begin(), track.end());
    return bytes;
}

// The song's own speed is 5, while level 1 in SetUp() has 6, so a test can tell which of the two
// was used.
std::string catalogueSong(int id, const std::string& midi) {
    return "{\"index\":" + std::to_string(id) + ",\"id\":" + std::to_string(id) + ",\"midi\":\"" + midi +
           "\",\"nameEN\":\"S\",\"nameCN\":\"S\",\"icon\":\"i.png\",\"speed\":5,\"level\":1,\"starsGrade\":["
           "1]}";
}

class SongLoadingTest : public SongdataFixture {
  protected:
    void SetUp() override {
        // The base has to run first: it makes the package folder that the files below are written
        // to.
        SongdataFixture::SetUp();
        writePackageFile("songs/120.mid", songFile(120, 3));
        writePackageFile("songs/90.mid", songFile(90, 5));
        // The track chunk claims 256 bytes and holds none.
        writePackageFile("songs/broken.mid", std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk\0\0\1\0", 22));
        // Songs 1 and 2 can be played. Song 3 names a file that is not written and song 4 the
        // broken one, giving each kind of failure an id of its own.
        writePackageFile("data/song_list.json", "{\"song_list\":[" + catalogueSong(1, "songs/120.mid") + "," +
                                                    catalogueSong(2, "songs/90.mid") + "," +
                                                    catalogueSong(3, "songs/missing.mid") + "," +
                                                    catalogueSong(4, "songs/broken.mid") + "]}");
        writePackageFile("data/level_list.json", R"({"level_list":[{"lv":1,"speed":6,"grow_up":1}]})");
    }
    SongRecordManager* manager() { return CSingleton<SongRecordManager>::getInstance(); }
    MidiSongsManager* songs() { return CSingleton<MidiSongsManager>::getInstance(); }
};

TEST_F(SongLoadingTest, LoadingFixesTheNoteCountAndTheNaturalSpeed) {
    struct Case {
        int id;
        float defaultSpeed;
    };
    // The natural speed follows the tempo, one unit for each 30 beats a minute: 120 / 30 = 4 and
    // 90 / 30 = 3.
    for (const Case& c : {Case{1, 4.0f}, Case{2, 3.0f}}) {
        ASSERT_EQ(manager()->loadSongMIDI(c.id), 1) << c.id;
        SongRecord* record = manager()->getRecord(c.id);
        ASSERT_NE(record->getMIDISong(), nullptr);
        EXPECT_EQ(songs()->getCurrentSong(), record->getMIDISong());
        EXPECT_EQ(manager()->getCurSongID(), c.id);
        EXPECT_EQ(record->getNotesCount(), record->getMIDISong()->getMelodyPairCount());
        EXPECT_GT(record->getNotesCount(), 0);
        // Compared with a tolerance because the tempo of 90 was rounded to whole microseconds,
        // which makes the song faster by a hair.
        EXPECT_NEAR(record->getDefaultSpeed(), c.defaultSpeed, 1e-4f) << c.id;
        EXPECT_FLOAT_EQ(record->getInitSpeed(), 6.0f);
    }
}

TEST_F(SongLoadingTest, ASongIsLoadedOnceAndOnlyRewoundLater) {
    ASSERT_EQ(manager()->loadSongMIDI(1), 1);
    MIDISong* song = manager()->getRecord(1)->getMIDISong();
    MIDINote on, off;
    float gap = 0.0f;
    bool finished = false;
    // Taking one note moves the cursor off the start; otherwise the rewind checked at the end
    // could not be seen.
    ASSERT_EQ(songs()->nextVoilinNote(on, off, gap, finished), 1);
    ASSERT_GT(song->getMelodyCursor(), 0);

    ASSERT_EQ(manager()->loadSongMIDI(2), 1);
    // Gone from the package: a second selection must not read the file again.
    std::filesystem::remove(packageDir() / "songs" / "120.mid");
    ASSERT_EQ(manager()->loadSongMIDI(1), 1);
    // The same object as before, so the parsed song was kept while another one was current.
    EXPECT_EQ(manager()->getRecord(1)->getMIDISong(), song);
    EXPECT_EQ(songs()->getCurrentSong(), song);
    EXPECT_EQ(song->getMelodyCursor(), 0);
}

TEST_F(SongLoadingTest, SongsThatCannotBePlayedAreNotStarted) {
    EXPECT_EQ(manager()->loadSongMIDI(99), 0);
    // The chosen id is stored even when no song has it, so a current id does not promise a current
    // record.
    EXPECT_EQ(manager()->getCurSongID(), 99);
    EXPECT_EQ(manager()->getCurRecord(), nullptr);

    EXPECT_EQ(manager()->loadSongMIDI(3), 0);
    EXPECT_EQ(manager()->getRecord(3)->getMIDISong(), nullptr);

    EXPECT_EQ(manager()->loadSongMIDI(4), 0);
    EXPECT_EQ(manager()->getRecord(4)->getMIDISong(), nullptr);
    // A failed load leaves no current song behind, so nothing else can be played in its place.
    EXPECT_EQ(songs()->getCurrentSong(), nullptr);
    ASSERT_FALSE(messageBoxes().empty());  // the reader said why
    EXPECT_EQ(messageBoxes()[0].title, "Error");
}

TEST_F(SongLoadingTest, TheListeningSongIsTheCurrentOneWhileThePreviewPlays) {
    ASSERT_EQ(manager()->loadSongMIDI(2), 1);
    // Loading alone does not count as listening; 0 is the answer whenever no preview is playing.
    EXPECT_EQ(manager()->getListeningSongId(), 0);
    ASSERT_EQ(songs()->playSong(), 1);
    EXPECT_EQ(manager()->getListeningSongId(), 2);
    songs()->stopSong();
    EXPECT_EQ(manager()->getListeningSongId(), 0);
}

TEST_F(SongLoadingTest, EveryPackagedSongLoadsWithItsLevel) {
    // Must come before the first manager() call, which reads the catalogue from whichever package
    // is set at that moment.
    useBuiltPackage();
    SongRecordManager* records = manager();
    ASSERT_GT(records->getRecordCount(), 0);
    ASSERT_GT(records->getLevelCount(), 0);
    // Looked at only now, because the calls above made the manager and so wrote its log lines.
    EXPECT_FALSE(logContains("skipped")) << "a catalogue element was skipped";
    for (int i = 0; i < records->getRecordCount(); ++i) {
        SongRecord* record = records->getRecords()[i];
        ASSERT_EQ(records->loadSongMIDI(record->getID()), 1) << record->getMIDIFilePath();
        EXPECT_GT(record->getNotesCount(), 0) << record->getMIDIFilePath();
        EXPECT_GT(record->getDefaultSpeed(), 0.0f) << record->getMIDIFilePath();
        EXPECT_NE(record->getLevelModel(), nullptr) << record->getMIDIFilePath();
        EXPECT_GT(record->getStarsGradeCount(), 0) << record->getMIDIFilePath();
    }
    EXPECT_TRUE(messageBoxes().empty());
}

}  // namespace
