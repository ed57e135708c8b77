// Ticks to seconds: the tempo map, the default tempo, SMPTE timing and the first beat time.

#include <gtest/gtest.h>

#include "MidiTestSupport.h"
#include "midi/MIDISong.h"

using namespace miditest;

namespace {

class TempoMapTest : public MidiFixture {
  protected:
    int parse(const Bytes& bytes) { return song_.Parse(bytes.data(), bytes.size()); }
    double timeOf(size_t track, size_t index) { return song_.getTrack(track)->getEvent(index)->time; }

    MIDISong song_;
};

TEST_F(TempoMapTest, TicksBecomeSecondsAcrossTempoChanges) {
    // 120 bpm for the first beat, then 60 bpm; events on a second track follow the first track's tempo.
    const Bytes bytes = file(1, 480,
                             {Track().tempo(0, 500000).tempo(480, 1000000).end(480),
                              Track().on(0, 0, 60).off(480, 0, 60).on(240, 0, 62).off(240, 0, 62).end()});
    ASSERT_EQ(parse(bytes), 1);
    EXPECT_DOUBLE_EQ(timeOf(1, 0), 0.0);
    EXPECT_DOUBLE_EQ(timeOf(1, 1), 0.5);
    EXPECT_DOUBLE_EQ(timeOf(1, 2), 1.0);
    EXPECT_DOUBLE_EQ(timeOf(1, 3), 1.5);
    EXPECT_DOUBLE_EQ(song_.getFirstBeatTime(), 0.5);
    EXPECT_DOUBLE_EQ(song_.getTrack(0)->getLastEventTime(), 1.5);
    EXPECT_DOUBLE_EQ(song_.CalcRealTime(960), 1.5);
    EXPECT_EQ(song_.getCurrentTempo(), 60);
}

TEST_F(TempoMapTest, TemposAreWholeBeatsPerMinute) {
    const struct {
        uint32_t micros;
        int bpm;
    } cases[] = {{428571, 140}, {500000, 120}, {600000, 100}, {0xFFFFFF, 3}, {1, 60000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.micros);
        ASSERT_EQ(parse(file(0, 96, {Track().tempo(0, c.micros).end(96)})), 1);
        ASSERT_EQ(song_.getTempoChanges().size(), 1u);
        EXPECT_EQ(song_.getTempoChanges()[0].tempo, c.bpm);
        // Times stay finite and exact even where division x tempo leaves 32 bits.
        EXPECT_DOUBLE_EQ(song_.CalcRealTime(96), 60.0 / c.bpm);
    }
}

TEST_F(TempoMapTest, OpeningAndMissingTemposRunAt120) {
    // No Set Tempo at all.
    ASSERT_EQ(parse(file(0, 480, {Track().on(960, 0, 60).end()})), 1);
    EXPECT_DOUBLE_EQ(timeOf(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(song_.getFirstBeatTime(), 0.5);

    // The first change comes at beat 2: the opening beats run at 120, times count from tick 0.
    ASSERT_EQ(parse(file(0, 480, {Track().on(480, 0, 60).tempo(480, 1000000).on(480, 0, 62).end()})), 1);
    EXPECT_DOUBLE_EQ(timeOf(0, 0), 0.5);
    EXPECT_DOUBLE_EQ(song_.getTempoChanges()[0].startTime, 1.0);
    EXPECT_DOUBLE_EQ(timeOf(0, 1), 2.0);
}

TEST_F(TempoMapTest, UnusableTempoEventsAreIgnored) {
    const Bytes bytes = file(0, 480,
                             {Track()
                                  .tempo(0, 1000000)
                                  .tempo(0, 0)                             // 0 microseconds per quarter
                                  .raw(0, {0xFF, 0x51, 0x02, 0x07, 0xA1})  // too short to hold a tempo
                                  .on(480, 0, 60)
                                  .end()});
    ASSERT_EQ(parse(bytes), 1);
    EXPECT_EQ(song_.getTempoChangeCount(), 3);
    ASSERT_EQ(song_.getTempoChanges().size(), 1u);
    EXPECT_DOUBLE_EQ(timeOf(0, 0), 1.0);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(TempoMapTest, ChangesAreOrderedByTickThenArrival) {
    // Track 1 holds the earlier change; two changes share tick 960, the later one in file order wins.
    const Bytes bytes = file(1, 480,
                             {Track().tempo(960, 1000000).tempo(0, 250000).end(),
                              Track().tempo(480, 600000).on(960, 0, 60).on(480, 0, 61).end()});
    ASSERT_EQ(parse(bytes), 1);
    const auto& changes = song_.getTempoChanges();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].tick, 480);
    EXPECT_EQ(changes[1].tempo, 60);
    EXPECT_EQ(changes[2].tempo, 240);
    EXPECT_DOUBLE_EQ(changes[0].startTime, 0.5);
    EXPECT_DOUBLE_EQ(changes[1].startTime, 1.1);  // 480 ticks at 100 bpm after the opening beat
    EXPECT_DOUBLE_EQ(changes[2].startTime, 1.1);
    EXPECT_DOUBLE_EQ(timeOf(1, 0), 1.35);  // tick 1440 at 240 bpm, not 60
    EXPECT_DOUBLE_EQ(timeOf(1, 1), 1.6);
}

TEST_F(TempoMapTest, SmpteTimingUsesFramesAndTicksPerFrame) {
    const struct {
        int fps;
        int ticksPerFrame;
        double ticksPerSecond;
    } cases[] = {{24, 4, 96.0}, {25, 40, 1000.0}, {29, 80, 80 * 30000.0 / 1001.0}, {30, 100, 3000.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        const int division = ((256 - c.fps) << 8) | c.ticksPerFrame;
        const Bytes bytes =
            file(0, division, {Track().tempo(0, 1000000).on(1000, 0, 60).off(1000, 0, 60).end()});
        ASSERT_EQ(parse(bytes), 1);
        EXPECT_TRUE(song_.isSMPTE());
        EXPECT_EQ(song_.getTimeDivision(), division);
        // Set Tempo does not apply to frame-timed files.
        EXPECT_DOUBLE_EQ(timeOf(0, 0), 1000 / c.ticksPerSecond);
        EXPECT_DOUBLE_EQ(timeOf(0, 1), 2000 / c.ticksPerSecond);
        // Eighth notes as at 120 beats per minute: four per second.
        auto* off = static_cast<MIDINote*>(song_.getTrack(0)->getEvent(1));
        EXPECT_NEAR(off->eighths, 4.0 * 1000 / c.ticksPerSecond, 1e-4);
        EXPECT_NEAR(song_.getFirstBeatTime(), 0.5, 0.5 / c.ticksPerSecond);
    }
}

}  // namespace
