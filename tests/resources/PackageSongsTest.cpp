// Reads every packaged song with the game's own MIDI reader and walks one pass of its melody the way the play
// field does, checking what the pipeline promises: the melody track, the pair count of the score, tiles as
// long as their notes, and a natural speed equal to the catalogue's.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/MessageBox.h"
#include "midi/MIDISong.h"

namespace fs = std::filesystem;

namespace {

const fs::path kPackage = HQ_PACKAGE_DIR;

std::vector<unsigned char> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "songs/x.mid" -> melody pairs, as the pipeline counted them from the scores.
std::map<std::string, int> manifest() {
    std::map<std::string, int> out;
    std::ifstream in(fs::path(HQ_SOURCE_DIR) / "tools/songs/manifest.tsv");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string file;
        int pairs = 0;
        if (fields >> file >> pairs)
            out[file] = pairs;
    }
    return out;
}

struct Pass {
    int pairs = 0;
    int shortTiles = 0;
    int longTiles = 0;
    int rests = 0;
    int legatoAfterLong = 0;
    bool finishedOnLast = false;
    std::string fault;
};

// One pass of the melody cursor, as the chord layer asks for it.
Pass walk(MIDISong& song) {
    Pass pass;
    song.Ready();
    bool previousLong = false;
    for (int guard = 0; guard < 1000; ++guard) {
        MIDINote on, off;
        float gap = 0.0f;
        bool finished = false;
        if (song.nextVoilinNote(on, off, gap, finished) != 1) {
            pass.fault = "the cursor ran dry before the pass finished";
            return pass;
        }
        ++pass.pairs;
        const float tileLength = song.noteEighths(on, off);
        if (tileLength <= 0.0f && pass.fault.empty()) {
            pass.fault = "pair " + std::to_string(pass.pairs) + " has no length";
        }
        const bool isLong = tileLength > 1.0f;
        (isLong ? pass.longTiles : pass.shortTiles) += 1;
        if (gap > 0.0f && pass.pairs > 1)
            ++pass.rests;
        if (gap == 0.0f && previousLong)
            ++pass.legatoAfterLong;
        previousLong = isLong;
        if (finished) {
            pass.finishedOnLast = true;
            return pass;
        }
    }
    pass.fault = "no end of pass";
    return pass;
}

class PackageSongs : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::setMessageBoxHandler(
            [this](const std::string& message, const std::string&) { boxes_.push_back(message); });
    }
    void TearDown() override { engine::setMessageBoxHandler(nullptr); }
    std::vector<std::string> boxes_;
};

TEST_F(PackageSongs, EveryCatalogueSongReadsAsTheScoreWasWritten) {
    const auto pairsOf = manifest();
    std::ifstream in(kPackage / "data/song_list.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("song_list"));
    int rests = 0, legato = 0;
    for (const auto& entry : doc["song_list"].GetArray()) {
        const std::string midi = entry["midi"].GetString();
        SCOPED_TRACE(midi);
        ASSERT_TRUE(pairsOf.count(midi)) << "not in tools/songs/manifest.tsv";
        MIDISong song;
        ASSERT_EQ(song.Parse(readBytes(kPackage / midi)), 1);
        EXPECT_EQ(song.getMelodyTrack(), 1);
        EXPECT_EQ(song.getMelodyPairCount(), pairsOf.at(midi));
        EXPECT_GE(song.getMelodyPairCount(), 40);
        EXPECT_LE(song.getMelodyPairCount(), 200);
        // The game's natural speed of the song: eighth notes per second at the opening tempo.
        EXPECT_NEAR(2.0 / song.getFirstBeatTime(), entry["speed"].GetDouble(), 0.001);

        const Pass pass = walk(song);
        EXPECT_TRUE(pass.fault.empty()) << pass.fault;
        EXPECT_TRUE(pass.finishedOnLast);
        EXPECT_EQ(pass.pairs, song.getMelodyPairCount());
        EXPECT_GT(pass.shortTiles, 0);
        EXPECT_GT(pass.longTiles, 0);
        rests += pass.rests;
        legato += pass.legatoAfterLong;
        song.Clear();
    }
    // Across the catalogue there are rests (space between tiles) and legato notes after long ones (port
    // tiles).
    EXPECT_GT(rests, 20);
    EXPECT_GT(legato, 100);
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

TEST_F(PackageSongs, TutorialIsOneTapThenOneHold) {
    MIDISong song;
    ASSERT_EQ(song.Parse(readBytes(kPackage / "songs/tutorial.mid")), 1);
    ASSERT_GE(song.getMelodyTrack(), 0);
    EXPECT_EQ(song.getMelodyPairCount(), 2);
    const Pass pass = walk(song);
    EXPECT_TRUE(pass.fault.empty()) << pass.fault;
    EXPECT_EQ(pass.pairs, 2);
    EXPECT_EQ(pass.shortTiles, 1);
    EXPECT_EQ(pass.longTiles, 1);
    // The accompaniment sounds on other tracks.
    int accompanimentNotes = 0;
    for (size_t t = 0; t < song.getTrackListSize(); ++t) {
        if (static_cast<int>(t) == song.getMelodyTrack())
            continue;
        for (size_t i = 0; i < song.getTrack(t)->getEventCount(); ++i) {
            if (song.getTrack(t)->getEvent(i)->IsNoteEv())
                ++accompanimentNotes;
        }
    }
    EXPECT_GT(accompanimentNotes, 0);
}

}  // namespace
