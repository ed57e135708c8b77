// Playing a parsed song: the melody cursor, the pair count, the song clock and the sounding-note table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MidiTestSupport.h"
#include "midi/MIDISong.h"

using namespace miditest;

namespace {

// Ticks are absolute and must not fall from one event to the next: melodySong subtracts neighbours
// as unsigned numbers, so a step backwards would wrap round to a huge delta.
struct MelodyEvent {
    bool on;
    int note;
    uint32_t tick;
};

/// A one-track song on a violin (program 40) with the given note-ons and note-offs at absolute ticks.
Bytes melodySong(const std::vector<MelodyEvent>& events, int division = 480) {
    Track t;
    // The program change comes before the notes, because notes read before a string program is set
    // stay out of the melody list.
    t.program(0, 0, 40);
    uint32_t now = 0;
    for (const MelodyEvent& e : events) {
        if (e.on) {
            t.on(e.tick - now, 0, e.note);
        } else {
            t.off(e.tick - now, 0, e.note);
        }
        now = e.tick;
    }
    t.end();
    return file(0, division, {t});
}

class MelodyCursorTest : public MidiFixture {
  protected:
    // on and off keep -1 when the cursor returns no pair, which is what the tables expect as the
    // note of a failed call.
    struct Pair {
        int result;
        int on = -1, off = -1;
        float gap;
        bool finished;
    };

    int parse(const Bytes& bytes) { return song_.Parse(bytes.data(), bytes.size()); }

    Pair next() {
        MIDINote on, off;
        Pair p{};
        p.gap = -1.0f;  // a sentinel: the cursor writes the gap only for a gap of at least one tick
        p.finished = false;
        p.result = song_.nextVoilinNote(on, off, p.gap, p.finished);
        if (p.result == 1) {
            p.on = on.note;
            p.off = off.note;
            EXPECT_TRUE(on.isNoteOn());
            EXPECT_TRUE(off.isNoteOff());
        }
        return p;
    }

