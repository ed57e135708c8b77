/*
 * Exercises the shared sound engine in three situations: with no device opened, with a device
 * playing a generated tone, and with music from the package. The fixture writes a WAV into its own
 * temporary directory and records each observer event as a string, so a test can check both return
 * values and the log of requests. The engine is one instance used by all these tests, so tear-down
 * unhooks the callbacks and ends it before the next test starts from a closed device.
 */
#include "engine/SoundEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/FileUtils.h"
#include "support/TempDir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A mono 16-bit WAV of a quiet sine, long enough to still play while the test looks.
std::vector<unsigned char> makeWav(int sampleRate, float seconds) {
    const int frames = static_cast<int>(sampleRate * seconds);
    std::vector<unsigned char> out;
    auto put32 = [&](uint32_t v) {
        // Lowest byte first, because every number in a RIFF file is little-endian.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size counts what follows this field: 4 bytes for WAVE, 24 for the fmt chunk, 8 for
    // the data header, then two bytes per frame. Two seconds at 22050 Hz is 44100 frames, so
    // 88236.
    put32(36 + frames * 2);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(sampleRate);
    put32(sampleRate * 2);
    put16(2);
    put16(16);
    tag("data");
    put32(frames * 2);
    // Going through int16_t keeps the negative half of the wave as two's complement; a negative
    // double cast straight to an unsigned type is undefined.
    for (int i = 0; i < frames; ++i)
        put16(static_cast<uint16_t>(static_cast<int16_t>(3000 * std::sin(i * 0.05))));
    return out;
}

class SoundEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wav_ = (dir_ / "tone.wav").string();
        ASSERT_TRUE(FileUtils::instance().writeDataToFile(makeWav(22050, 2.0f), wav_));
        sound().setObserver([this](const std::string& e) { events_.push_back(e); });
    }
    // The observer goes first: it captures this fixture, which the engine outlives, and clearing
    // it before end() keeps that call out of events_.
    void TearDown() override {
        sound().setObserver(nullptr);
        sound().setPostMix(nullptr);
        sound().end();
    }
    static SoundEngine& sound() { return SoundEngine::instance(); }

    testsupport::TempDir temp_{"hq-sound"};
    // Initialised from temp_, so it must stay declared after it.
    const fs::path dir_ = temp_.path();
    std::string wav_;
    std::vector<std::string> events_;
};

TEST_F(SoundEngineTest, ObserverSeesEveryRequestEvenWithoutADevice) {
    ASSERT_FALSE(sound().isOpen());
    EXPECT_EQ(sound().playEffect("music/e2.mp3", 1.0f, 0.0f, 4.0f), -1);
    sound().playBackgroundMusic("music/home.mp3", true);
    EXPECT_TRUE(sound().isBackgroundMusicPlaying()) << "silent, but the request stands";
    sound().pauseBackgroundMusic();
    EXPECT_FALSE(sound().isBackgroundMusicPlaying());
    sound().resumeBackgroundMusic();
    EXPECT_TRUE(sound().isBackgroundMusicPlaying());
    sound().stopBackgroundMusic();
    EXPECT_FALSE(sound().isBackgroundMusicPlaying());
    sound().end();
    // The refused effect is logged as well, while the isBackgroundMusicPlaying() queries leave no
    // entry. "end" appears because the test calls end() itself, with the observer still attached.
    const std::vector<std::string> want = {"effect music/e2.mp3 pitch=1 pan=0 gain=4",
                                           "music music/home.mp3 loop=1",
                                           "pause",
                                           "resume",
                                           "stop",
                                           "end"};
    EXPECT_EQ(events_, want);
}

TEST_F(SoundEngineTest, EffectsPlayFromOneDecodedCopy) {
    ASSERT_TRUE(sound().open(44100, 256));
    EXPECT_EQ(sound().bufferFrames(), 256);
    EXPECT_GT(sound().sampleRate(), 0);
    const int first = sound().playEffect(wav_, 1.0f, -1.0f, 0.5f);
    const int second = sound().playEffect(wav_, 1.0f, 1.0f, 4.0f);
    EXPECT_GE(first, 0);
    EXPECT_GE(second, 0);
    EXPECT_NE(first, second) << "overlapping effects get their own channels";
    EXPECT_EQ(sound().cachedEffectCount(), 1);
    // Neither path names an existing file, so both calls give -1 and the cache count stays at one.
    EXPECT_EQ(sound().playEffect((dir_ / "missing.wav").string()), -1);
    EXPECT_EQ(sound().playEffect(dir_.string() + "/tone.wav.not"), -1);
    EXPECT_EQ(sound().cachedEffectCount(), 1);
    // Relies on the two-second tone still sounding here: a copy in use survives the unload.
    sound().unloadEffects();
    EXPECT_EQ(sound().cachedEffectCount(), 1) << "still playing";
}

