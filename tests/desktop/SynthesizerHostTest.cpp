// The desktop synthesizer: the host class's seven methods reach FluidSynth, early messages are queued or
// dropped as documented, and a missing or damaged SoundFont gives way to a default one, with a word.

#include "desktop/SynthesizerHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/HostBridge.h"
#include "engine/SoundEngine.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "midi/MIDIDriver.h"

namespace {

using desktop::SynthesizerHost;
constexpr int kRate = 44100;
constexpr int kBlock = 256;
const char* const kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::vector<float> render(SynthesizerHost& host, int frames) {
    std::vector<float> out(size_t(2 * frames));
    for (int done = 0; done < frames; done += kBlock) {
        host.renderOffline(out.data() + 2 * done, std::min(kBlock, frames - done));
    }
    return out;
}

/// Below this the synthesizer is silent (its reverb keeps a tiny noise floor against denormals).
constexpr float kSilent = 1e-5f;

float peak(const std::vector<float>& samples, size_t from = 0) {
    float p = 0.0f;
    for (size_t i = from; i < samples.size(); ++i) {
        p = std::max(p, std::fabs(samples[i]));
    }
    return p;
}

/// Rising zero crossings of the left channel per second.
double crossingsPerSecond(const std::vector<float>& stereo) {
    int crossings = 0;
    for (size_t i = 2; i < stereo.size(); i += 2) {
        crossings += stereo[i - 2] < 0.0f && stereo[i] >= 0.0f;
    }
    return crossings / (stereo.size() / 2.0 / kRate);
}

class SynthesizerHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kTimGM)) {
            GTEST_SKIP() << "no " << kTimGM
                         << " (Debian package timgm6mb-soundfont); skipping synthesizer tests";
        }
    }
    void TearDown() override {
        engine::HostBridge::instance().setBackend(nullptr);
        CSingleton<MIDIDriver>::releaseInstance();
    }

    /// A host with the default font, loaded and ready, not attached to any audio device.
    std::unique_ptr<SynthesizerHost> readyHost() {
        auto host = std::make_unique<SynthesizerHost>();
        host->setSoundFontPath(kTimGM);
        EXPECT_TRUE(host->start(kRate, false));
        EXPECT_TRUE(host->waitUntilReady(10000));
        return host;
    }
};

TEST_F(SynthesizerHostTest, TheGamesNotesSoundThroughTheHostBridge) {
    auto host = readyHost();
    auto registry = std::make_unique<engine::HostRegistry>();
    host->registerOn(*registry);
    const std::pair<const char*, const char*> methods[] = {
        {"sendNoteOn", "(III)V"},
        {"sendNoteOff", "(III)V"},
        {"sendPolyphonicKeyPressure", "(III)V"},
        {"sendControlChange", "(III)V"},
        {"sendPitchBend", "(III)V"},
        {"sendProgramChange", "(II)V"},
        {"sendChannelPressure", "(II)V"},
    };
    for (const auto& [name, signature] : methods) {
        EXPECT_GE(registry->findStaticMethod(SynthesizerHost::kClassPath, name, signature), 0) << name;
    }
    engine::HostBridge::instance().setBackend(std::move(registry));

    MIDIDriver* driver = CSingleton<MIDIDriver>::getInstance();
    EXPECT_LT(peak(render(*host, 4 * kBlock)), kSilent);
    driver->sendProgramChange(0, 40);
    driver->sendNoteOn(0, 69, 100);
    const std::vector<float> held = render(*host, kRate / 2);
    const float loud = peak(held);
    EXPECT_GT(loud, 0.02f);
    driver->sendNoteOff(0, 69, 0);
    const std::vector<float> released = render(*host, 3 * kRate);
    // The tail (release and reverb) dies away: the last block is far below the note.
    EXPECT_LT(peak(released, released.size() - 2 * kBlock), loud * 0.01f);
}

TEST_F(SynthesizerHostTest, ControllersBendAndPressureShapeTheSound) {
    // Each case renders the same held note after one message and compares it with the plain note.
    auto noteAfter = [&](auto message, int key = 69) {
        auto host = readyHost();
        host->sendProgramChange(0, 79);     // ocarina: close to a sine, so zero crossings give the pitch
        host->sendControlChange(0, 91, 0);  // no reverb
        host->sendControlChange(0, 93, 0);  // no chorus
        message(*host);
        host->sendNoteOn(0, key, 100);
        return render(*host, kRate);
    };
    const std::vector<float> plain = noteAfter([](SynthesizerHost&) {});
    ASSERT_GT(peak(plain), 0.02f);
    EXPECT_EQ(noteAfter([](SynthesizerHost&) {}), plain);  // rendering is repeatable

    EXPECT_LT(peak(noteAfter([](SynthesizerHost& h) { h.sendControlChange(0, 7, 0); })), peak(plain) * 0.01f);

    const double bent =
        crossingsPerSecond(noteAfter([](SynthesizerHost& h) { h.sendPitchBend(0, 0x7F, 0x7F); }));
    const double twoUp = crossingsPerSecond(noteAfter([](SynthesizerHost&) {}, 71));
    EXPECT_NEAR(bent / twoUp, 1.0, 0.01);  // a full bend up is two semitones
    EXPECT_GT(bent / crossingsPerSecond(plain), 1.05);

    EXPECT_NE(noteAfter([](SynthesizerHost& h) { h.sendChannelPressure(0, 127); }),
              plain);  // pressure vibrato
    EXPECT_NE(noteAfter([](SynthesizerHost& h) { h.sendProgramChange(0, 0); }), plain);
    // Polyphonic pressure has no default effect in a General MIDI font; it must simply be accepted.
    EXPECT_GT(peak(noteAfter([](SynthesizerHost& h) { h.sendPolyphonicKeyPressure(0, 69, 127); })), 0.02f);
}

