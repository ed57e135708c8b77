// The player's own songs: the songs folder read into the catalogue after the packaged songs (identity,
// titles, levels, skipped files and their reasons), played, liked and kept across restarts and renames,
// changes picked up by the next scan, the scan on the worker thread, and the whole test corpus either
// playable or skipped with a reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SongdataFixture.h"
#include "engine/Director.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "midi/MIDISong.h"
#include "midi/MidiSongsManager.h"
#include "songdata/OwnSongsFolder.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"
#include "songdata/SongsFolderReader.h"
#include "support/SmfWriter.h"

namespace fs = std::filesystem;
using hqtest::smf::Bytes;
using hqtest::smf::Track;

namespace {

/// A piano piece (no string program) of `count` quarter notes at 120 bpm, optionally named.
Bytes pianoPiece(int count, const std::string& name = "", int firstKey = 72) {
    Track conductor;
    // Meta event 0x03 is the track name, from which the tests expect the song's title. Without it
    // the title has to come from the file name.
    if (!name.empty()) {
        conductor.meta(0, 0x03, name);
    }
    conductor.tempo(0, 500000).end();
    Track piano;
    piano.program(0, 0, 0);
    for (int i = 0; i < count; ++i) {
        // Each step holds the fixed low key 48 under a key that cycles through seven, 72 to 78 by
        // default, for 480 ticks. At 480 ticks to the quarter and 500000 microseconds each, that
        // is two steps a second. A different count gives different bytes, which the tests use to
        // make a different song.
        piano.on(0, 0, 48).on(0, 0, firstKey + i % 7).off(480, 0, 48).off(0, 0, firstKey + i % 7);
    }
    return hqtest::smf::file(1, 480, {conductor, piano.end()});
}

// Wraps a MIDI file in a RIFF container of type RMID with a single data chunk. Only the chunk's
// length is filled in, lowest byte first: 300 bytes are written as 2C 01 00 00. The RIFF length
// before RMID stays zero.
Bytes rmiOf(const Bytes& midi) {
    Bytes out{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
    const uint32_t n = static_cast<uint32_t>(midi.size());
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    }
    out.insert(out.end(), midi.begin(), midi.end());
    return out;
}

// A file that cannot be opened gives empty bytes, not an error.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test a small package with one song, id 7, and three levels with speeds 3, 4 and 6,
// plus an empty songs folder. The levels matter to the tests, since an own song is given one of
// them according to its notes per second.
class OwnSongsTest : public SongdataFixture {
  protected:
    void SetUp() override {
        SongdataFixture::SetUp();
        writePackageFile(
            "data/level_list.json",
            "{\"level_list\":[{\"lv\":1,\"speed\":3.0,\"grow_up\":0.1},"
            "{\"lv\":2,\"speed\":4.0,\"grow_up\":0.2},{\"lv\":3,\"speed\":6.0,\"grow_up\":0.3}]}");
        writePackageFile(
            "data/song_list.json",
            "{\"song_list\":[{\"index\":1,\"id\":7,\"midi\":\"songs/a.mid\",\"nameEN\":\"Packaged\","
            "\"nameCN\":\"P\",\"icon\":\"i.png\",\"speed\":3,\"level\":1,\"starsGrade\":[3]}]}");
        folder_ = tempDir() / "my songs";
        fs::create_directories(folder_);
        // Only the location is set here. No scan has run yet, so each test fills the folder first
        // and then starts the scan itself.
        OwnSongsFolder::instance().setDirectory(folder_.string());
    }
    // Writing to an existing name replaces the whole file, which is how the tests change a song.
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the next scan. A subfolder in the name must already exist.
    void put(const std::string& name, const Bytes& bytes) {
        std::ofstream(folder_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    SongRecordManager* catalogue() { return CSingleton<SongRecordManager>::getInstance(); }
    // Titles come in the catalogue's current order, so comparing the list checks the order as well
    // as the content.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (int i = 0; i < catalogue()->getRecordCount(); ++i) {
            out.push_back(catalogue()->getRecords()[i]->getDisplayName());
        }
        return out;
    }
    // A packaged song with the same title does not match, because the id must also be in the
    // own-song range. The result is null when there is no such song, and tests use that to show
    // that a scan has not been merged.
    SongRecord* own(const std::string& title) {
        for (int i = 0; i < catalogue()->getRecordCount(); ++i) {
            SongRecord* r = catalogue()->getRecords()[i];
            if (r->getDisplayName() == title && SongRecordManager::isOwnSongId(r->getID())) {
                return r;
            }
        }
        return nullptr;
    }

