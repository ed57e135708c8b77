// End to end: the packaged songs read, and their accompaniment sounds through the desktop synthesizer as the
// song clock advances (the melody stays silent until tiles play it).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "desktop/SynthesizerHost.h"
#include "engine/HostBridge.h"
#include "engine/MessageBox.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "midi/MIDIDriver.h"
#include "midi/MIDISong.h"

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> packagedSongs() {
    std::vector<fs::path> songs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(HQ_SOURCE_DIR) / "resources" / "songs", error)) {
        if (entry.path().extension() == ".mid") {
            songs.push_back(entry.path());
        }
    }
    std::sort(songs.begin(), songs.end());
    return songs;
}

TEST(SongPlaybackTest, PackagedSongsHaveAMelodyAndAnAccompanimentThatSounds) {
    const std::vector<fs::path> songs = packagedSongs();
    if (songs.empty()) {
        GTEST_SKIP() << "no packaged songs under resources/songs";
    }
    const char* font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!fs::exists(font)) {
        GTEST_SKIP() << "no " << font;
    }
    std::vector<std::string> boxes;
    engine::setMessageBoxHandler(
        [&](const std::string& message, const std::string&) { boxes.push_back(message); });

    desktop::SynthesizerHost synth;
    synth.setSoundFontPath(font);
    ASSERT_TRUE(synth.start(44100, false));
    ASSERT_TRUE(synth.waitUntilReady(10000));
    auto registry = std::make_unique<engine::HostRegistry>();
    synth.registerOn(*registry);
    engine::HostBridge::instance().setBackend(std::move(registry));

    for (const fs::path& path : songs) {
        SCOPED_TRACE(path.filename().string());
        MIDISong song;
        ASSERT_EQ(song.Parse(readFile(path)), 1);
        EXPECT_GE(song.getMelodyTrack(), 0);
        EXPECT_GT(song.getMelodyPairCount(), 0);
        if (song.getTrackListSize() < 2) {
            continue;  // the tutorial is melody only
        }
        // Two seconds of the game loop: the clock advances one audio buffer at a time.
        song.Play();
        std::vector<float> block(512);
        float peak = 0.0f;
        for (int i = 0; i < 2 * 44100 / 256; ++i) {
            song.PlayUpdate(256.0 / 44100.0, false, true);
            synth.renderOffline(block.data(), 256);
            for (float s : block) {
                peak = std::max(peak, std::fabs(s));
            }
        }
        EXPECT_GT(peak, 0.01f);
        song.StopAllTracks();
        for (int i = 0; i < 44100 / 256; ++i) {
            synth.renderOffline(block.data(), 256);  // let the notes die away before the next song
        }
    }
    EXPECT_TRUE(boxes.empty());
    engine::HostBridge::instance().setBackend(nullptr);
    engine::setMessageBoxHandler(nullptr);
    CSingleton<MIDIDriver>::releaseInstance();
}

}  // namespace
