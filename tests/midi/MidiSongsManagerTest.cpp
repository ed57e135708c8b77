// The playback manager: loading songs from the package, the tile notes with the sound switch, and the listen
// preview on the scheduler with its "listen" notification.

#include "midi/MidiSongsManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MidiTestSupport.h"
#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "songdata/Audio.h"
#include "support/TestHost.h"

using namespace miditest;

namespace {

// Runs the playback manager against files written into a test package and compares what reaches
// the synthesizer's host class, as ordered lines of text. Each test loads a song through the
// fixture, then drives it in one of three ways: single tile notes, manual clock updates, or the
// preview that the scheduler advances on every step. Recorded calls and notifications add up over
// a test, so expected lists and counts cover everything since its start or the last clear. The
// manager, driver and audio objects are singletons, so the fixture releases them after each test.
std::string asText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// 120 bpm, division 480: a violin melody (track 0) and a piano accompaniment (track 1) of one second.
Bytes previewSong() {
    // There is no tempo event, so the default of 120 bpm applies and 480 ticks last 0.5 s. Times
    // are deltas: note 72 sounds from 0 to 0.5 s, note 74 from 0.5 to 1.0 s, and note 48 for the
    // whole 960 ticks, 1.0 s.
    return file(1, 480,
                {Track().program(0, 0, 40).on(0, 0, 72).off(480, 0, 72).on(0, 0, 74).off(480, 0, 74).end(),
                 Track().program(0, 1, 0).on(0, 1, 48).off(960, 1, 48).end()});
}

class MidiSongsManagerTest : public hqtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        host().acceptClass(MIDIDriver::kClassPath);
        writePackageFile("songs/duet.mid", asText(previewSong()));
        writePackageFile("songs/broken.mid", "MThd but not really");
        manager_ = CSingleton<MidiSongsManager>::getInstance();
    }
    void TearDown() override {
        // loadSong hands its caller a reference, and this gives back the one held for each loaded
        // song.
        for (MIDISong* song : songs_) {
            song->release();
        }
        CSingleton<MidiSongsManager>::releaseInstance();
        CSingleton<MIDIDriver>::releaseInstance();
        Audio::releaseInstance();
        EngineTest::TearDown();
    }

    // Tests load through this helper so that TearDown can release the song. A file that does not
    // parse still yields a song to release; a missing one yields null, which is not stored.
    MIDISong* load(const std::string& path) {
        MIDISong* song = manager_->loadSong(path);
        if (song != nullptr) {
            songs_.push_back(song);
        }
        return song;
    }

    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& call : const_cast<MidiSongsManagerTest*>(this)->host().calls()) {
            if (call.classPath != MIDIDriver::kClassPath) {
                continue;
            }
            std::string s = call.name;
            for (size_t i = 0; i < call.args.size(); ++i) {
                // std::get throws if an argument is not an int, so an unexpected argument type
                // fails the test. Arguments 0, 72 and 110 become "sendNoteOn 0,72,110".
                s += (i == 0 ? " " : ",") + std::to_string(std::get<int>(call.args[i]));
            }
            out.push_back(s);
        }
        return out;
    }

    int listenPosts() const {
        int n = 0;
        for (const std::string& name : notificationNames()) {
            n += name == "listen";
        }
        return n;
    }

    // The key and the target together identify the timer, so the manager must be the object that
    // scheduled it.
    bool previewScheduled() const {
        return engine::Director::instance().getScheduler().isScheduled(MidiSongsManager::kPreviewKey,
                                                                       manager_);
    }

    MidiSongsManager* manager_ = nullptr;
    std::vector<MIDISong*> songs_;
};

TEST_F(MidiSongsManagerTest, LoadingMakesTheSongCurrentEvenWhenItDoesNotParse) {
    MIDISong* duet = load("songs/duet.mid");
    ASSERT_NE(duet, nullptr);
    EXPECT_EQ(manager_->getCurrentSong(), duet);
    EXPECT_TRUE(duet->isValid());
    EXPECT_EQ(duet->getMelodyPairCount(), 2);
    EXPECT_NE(duet->getSendBuffer(), nullptr);

    MIDISong* broken = load("songs/broken.mid");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(manager_->getCurrentSong(), broken);
    // One box in total also shows that loading the valid song raised none.
    ASSERT_EQ(messageBoxes().size(), 1u);
    EXPECT_EQ(messageBoxes()[0].title, "Error");
    MIDINote on, off;
    float gap = 0;
    bool finished = false;
    EXPECT_EQ(manager_->nextVoilinNote(on, off, gap, finished), 0);

    // A failed load clears the current song instead of keeping the previous one, and the calls
    // below must cope with having none.
    EXPECT_EQ(load("songs/missing.mid"), nullptr);
    EXPECT_EQ(manager_->getCurrentSong(), nullptr);
    EXPECT_EQ(manager_->nextVoilinNote(on, off, gap, finished), 0);
    EXPECT_FALSE(manager_->PlayUpdate(1.0, false));
    EXPECT_EQ(manager_->playSong(), 0);
    EXPECT_FALSE(previewScheduled());
}

