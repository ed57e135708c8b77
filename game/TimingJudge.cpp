/*
 * Turns a touch into a signed offset in seconds, names it and gathers the results. The height from
 * beatLineY goes into offsetFor, whose result gradeFor sorts into a window; TimingTally::add
 * counts that grade and sums the raw offset for the mean.
 */
#include "game/TimingJudge.h"

#include <cmath>

namespace {

// Offsets come from float positions; an offset on a window's edge must not fall out of it by rounding.
constexpr float kEdgeTolerance = 1e-5f;

}  // namespace

float TimingJudge::beatLineY(float unit, bool guide, float speed, float audioOffset) {
    return (guide ? kGuideNoteLineUnits : kNoteLineUnits) * unit - audioOffset * speed;
}

float TimingJudge::offsetFor(float tileBottomY, float lineY, float speed) {
    // A tile bottom at 150 with the line at 200 and a speed of 500 gives 0.1 seconds late, which
    // grades as Good.
    return speed > 0.0f ? (lineY - tileBottomY) / speed : 0.0f;
}

TimingGrade TimingJudge::gradeFor(float offset) {
    const float size = std::fabs(offset);
    if (size <= kPerfectWindow + kEdgeTolerance) {
        return TimingGrade::Perfect;
    }
    if (size <= kGoodWindow + kEdgeTolerance) {
        return TimingGrade::Good;
    }
    return offset < 0.0f ? TimingGrade::Early : TimingGrade::Late;
}

void TimingTally::add(float offset) {
    // The grade's enum value is the index, so the enum must stay within the array's four slots.
    ++counts[static_cast<size_t>(TimingJudge::gradeFor(offset))];
    offsetSum += offset;
}

int TimingTally::total() const {
    return counts[0] + counts[1] + counts[2] + counts[3];
}

int TimingTally::percent(TimingGrade grade) const {
    const int all = total();
    // Each share is rounded by itself: 1 touch of 3 gives 33, 2 of 3 give 67.
    return all > 0 ? static_cast<int>(std::lround(100.0 * count(grade) / all)) : 0;
}

int TimingTally::meanOffsetMs() const {
    const int all = total();
    return all > 0 ? static_cast<int>(std::lround(1000.0 * offsetSum / all)) : 0;
}