    MIDISong song_;
};

TEST_F(MelodyCursorTest, PairsFromTheMelodyList) {
    struct Expect {
        int result, note;
        float gap;
        bool finished;
    };
    // Division 480 makes an eighth note 240 ticks. In the gap case the first note starts at 480,
    // giving 2.0; the second starts 240 ticks after the note-off at 960, giving 1.0; the third
    // starts right on the note-off at 1440, so nothing is written and the sentinel stays. The
    // fourth call starts over and measures from tick 0 again, not from the last note-off.
    const struct {
        const char* name;
        std::vector<MelodyEvent> events;
        int pairCount;
        std::vector<Expect> calls;
    } cases[] = {
        {"joined notes report no gap; the last pair finishes the pass",
         {{true, 60, 0}, {false, 60, 240}, {true, 62, 240}, {false, 62, 480}},
         2,
         {{1, 60, -1, false}, {1, 62, -1, true}, {1, 60, -1, false}}},
        {"of overlapping notes only the last note-on pairs",
         {{true, 60, 0}, {true, 64, 0}, {false, 60, 240}, {false, 64, 240}},
         1,
         {{1, 64, -1, true}}},
        {"a note-on without its note-off ends the melody for good",
         {{true, 60, 0}, {false, 60, 240}, {true, 62, 240}, {true, 64, 480}},
         1,
         {{1, 60, -1, false}, {0, -1, 1.0f, false}, {0, -1, -1, false}}},  // the scan still wrote a gap
        {"a trailing note-on is never reached",
         {{true, 60, 0}, {false, 60, 240}, {true, 62, 480}},
         1,
         {{1, 60, -1, true}, {1, 60, -1, true}}},
        {"gaps in eighth notes, from the start of the song on each pass",
         {{true, 60, 480},
          {false, 60, 960},
          {true, 62, 1200},
          {false, 62, 1440},
          {true, 64, 1440},
          {false, 64, 1680}},
         3,
         {{1, 60, 2.0f, false}, {1, 62, 1.0f, false}, {1, 64, -1, true}, {1, 60, 2.0f, false}}},
        {"an empty melody", {}, 0, {{0, -1, -1, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(parse(melodySong(c.events)), 1);
        EXPECT_EQ(song_.getMelodyPairCount(), c.pairCount);
        // The same song is parsed again for each case, so Parse itself has to bring the cursor
        // back from wherever the case before left it.
        EXPECT_EQ(song_.getMelodyCursor(), 0);
        for (size_t i = 0; i < c.calls.size(); ++i) {
            SCOPED_TRACE(i);
            const Pair p = next();
            EXPECT_EQ(p.result, c.calls[i].result);
            EXPECT_EQ(p.on, c.calls[i].note);
            EXPECT_EQ(p.off, c.calls[i].note);
            EXPECT_FLOAT_EQ(p.gap, c.calls[i].gap);
            EXPECT_EQ(p.finished, c.calls[i].finished);
        }
    }
}

// The second note-on has no note-off, so the cursor stops after note 60 and returns 0 from then
// on. That makes a rewind visible: note 60 comes back only if the cursor really returned to the
// start.
TEST_F(MelodyCursorTest, RewindsRestartTheCursor) {
    ASSERT_EQ(parse(melodySong({{true, 60, 0}, {false, 60, 240}, {true, 62, 240}, {true, 64, 480}})), 1);
    EXPECT_EQ(next().result, 1);
    EXPECT_EQ(next().result, 0);
    song_.ReadyBGMusic();  // the accompaniment only
    EXPECT_EQ(next().result, 0);
    song_.Ready();
    EXPECT_EQ(next().on, 60);
    EXPECT_EQ(next().result, 0);
    song_.Reset();
    EXPECT_EQ(next().on, 60);
}

// The list reads on, off, off, on, off: the extra note-off at 480 adds no pair and does not spoil
// the pairing of note 62.
TEST_F(MelodyCursorTest, PairCountLogsAStrayNoteOff) {
    captureLog();
    ASSERT_EQ(parse(melodySong(
                  {{true, 60, 0}, {false, 60, 240}, {false, 60, 480}, {true, 62, 480}, {false, 62, 720}})),
              1);
    EXPECT_EQ(song_.getMelodyPairCount(), 2);
    EXPECT_TRUE(logged("off with no on! "));
}

// Melody on track 0 (violin, channel 0), accompaniment on track 1 (piano, channel 1); 120 bpm, division 480.
Bytes duet() {
    // No tempo is written, so the default applies and 480 ticks last 0.5 s. Both first notes end
    // at 0.5 s; note 50 starts at 1.0 s without a note-off, so track 1 ends right there.
    return file(
        1, 480,
        {Track().program(0, 0, 40).on(0, 0, 72).off(480, 0, 72).end(),
         Track().program(0, 1, 0).control(0, 1, 7, 90).on(0, 1, 48).off(480, 1, 48).on(480, 1, 50).end()});
}

class PlayUpdateTest : public MelodyCursorTest {
  protected:
    void SetUp() override {
        MelodyCursorTest::SetUp();
        ASSERT_EQ(parse(duet()), 1);
        song_.Play();
    }
};

TEST_F(PlayUpdateTest, TheGameLoopPlaysTheAccompanimentOnly) {
    captureLog();
    // The second argument lets the melody track's notes sound, the third turns note sound on as a
    // whole. Without the melody, track 0 still sends its program change; its note 72 is held back.
    EXPECT_FALSE(song_.PlayUpdate(0.1, false, true));
    EXPECT_DOUBLE_EQ(song_.getSongClock(), 0.1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"sendProgramChange 0,40", "sendProgramChange 1,0",
                                                 "sendControlChange 1,7,90", "sendNoteOn 1,48,100"}));
    EXPECT_TRUE(logged("Ignore track event: for Track Index:0"));
    EXPECT_TRUE(song_.isNoteSounding(1, 48));
    EXPECT_FALSE(song_.isNoteSounding(0, 72));
}

TEST_F(PlayUpdateTest, ThePreviewPlaysEverythingAndStopsWhatSounds) {
    EXPECT_FALSE(song_.PlayUpdate(0.1, true, true));
    EXPECT_TRUE(song_.isNoteSounding(0, 72));
    EXPECT_TRUE(song_.isNoteSounding(1, 48));
    host_->clear();
    // StopAllTracks works from the sounding-note table: it sends a note-off with velocity 0 for
    // both marked notes, where the file's own note-offs carry 64, and clears the marks, so a
    // second stop has nothing to send.
    song_.StopAllTracks();
    EXPECT_EQ(calls(), (std::vector<std::string>{"sendNoteOff 0,72,0", "sendNoteOff 1,48,0"}));
    EXPECT_FALSE(song_.isNoteSounding(0, 72));
    host_->clear();
    song_.StopAllTracks();
    EXPECT_TRUE(calls().empty());
}

TEST_F(PlayUpdateTest, MutedSoundStillKeepsProgramsAndTheClock) {
    // A mark set by hand on a channel the song does not use; it is still there after the muted
    // update, so muting does not wipe the table.
    song_.markNoteOn(3, 10, true);
    EXPECT_FALSE(song_.PlayUpdate(0.7, true, false));
    EXPECT_DOUBLE_EQ(song_.getSongClock(), 0.7);
    EXPECT_EQ(calls(), (std::vector<std::string>{"sendProgramChange 0,40", "sendProgramChange 1,0",
                                                 "sendControlChange 1,7,90"}));
    EXPECT_TRUE(song_.isNoteSounding(3, 10));
    EXPECT_FALSE(song_.isNoteSounding(1, 48));
}

TEST_F(PlayUpdateTest, EventsComeDueOneMillisecondEarlyAndTracksEnd) {
    ASSERT_FALSE(song_.PlayUpdate(0.4985, true, true));  // the 0.5 s note-offs are 1.5 ms away
    host_->clear();
    ASSERT_FALSE(song_.PlayUpdate(0.0006, true, true));  // now 0.9 ms away: due
    EXPECT_EQ(calls(), (std::vector<std::string>{"sendNoteOff 0,72,64", "sendNoteOff 1,48,64"}));
    EXPECT_FALSE(song_.isNoteSounding(1, 48));
    // Track 0 has sent its end of track; track 1 still has a note at 1.0 s.
    EXPECT_DOUBLE_EQ(song_.getTrack(0)->RealTime(), 1000000.0);
    // The clock goes from 0.4991 to 0.7991 s, short of the note at 1.0 s, and then to 1.0991 s,
    // past it; PlayUpdate returns true once both tracks are finished.
    EXPECT_FALSE(song_.PlayUpdate(0.3, true, true));
    EXPECT_TRUE(song_.PlayUpdate(0.3, true, true));
    EXPECT_TRUE(song_.getTrack(1)->isDone());
    host_->clear();
    EXPECT_TRUE(song_.PlayUpdate(100.0, true, true));
    EXPECT_TRUE(calls().empty());
    // A rewind makes everything due again from the start.
    song_.ReadyBGMusic();
    EXPECT_DOUBLE_EQ(song_.getSongClock(), 0.0);
    // A step of 0 is enough, as events at time 0 are already due. No calls were recorded before
    // it, so the front one is the first sent after the rewind.
    EXPECT_FALSE(song_.PlayUpdate(0.0, true, true));
    EXPECT_EQ(calls().front(), "sendProgramChange 0,40");
}

// The table covers channels 0 to 15 and keys 0 to 127; channel 16, key 128 and channel -1 lie just
// outside and mark nothing.
TEST_F(PlayUpdateTest, SoundingTableIgnoresNotesOutOfRange) {
    song_.markNoteOn(16, 10, true);
    song_.markNoteOn(0, 128, true);
    song_.markNoteOn(-1, 5, true);
    song_.StopAllTracks();
    EXPECT_TRUE(calls().empty());
    // The highest valid entry. Ready clears it without sending a note-off, so the stop that
    // follows finds nothing.
    song_.markNoteOn(15, 127, true);
    song_.Ready();
    song_.StopAllTracks();
    EXPECT_TRUE(calls().empty());
}

}  // namespace