TEST_F(MidiSongsManagerTest, TileNotesFollowTheSoundSwitch) {
    MIDISong* song = load("songs/duet.mid");
    MIDINote on, off;
    float gap = 0;
    bool finished = false;
    ASSERT_EQ(manager_->nextVoilinNote(on, off, gap, finished), 1);

    Audio::getInstance()->setSoundCanPlay(false);
    manager_->playNote(&on);
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(song->isNoteSounding(0, 72));
    manager_->stopSong();
    EXPECT_TRUE(sent().empty());  // nothing was recorded as sounding

    Audio::getInstance()->setSoundCanPlay(true);
    manager_->playNote(&on);
    EXPECT_TRUE(song->isNoteSounding(0, 72));
    manager_->playNote(&off);
    EXPECT_FALSE(song->isNoteSounding(0, 72));
    manager_->playNote(&on);
    manager_->playNote(nullptr);
    manager_->stopSong();
    // The two note-offs differ in velocity: 64 comes from the song's own event, 0 from stopSong
    // silencing a note still sounding. The null note adds no call.
    EXPECT_EQ(sent(), (std::vector<std::string>{"sendNoteOn 0,72,110", "sendNoteOff 0,72,64",
                                                "sendNoteOn 0,72,110", "sendNoteOff 0,72,0"}));
}

TEST_F(MidiSongsManagerTest, ThePlayLoopsClockHonoursTheSoundSwitch) {
    load("songs/duet.mid");
    Audio::getInstance()->setSoundCanPlay(false);
    EXPECT_FALSE(manager_->PlayUpdate(0.1, false));
    // The switch holds back notes but not program changes.
    EXPECT_EQ(sent(), (std::vector<std::string>{"sendProgramChange 0,40", "sendProgramChange 1,0"}));
    Audio::getInstance()->setSoundCanPlay(true);
    manager_->resetBGMusic();
    host().clear();
    EXPECT_FALSE(manager_->PlayUpdate(0.1, false));
    // Only the accompaniment note is sent; unlike the preview, this clock leaves melody note 72 to
    // playNote.
    EXPECT_EQ(sent(), (std::vector<std::string>{"sendProgramChange 0,40", "sendProgramChange 1,0",
                                                "sendNoteOn 1,48,100"}));
    // The clock reaches 0.1 + 1.0 = 1.1 s, past the last event at 1.0 s, so the update reports the
    // end.
    EXPECT_TRUE(manager_->PlayUpdate(1.0, false));
}

TEST_F(MidiSongsManagerTest, StopSongAlwaysPostsListen) {
    manager_->stopSong();
    EXPECT_EQ(listenPosts(), 1);
    load("songs/duet.mid");
    manager_->stopSong();
    EXPECT_EQ(listenPosts(), 2);
    EXPECT_FALSE(manager_->getIsSongPlaying());
}

TEST_F(MidiSongsManagerTest, PreviewPlaysTheWholeSongAndStopsItselfOnce) {
    load("songs/duet.mid");
    Audio::getInstance()->setSoundCanPlay(false);  // the preview plays whatever the switch says
    ASSERT_EQ(manager_->playSong(), 1);
    EXPECT_TRUE(manager_->getIsSongPlaying());
    EXPECT_TRUE(previewScheduled());
    step(0.25);
    EXPECT_EQ(sent(), (std::vector<std::string>{"sendProgramChange 0,40", "sendNoteOn 0,72,110",
                                                "sendProgramChange 1,0", "sendNoteOn 1,48,100"}));
    EXPECT_EQ(listenPosts(), 0);
    step(1.0);
    EXPECT_FALSE(manager_->getIsSongPlaying());
    EXPECT_FALSE(previewScheduled());
    EXPECT_EQ(listenPosts(), 1);
    const std::vector<std::string> calls = sent();
    // Velocity 64 shows that the note ended by its own event, not by being cut off.
    EXPECT_EQ(calls.back(), "sendNoteOff 1,48,64");
    for (int channel : {0, 1}) {
        for (int note : {48, 72, 74}) {
            EXPECT_FALSE(manager_->getCurrentSong()->isNoteSounding(channel, note));
        }
    }
    // A further step would post "listen" again if the timer were still running.
    step(1.0);
    EXPECT_EQ(listenPosts(), 1);
}

TEST_F(MidiSongsManagerTest, StartingThePreviewAgainStartsOver) {
    load("songs/duet.mid");
    ASSERT_EQ(manager_->playSong(), 1);
    step(0.6);
    const size_t timers = engine::Director::instance().getScheduler().getTimerCount();
    ASSERT_EQ(manager_->playSong(), 1);
    // An unchanged count means the restart did not leave a second timer beside the first.
    EXPECT_EQ(engine::Director::instance().getScheduler().getTimerCount(), timers);
    EXPECT_DOUBLE_EQ(manager_->getCurrentSong()->getSongClock(), 0.0);
    host().clear();
    step(0.05);
    EXPECT_EQ(sent().front(), "sendProgramChange 0,40");
    // At 0.05 s notes 72 and 48 are both still on, so the stop has something to silence.
    manager_->stopSong();
    EXPECT_FALSE(previewScheduled());
    // Stopping turned off what the preview had started.
    EXPECT_FALSE(manager_->getCurrentSong()->isNoteSounding(0, 72));
    EXPECT_FALSE(manager_->getCurrentSong()->isNoteSounding(1, 48));
}

}  // namespace