    fs::path folder_;
};

TEST_F(OwnSongsTest, ScanListsPlayableFilesAfterThePackagedSongsAndSkipsTheRestOnceWithReasons) {
    put("b.mid", pianoPiece(20, "Morning Tune"));
    put("copy of b.kar", pianoPiece(20, "Morning Tune"));  // the same bytes: one song
    put("Zebra.MIDI", pianoPiece(20));                     // no name: the file name
    put("latin.mid", pianoPiece(21, "Caf\xe9"));           // Latin-1 text: the file name
    put("wrapped.rmi", rmiOf(pianoPiece(22, "Wrapped")));
    fs::create_directories(folder_ / "more");
    put("more/deep.mid", pianoPiece(23, "Deep"));
    put("readme.txt", Bytes{'h', 'i'});
    put("garbage.mid", Bytes{'n', 'o', 't', ' ', 'm', 'i', 'd', 'i', ' ', 'a', 't', ' ', 'a', 'l', 'l'});
    Track drums;
    // Channel 9, counted from zero, is the percussion channel of General MIDI, so these notes make
    // no melody.
    drums.on(0, 9, 36).off(240, 9, 36).on(0, 9, 38).off(240, 9, 38).end();
    put("drums.mid", hqtest::smf::file(0, 480, {drums}));
    Track single;
    // The second note is started but never ended, so only one complete note remains, one short of
    // the minimum.
    single.on(0, 0, 60).off(480, 0, 60).on(0, 0, 60).end();
    put("single.mid", hqtest::smf::file(0, 480, {single}));
    {
        std::ofstream big(folder_ / "big.mid", std::ios::binary);
        // Seeking to the limit and writing one byte makes the file exactly one byte too large
        // without writing the gap. The block closes the stream before the scan looks at the file.
        big.seekp(static_cast<std::streamoff>(kMaxOwnSongBytes));
        big.put('x');
    }

    const SongsFolderScan scan = OwnSongsFolder::instance().scanNow();
    // The packaged song comes first, then own songs by title regardless of case: latin stands
    // between Deep and Morning Tune, where plain byte order would put it after Zebra. The two
    // files with equal bytes appear once, and the file in the subfolder is found too.
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"Packaged", "Deep", "latin", "Morning Tune", "Wrapped", "Zebra"}));
    for (const OwnSong& song : scan.songs) {
        EXPECT_GE(song.id, kOwnSongIdFirst) << song.fileName;
    }
    std::vector<std::string> skipped;
    for (const SkippedSongFile& file : scan.newlySkipped) {
        skipped.push_back(file.fileName + ": " + file.reason);
    }
    // Sorted so that the check does not depend on the order in which the folder is read. The text
    // file is absent from the list: a name that is not a song's is passed over without a reason.
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (std::vector<std::string>{"big.mid: larger than 4 MB", "drums.mid: no melody",
                                                 "garbage.mid: not a MIDI file",
                                                 "single.mid: fewer than two melody notes"}));
    EXPECT_TRUE(logContains("Songs folder: skipped drums.mid: no melody"));

    // Own songs sort after the packaged ones; the next scan rereads nothing and reports nothing again.
    catalogue()->sortByIndex();
    EXPECT_EQ(titles().front(), "Packaged");
    const SongsFolderScan again = OwnSongsFolder::instance().scanNow();
    // Nothing changed in the folder, so no file is opened again. The four bad files remain in
    // skipped, but newlySkipped, which holds only first-time reports, is empty.
    EXPECT_EQ(again.filesRead, 0);
    EXPECT_TRUE(again.newlySkipped.empty());
    EXPECT_EQ(again.skipped.size(), 4u);
    EXPECT_EQ(again.songs.size(), scan.songs.size());
}

TEST_F(OwnSongsTest, AnOwnSongPlaysLikeAPackagedOneAndKeepsItsResultsAcrossRestartsAndRenames) {
    put("tune.mid", pianoPiece(30, "Tune"));
    OwnSongsFolder::instance().scanNow();
    SongRecord* record = own("Tune");
    ASSERT_NE(record, nullptr);
    const int id = record->getID();
    EXPECT_EQ(record->getLevel(), 2);  // two notes a second: the highest level whose speed / 2 is within it
    EXPECT_NE(record->getLevelModel(), nullptr);
    EXPECT_EQ(record->getStarsGradeCount(), 2);
    ASSERT_EQ(catalogue()->loadSongMIDI(id), 1);
    EXPECT_EQ(record->getNotesCount(), 30);  // every note of the tune, chords and all
    EXPECT_FLOAT_EQ(record->getDefaultSpeed(), 4.0f);
    EXPECT_FLOAT_EQ(record->getInitSpeed(), 4.0f);  // at its own tempo
    MIDISong* song = CSingleton<MidiSongsManager>::getInstance()->getCurrentSong();
    ASSERT_NE(song, nullptr);
    // pianoPiece puts its notes in the second track, after the tempo track, yet the loaded song
    // has its melody in track 0. The file is therefore rearranged for play and not parsed as it
    // lies on disk.
    EXPECT_EQ(song->getMelodyTrack(), 0);
    catalogue()->saveIsLiked(id, true);
    catalogue()->saveBestScore(id, 321);
    catalogue()->saveBestStars(id, 2);

    restart();
    // Name and extension both change while the bytes stay the same. Finding the record under the
    // old id shows that the id, and the results saved under it, follow the content and not the
    // file name.
    fs::rename(folder_ / "tune.mid", folder_ / "renamed.midi");
    OwnSongsFolder::instance().setDirectory(folder_.string());
    // The restart is followed by a new scan because the record lookup below needs the own songs
    // back in the catalogue.
    OwnSongsFolder::instance().scanNow();
    SongRecord* again = catalogue()->getRecord(id);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->getIsLiked());
    EXPECT_EQ(again->getBestScore(), 321);
    EXPECT_EQ(again->getBestStars(), 2);
    EXPECT_EQ(catalogue()->loadSongMIDI(id), 1);
}

