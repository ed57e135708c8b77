// The timing judge: offsets of touches against the beat line's moment, the word for each offset at the
// windows' edges, and the tally the results read.

#include "game/TimingJudge.h"

#include <gtest/gtest.h>

namespace {

constexpr float kU = 320.0f;

TEST(TimingJudgeTest, OffsetIsTheTimeFromTheLineCrossingAtTheSpeedTheFieldMoves) {
    struct Case {
        float speed;          // points per second
        float audioOffset;    // seconds
        float secondsToLine;  // how long the tile still needs to reach the line (negative: it passed)
    };
    const Case cases[] = {
        {960, 0, 0.0f},     {960, 0, 0.05f},     {960, 0, -0.12f},
        {2560, 0, 0.05f},   {2560, 0, -0.2f},  // a faster field: the same times, other distances
        {1280, 0.1f, 0.0f}, {1280, 0.1f, 0.03f}, {1280, -0.05f, -0.03f},
    };
    for (const Case& c : cases) {
        const float line = TimingJudge::beatLineY(kU, false, c.speed, c.audioOffset);
        EXPECT_FLOAT_EQ(line, 2 * kU - c.audioOffset * c.speed);
        const float tileY = line + c.secondsToLine * c.speed;
        EXPECT_NEAR(TimingJudge::offsetFor(tileY, line, c.speed), -c.secondsToLine, 1e-5f)
            << c.speed << " " << c.audioOffset << " " << c.secondsToLine;
    }
    // The tutorial's tiles meet their notes one unit up; a still field judges every touch on time.
    EXPECT_FLOAT_EQ(TimingJudge::beatLineY(kU, true, 500, 0), kU);
    EXPECT_FLOAT_EQ(TimingJudge::offsetFor(900, 640, 0), 0.0f);
}

TEST(TimingJudgeTest, EachWindowIncludesItsEdges) {
    const struct {
        float offset;
        TimingGrade grade;
    } cases[] = {
        {0.0f, TimingGrade::Perfect}, {0.060f, TimingGrade::Perfect}, {-0.060f, TimingGrade::Perfect},
        {0.0605f, TimingGrade::Good}, {-0.0605f, TimingGrade::Good},  {0.150f, TimingGrade::Good},
        {-0.150f, TimingGrade::Good}, {0.1505f, TimingGrade::Late},   {-0.1505f, TimingGrade::Early},
        {2.0f, TimingGrade::Late},    {-2.0f, TimingGrade::Early},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimingJudge::gradeFor(c.offset), c.grade) << c.offset;
    }
    // An offset measured from positions lands on the edge despite float rounding: 57.6 points at 960/s.
    EXPECT_EQ(TimingJudge::gradeFor(TimingJudge::offsetFor(640 - 57.6f, 640, 960)), TimingGrade::Perfect);
}

TEST(TimingJudgeTest, TallyCountsWordsSharesAndTheMeanOffset) {
    TimingTally tally;
    EXPECT_EQ(tally.total(), 0);
    EXPECT_EQ(tally.percent(TimingGrade::Perfect), 0);
    EXPECT_EQ(tally.meanOffsetMs(), 0);
    for (float offset : {0.01f, 0.03f, -0.02f, 0.1f, 0.2f, -0.3f}) {
        tally.add(offset);
    }
    EXPECT_EQ(tally.count(TimingGrade::Perfect), 3);
    EXPECT_EQ(tally.count(TimingGrade::Good), 1);
    EXPECT_EQ(tally.count(TimingGrade::Late), 1);
    EXPECT_EQ(tally.count(TimingGrade::Early), 1);
    EXPECT_EQ(tally.total(), 6);
    EXPECT_EQ(tally.percent(TimingGrade::Perfect), 50);
    EXPECT_EQ(tally.percent(TimingGrade::Good), 17);
    EXPECT_EQ(tally.meanOffsetMs(), 3);  // 0.02 s over six touches
}

}  // namespace