TEST_F(SynthesizerHostTest, MessagesBeforeTheFontAreQueuedAndNotesDropped) {
    SynthesizerHost early;
    early.setSoundFontPath(kTimGM);
    early.sendProgramChange(0, 40);
    early.sendControlChange(0, 10, 0);  // pan hard left
    early.sendNoteOn(0, 60, 100);       // would sound late: dropped
    ASSERT_TRUE(early.start(kRate, false));
    ASSERT_TRUE(early.waitUntilReady(10000));
    EXPECT_LT(peak(render(early, 8 * kBlock)), kSilent);
    early.sendNoteOn(0, 69, 100);
    const std::vector<float> queued = render(early, kRate / 2);

    auto late = readyHost();
    EXPECT_LT(peak(render(*late, 8 * kBlock)), kSilent);
    late->sendProgramChange(0, 40);
    late->sendControlChange(0, 10, 0);
    late->sendNoteOn(0, 69, 100);
    EXPECT_EQ(render(*late, kRate / 2), queued);

    auto piano = readyHost();
    render(*piano, 8 * kBlock);
    piano->sendNoteOn(0, 69, 100);
    EXPECT_NE(render(*piano, kRate / 2), queued);
}

TEST_F(SynthesizerHostTest, AFileThatIsNoSoundFontIsReportedAndTheDefaultPlaysInstead) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* said;
    };
    // Text is refused at once; a file with a SoundFont's header but nothing readable behind it fails
    // when the loader reads it.
    const Case cases[] = {
        {"text", "this is not a SoundFont", "is not a SoundFont, so the music plays with "},
        {"header", std::string("RIFF\x20\0\0\0sfbkLIST", 16) + std::string(64, 'x'),
         "cannot be read as a SoundFont, so the music plays with "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = std::filesystem::temp_directory_path() / ("hq_not_a_font_" + std::string(c.name));
        std::ofstream(path, std::ios::binary) << c.bytes;
        SynthesizerHost host;
        host.setSoundFontPath(path.string());
        std::vector<std::string> notices;
        std::mutex guard;
        host.setNoticeHandler([&](const std::string& notice) {
            std::lock_guard lock(guard);
            notices.push_back(notice);
        });
        testing::internal::CaptureStderr();
        EXPECT_TRUE(host.start(kRate, false));
        EXPECT_TRUE(host.waitUntilReady(10000));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("silent"), std::string::npos) << said;
        EXPECT_EQ(said.find("fluidsynth"), std::string::npos) << "the library's own messages stay in the log";
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(path.string()), std::string::npos);
        host.sendProgramChange(0, 40);
        host.sendNoteOn(0, 69, 100);
        EXPECT_GT(peak(render(host, kRate / 4)), 0.01f);
        std::filesystem::remove(path);
    }
}

TEST_F(SynthesizerHostTest, SoundFontChoice) {
    SynthesizerHost host;
    unsetenv("HQ_SOUNDFONT");
    EXPECT_EQ(host.resolveSoundFontPath(), kTimGM);
    setenv("HQ_SOUNDFONT", "/usr/share/sounds/sf2/FluidR3_GM.sf2", 1);
    if (std::filesystem::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2")) {
        EXPECT_EQ(host.resolveSoundFontPath(), "/usr/share/sounds/sf2/FluidR3_GM.sf2");
    }
    host.setSoundFontPath(kTimGM);  // the command line wins over the environment
    EXPECT_EQ(host.resolveSoundFontPath(), kTimGM);
    host.setSoundFontPath("/no/such/font.sf2");  // a wrong path falls back
    setenv("HQ_SOUNDFONT", "/no/such/either.sf2", 1);
    EXPECT_EQ(host.resolveSoundFontPath(), kTimGM);
    unsetenv("HQ_SOUNDFONT");
}

TEST_F(SynthesizerHostTest, OnTheSharedOutputOrWithoutOne) {
    engine::SoundEngine& output = engine::SoundEngine::instance();
    {
        SynthesizerHost host;
        host.setSoundFontPath(kTimGM);
        if (!output.isOpen()) {
            testing::internal::CaptureStderr();
            EXPECT_FALSE(host.start());
            EXPECT_NE(testing::internal::GetCapturedStderr().find("music is silent: no audio device"),
                      std::string::npos);
            EXPECT_TRUE(host.hasFailed());
            host.sendNoteOn(0, 60, 100);
        }
    }
    if (!output.open(kRate, kBlock)) {
        GTEST_SKIP() << "no audio device, not even the dummy driver";
    }
    {
        SynthesizerHost host;
        host.setSoundFontPath(kTimGM);
        ASSERT_TRUE(host.start());
        EXPECT_EQ(host.sampleRate(), output.sampleRate());
        ASSERT_TRUE(host.waitUntilReady(10000));
        host.sendNoteOn(0, 60, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        host.sendNoteOff(0, 60, 0);
    }  // detaches from the running output before the synthesizer goes
    output.end();
}

// The font loader creates the synthesizer inside SDL's audio, so the sound engine must not shut that down
// under it: ending the output (as a run of a frame or two does, long before the font is in) first waits
// for the loader.
TEST_F(SynthesizerHostTest, TheOutputEndsOnlyAfterTheFontLoader) {
    engine::SoundEngine& output = engine::SoundEngine::instance();
    if (!output.open(kRate, kBlock)) {
        GTEST_SKIP() << "no audio device, not even the dummy driver";
    }
    SynthesizerHost host;
    host.setSoundFontPath(kTimGM);
    ASSERT_TRUE(host.start());
    output.end();
    EXPECT_TRUE(host.isReady() || host.hasFailed());
}

}  // namespace