TEST_F(OwnSongsTest, ChangesInTheFolderArePickedUpByTheNextScan) {
    put("tune.mid", pianoPiece(30, "Tune"));
    OwnSongsFolder::instance().scanNow();
    const int id = own("Tune")->getID();
    ASSERT_EQ(catalogue()->loadSongMIDI(id), 1);

    // Changed bytes: a file changed after the scan is not played under the old song's results.
    put("tune.mid", pianoPiece(31, "Tune"));
    EXPECT_EQ(catalogue()->loadSongMIDI(id), 1);  // already loaded: the song the player saw
    put("other.mid", pianoPiece(25, "Other"));
    OwnSongsFolder::instance().scanNow();
    // The title is still Tune, but the new bytes give a new id and the old one is gone. The song
    // loaded under the old id is dropped with it, so no current song is left.
    EXPECT_EQ(catalogue()->getRecord(id), nullptr);
    ASSERT_NE(own("Tune"), nullptr);
    EXPECT_NE(own("Tune")->getID(), id);
    EXPECT_EQ(CSingleton<MidiSongsManager>::getInstance()->getCurrentSong(), nullptr);
    put("other.mid", pianoPiece(26, "Other"));
    // This file was changed after the scan and was not loaded before, so its bytes no longer match
    // the listed song and loading returns 0. The earlier Tune succeeded only because it was
    // already in memory.
    EXPECT_EQ(catalogue()->loadSongMIDI(own("Other")->getID()), 0);

    fs::remove(folder_ / "tune.mid");
    fs::remove(folder_ / "other.mid");
    OwnSongsFolder::instance().scanNow();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Packaged"}));
}

TEST_F(OwnSongsTest, TheWorkerThreadsResultIsMergedOnTheMainThread) {
    put("tune.mid", pianoPiece(30, "Tune"));
    OwnSongsFolder& folder = OwnSongsFolder::instance();
    folder.requestScan();
    folder.requestScan();  // asks for a second pass, not a second thread
    // Waiting for the worker first makes the next check certain: the scan is finished, and the
    // song is missing only because no frame has merged it. For the same reason isScanning() stays
    // true until the frame has run.
    folder.join();
    EXPECT_EQ(own("Tune"), nullptr);  // nothing reaches the catalogue off the main thread
    EXPECT_TRUE(folder.isScanning());
    frames(1);
    EXPECT_FALSE(folder.isScanning());
    ASSERT_NE(own("Tune"), nullptr);
    const std::vector<std::string> names = notificationNames();
    // Two requests mean two passes, and each posts its own notification, even though both are
    // merged within the single frame.
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string(OwnSongsFolder::kScannedNotification)), 2);
}

TEST_F(OwnSongsTest, WithoutTheWorkerTheScanIsStillMergedAtTheNextFrame) {
    // As in the browser build, which has no threads to start.
    put("tune.mid", pianoPiece(30, "Tune"));
    OwnSongsFolder& folder = OwnSongsFolder::instance();
    folder.setScanOnCallingThread(true);
    // The setting lives in the singleton and would reach later tests. A destructor puts it back
    // even when a failed ASSERT leaves the test early.
    struct Restore {
        ~Restore() { OwnSongsFolder::instance().setScanOnCallingThread(false); }
    } restore;
    folder.requestScan();
    // The files have been read by now, on this thread, but the result still waits for the next
    // frame. Callers see the same order of events as with the worker.
    EXPECT_EQ(own("Tune"), nullptr);
    EXPECT_TRUE(folder.isScanning());
    frames(1);
    EXPECT_FALSE(folder.isScanning());
    ASSERT_NE(own("Tune"), nullptr);
    const std::vector<std::string> names = notificationNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string(OwnSongsFolder::kScannedNotification)), 1);
}

