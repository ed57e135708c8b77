// A seeded autoplay run of a catalogue song is the same in every run and on every machine: the final score,
// every MIDI message the game sends and the last frame drawn by the software renderer all match the golden
// values in determinism.golden. A change that means to alter what this run plays or draws refreshes them
// with scripts/refresh_golden.sh and says why in its commit.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include "app/GameApplication.h"
#include "desktop/Autoplay.h"
#include "desktop/PlayField.h"
#include "desktop/SongStarter.h"
#include "engine/Director.h"
#include "engine/Image.h"
#include "engine/Random.h"
#include "engine/SdlRenderer.h"
#include "game/ChordLayer.h"
#include "midi/MIDIDriver.h"
#include "support/TestHost.h"
#include "support/game/GameTestSupport.h"

namespace {

constexpr int kSong = 1;
constexpr uint64_t kSeed = 20261225;
constexpr int kFrames = 30 * 60;  // 30 s of game time at 60 frames a second

/// FNV-1a, 64 bits: small, and the same everywhere.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void add(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            // Unsigned multiplication wraps modulo 2^64 by definition, so the result does not
            // depend on the machine. The xor has to come before the multiplication; swapping them
            // would change both stored hashes.
            h = (h ^ p[i]) * 1099511628211ull;
        }
    }
    void add(const std::string& s) { add(s.data(), s.size()); }
    std::string hex() const {
        std::ostringstream out;
        out << std::hex;
        // The width holds only for the next value written, so it is set just before h. Leading
        // zeros keep the text at 16 digits: a value of 0xab gives fourteen zeros and then "ab".
        out.width(16);
        out.fill('0');
        out << h;
        return out.str();
    }
};

// Writes one call argument in a fixed form for hashing. An empty value becomes "-", so it still
// takes up a place in the line. The types are matched exactly, which keeps a bool from falling
// into the number branch and coming out as 1 or 0.
std::string text(const engine::HostValue& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "-";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return x;
            } else if constexpr (std::is_same_v<T, bool>) {
                return x ? "true" : "false";
            } else if constexpr (std::is_same_v<T, float>) {
                std::ostringstream out;
                // Nine significant digits are enough to tell any two different floats apart, so
                // even the smallest change in an argument shows up in the hash.
                out.precision(9);
                out << x;
                return out.str();
            } else {
                return std::to_string(x);
            }
        },
        v);
}

std::filesystem::path goldenPath() {
    return std::filesystem::path(HQ_SOURCE_DIR) / "tests" / "desktop" / "determinism.golden";
}

// Reads lines of a key and a value separated by white space. A file that cannot be opened gives an
// empty map, which the test reports as having no golden values.
std::map<std::string, std::string> readGolden() {
    std::map<std::string, std::string> values;
    std::ifstream in(goldenPath());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string key, value;
        // A line with a key but no value is dropped, so that key is later reported as missing.
        if (fields >> key >> value) {
            values[key] = value;
        }
    }
    return values;
}

class DeterminismTest : public hqtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // MIDI calls have to be accepted and recorded by the host, since the hash below is made
        // from that record.
        host().acceptClass(MIDIDriver::kClassPath);
        host().acceptClass("cn/brimvale/toolkit/FunctionLibrary");
        useBuiltPackage();
    }
};

TEST_F(DeterminismTest, SeededAutoplayRunMatchesTheGoldenScoreMidiStreamAndLastFrame) {
    GameApplication app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    desktop::SongStarter starter(kSong);
    // Loading takes as long as the texture loader takes, so the run starts (and is seeded) in the frame
    // the song is pushed; from there on only game time counts.
    for (int i = 0; i < 20000 && !starter.started() && !starter.failed(); ++i) {
        // Game frames and the starter take turns until the song is pushed or fails. The limit of
        // 20000 rounds keeps a loader that never finishes from hanging the test.
        frames(1);
        starter.advance();
        if (!starter.started()) {
            // The loader needs real time, which game frames alone do not give it. There is no
            // pause once the song has started, so seeding follows at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(starter.started());
    // The number of frames spent loading differs between runs, and so may the random numbers drawn
    // and the calls recorded by then. Seeding and clearing here, before another frame runs,
    // removes both differences.
    engine::seedRandom(kSeed);
    host().clear();

    desktop::Autoplay bot;
    for (int i = 0; i < kFrames; ++i) {
        // The bot acts before the frame that handles its input. Swapping the two would move every
        // action by a frame and could change the score and the hashes.
        bot.advance();
        frames(1);
    }
    ChordLayer* layer = desktop::playfield::findChordLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(bot.stats().misses, 0u);

    std::map<std::string, std::string> got;
    got["score"] = std::to_string(layer->getScore());
    Fnv midi;
    size_t messages = 0;
    for (const engine::RecordingHost::Call& call : host().calls()) {
        if (call.classPath != MIDIDriver::kClassPath) {
            continue;
        }
        std::string line = call.name;
        for (const engine::HostValue& arg : call.args) {
            // A message is hashed as its name and arguments parted by spaces, with a line feed at
            // the end. Without these separators, different splits of the same characters would
            // give the same hash.
            line += " " + text(arg);
        }
        midi.add(line + "\n");
        ++messages;
    }
    got["midi_messages"] = std::to_string(messages);
    got["midi_hash"] = midi.hex();

    // The frame is drawn once more, at the full design size, by a new software renderer, so no
    // graphics driver has a say in the pixels. The hash covers 720 * 1280 * 4 = 3686400 bytes.
    auto renderer = engine::SdlRenderer::createSoftware(720, 1280);
    ASSERT_NE(renderer, nullptr);
    engine::Director::instance().drawScene(*renderer);
    engine::Image frame;
    ASSERT_TRUE(renderer->readPixels(frame));
    Fnv pixels;
    pixels.add(frame.rgba.data(), frame.rgba.size());
    got["frame_hash"] = pixels.hex();
    // Matching hashes alone would also be satisfied by a run that hardly plays anything.
    EXPECT_GT(messages, 100u);

    const char* refresh = std::getenv("HQ_REFRESH_GOLDEN");
    if (refresh != nullptr && std::string(refresh) == "1") {
        std::ofstream out(goldenPath());
        out << "# The seeded autoplay run of DeterminismTest (song " << kSong << ", seed " << kSeed << ", "
            << kFrames << " frames).\n# Refresh on purpose with scripts/refresh_golden.sh; say why in the "
            << "commit.\n";
        // A std::map is walked in key order, so the file keeps the same order of lines at each
        // refresh and its differences show only changed values.
        for (const auto& [key, value] : got) {
            out << key << " " << value << "\n";
        }
        ASSERT_TRUE(out.good()) << goldenPath();
        std::printf("refreshed %s\n", goldenPath().c_str());
        return;
    }
    const std::map<std::string, std::string> golden = readGolden();
    ASSERT_FALSE(golden.empty()) << "no golden values in " << goldenPath();
    // Uses EXPECT, so one run reports all the values that differ. Only keys produced by this run
    // are looked up; a leftover key in the golden file is not noticed.
    for (const auto& [key, value] : got) {
        const auto it = golden.find(key);
        EXPECT_TRUE(it != golden.end() && it->second == value)
            << key << ": this run gives " << value << ", the golden value is "
            << (it == golden.end() ? "missing" : it->second)
            << ". If the change means to alter this run, refresh with scripts/refresh_golden.sh";
    }
}

}  // namespace