// Here the file exists and can be read, but its nine bytes hold no audio; the failed decode must
// not leave a cache entry behind.
TEST_F(SoundEngineTest, UndecodableDataIsNotAnEffect) {
    const std::string junk = (dir_ / "junk.mp3").string();
    ASSERT_TRUE(FileUtils::instance().writeDataToFile({'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd'}, junk));
    ASSERT_TRUE(sound().open());
    EXPECT_EQ(sound().playEffect(junk), -1);
    EXPECT_EQ(sound().cachedEffectCount(), 0);
}

TEST_F(SoundEngineTest, BackgroundMusicPausesResumesAndStops) {
    ASSERT_TRUE(sound().open());
    sound().playBackgroundMusic(wav_, true);
    EXPECT_TRUE(sound().isBackgroundMusicPlaying());
    sound().pauseBackgroundMusic();
    EXPECT_FALSE(sound().isBackgroundMusicPlaying());
    sound().resumeBackgroundMusic();
    EXPECT_TRUE(sound().isBackgroundMusicPlaying());
    sound().stopBackgroundMusic();
    EXPECT_FALSE(sound().isBackgroundMusicPlaying());
    sound().playBackgroundMusic(wav_, false);
    EXPECT_TRUE(sound().isBackgroundMusicPlaying());
    // Ends while the unlooped tone is still playing, so end() itself has to clear the playing
    // state.
    sound().end();
    EXPECT_FALSE(sound().isOpen());
    EXPECT_FALSE(sound().isBackgroundMusicPlaying());
}

TEST_F(SoundEngineTest, PackagedMp3EffectsAndMusicDecode) {
    FileUtils& files = FileUtils::instance();
    // The package root belongs to the shared FileUtils, so it is put back both on the skip path
    // and at the end.
    const std::string previousRoot = files.packageRoot();
    files.setPackageRoot(HQ_PACKAGE_DIR);
    if (!files.isFileExist("music/e2.mp3") || !files.isFileExist("music/home.mp3")) {
        files.setPackageRoot(previousRoot);
        GTEST_SKIP() << "the package has no music yet";
    }
    ASSERT_TRUE(sound().open());
    EXPECT_GE(sound().playEffect("music/e2.mp3", 1.0f, 0.0f, 4.0f), 0);
    EXPECT_EQ(sound().cachedEffectCount(), 1);
    sound().playBackgroundMusic("music/home.mp3", true);
    EXPECT_TRUE(sound().isBackgroundMusicPlaying());
    files.setPackageRoot(previousRoot);
}

TEST_F(SoundEngineTest, PostMixHookMixesFloatStereoIntoTheOutput) {
    // Atomic because the hook runs on another thread while the test polls.
    std::atomic<int> calls{0};
    std::atomic<int> lastFrames{0};
    sound().setPostMix([&](float* stereo, int frames) {
        // The buffer is interleaved stereo, two floats per frame: 256 frames make 512 samples.
        // Adding zero touches each one without changing the sound.
        for (int i = 0; i < frames * 2; ++i)
            stereo[i] += 0.0f;
        // Stored before calls goes up, so once the test has seen a call, lastFrames holds a real
        // count.
        lastFrames = frames;
        ++calls;
    });
    ASSERT_TRUE(sound().open(44100, 256));  // a hook set before opening is installed by open()
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Polls up to a deadline, so a quick device finishes early and a silent one fails the check
    // below instead of hanging.
    while (calls < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(calls.load(), 2);
    EXPECT_GT(lastFrames.load(), 0);
    EXPECT_EQ(sound().bufferFrames(), lastFrames.load()) << "the buffer reported is the one the device takes";
    // The lambda refers to this function's locals, so it is unhooked before they go away. At 44100
    // Hz a 256-frame buffer lasts about 5.8 ms, so the 50 ms wait spans about eight buffers in
    // which a stray call would show.
    sound().setPostMix(nullptr);
    const int after = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls.load(), after) << "an unhooked function is never called again";
}

}  // namespace
}  // namespace engine