TEST_F(OwnSongsTest, APackagedSongWithoutATileIsNeverStarted) {
    Track strings;
    // The track holds a program change and a control change but no note, so the file is well
    // formed and has nothing to tap. Loading must return 0 and leave no current song behind.
    strings.program(0, 0, 40).control(480, 0, 7, 100).end();
    const Bytes file = hqtest::smf::file(1, 480, {strings});
    writePackageFile("songs/a.mid", std::string(file.begin(), file.end()));
    EXPECT_EQ(catalogue()->loadSongMIDI(7), 0);
    EXPECT_EQ(CSingleton<MidiSongsManager>::getInstance()->getCurrentSong(), nullptr);
}

TEST(OwnSongTitleTest, OnlyCleanUtf8TextIsShown) {
    // Text is either shown trimmed or refused as a whole, and an empty result makes the scan fall
    // back on the file name. A tab inside the text is enough to refuse it. The bytes C0 AF are a
    // slash coded in two bytes, which UTF-8 forbids. Seventy letters are cut to 60, not refused.
    const std::pair<std::string, std::string> cases[] = {
        {"  Clair de lune ", "Clair de lune"},
        {"\xe6\x9c\x88\xe5\x85\x89", "\xe6\x9c\x88\xe5\x85\x89"},  // UTF-8 Chinese
        {"Caf\xe9", ""},                                           // Latin-1
        {"\xc4\xe3\xba\xc3", ""},                                  // GBK
        {"tab\there", ""},
        {"\xc0\xaf", ""},  // overlong
        {"   ", ""},
        {std::string(70, 'a'), std::string(60, 'a')},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(cleanTitleText(text), shown) << text;
    }
}

TEST(OwnSongLevelTest, NotesPerSecondPickTheLevel) {
    const std::vector<LevelSpeed> levels = {{1, 3.0f}, {2, 4.0f}, {3, 6.0f}};
    // A level is reached at half its speed, so the limits here are 1.5, 2 and 3 notes a second.
    // The limit itself counts: 1.99 gives level 1 and 2.0 gives level 2. A piece slower than every
    // limit, such as 0.5, still gets the lowest level.
    const std::pair<double, int> cases[] = {{0.5, 1}, {1.5, 1}, {1.99, 1}, {2.0, 2},
                                            {2.9, 2}, {3.0, 3}, {9.0, 3}};
    for (const auto& [nps, level] : cases) {
        EXPECT_EQ(ownSongLevel(nps, levels), level) << nps;
    }
    // Without levels there is nothing to choose from, and 0 is the answer.
    EXPECT_EQ(ownSongLevel(2.0, {}), 0);
}

TEST(OwnSongCorpusTest, EveryFileIsPlayableOrSkippedWithItsReason) {
    const fs::path corpus = fs::path(HQ_TESTDATA_DIR) / "midi";
    if (!fs::is_directory(corpus)) {
        GTEST_SKIP() << "no MIDI corpus at " << corpus << "; skipping the real-world files";
    }
    int playable = 0;
    int skipped = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        if (!isOwnSongFileName(name)) {
            continue;
        }
        const Bytes bytes = readFile(entry.path());
        OwnSongDescription description;
        std::string reason;
        // Each file goes through the steps of a real song: described, prepared, then parsed. The
        // note count promised by the description must equal the pairs found in the parsed song, so
        // the two paths cannot drift apart unnoticed.
        if (!describeOwnSong(bytes, name, description, reason)) {
            EXPECT_FALSE(reason.empty()) << name;
            ++skipped;
            continue;
        }
        ++playable;
        EXPECT_FALSE(description.title.empty()) << name;
        Bytes prepared;
        ASSERT_TRUE(playableOwnSong(bytes, prepared, reason)) << name << ": " << reason;
        // The song is reference counted and is given up with release(), not delete. Only EXPECT
        // checks stand between the two, because a failed ASSERT would return and leak it.
        auto* song = new MIDISong();
        EXPECT_EQ(song->Parse(prepared), 1) << name;
        EXPECT_EQ(song->getMelodyTrack(), 0) << name;
        EXPECT_EQ(song->getMelodyPairCount(), description.melodyNotes) << name;
        EXPECT_GE(description.melodyNotes, 2) << name;
        EXPECT_GT(description.naturalSpeed, 0.0f) << name;
        song->release();
    }
    // These floors keep the test from passing when nearly everything is skipped, or when the
    // folder is almost empty.
    EXPECT_GT(playable, 50);
    EXPECT_GT(skipped, 5);
    std::printf("corpus: %d playable, %d skipped\n", playable, skipped);
}

}  // namespace
