#pragma once
// How early or late a touch was. A tile's note falls due when its bottom edge crosses the beat line: the
// height where tiles are first placed (two block units up; one in the tutorial, whose tiles start lower),
// moved down by the distance the field scrolls while the sound output lags (the player's audio offset).
// The judge compares the tile's height at the touch with that line at the speed the field moved at, so a
// speed-up changes how far a late tile has come, not how late it was.
//
// The windows: most rhythm games give their best grade to about ±16-22 ms and tile games often judge nothing;
// a touch on a phone screen is coarser than a key, so Perfect is ±60 ms and Good ±150 ms.

#include <array>
#include <cstddef>

enum class TimingGrade { Perfect = 0, Good = 1, Early = 2, Late = 3 };

class TimingJudge {
  public:
    static constexpr float kPerfectWindow = 0.060f;  // seconds either side of the beat
    static constexpr float kGoodWindow = 0.150f;
    /// Block units above the bottom edge where a tile's bottom meets its note (where placement starts).
    static constexpr float kNoteLineUnits = 2.0f;
    static constexpr float kGuideNoteLineUnits = 1.0f;

    /// Height of the beat line in the field: the note line moved down by `audioOffset` seconds of scrolling
    /// at `speed` points per second.
    static float beatLineY(float unit, bool guide, float speed, float audioOffset);
    /// Seconds from the tile's bottom crossing the line to the touch: negative when early. `tileBottomY` is
    /// the tile's height at the touch; a field standing still judges every touch on time.
    static float offsetFor(float tileBottomY, float lineY, float speed);
    /// The word for an offset; each window includes its edges.
    static TimingGrade gradeFor(float offset);
};

/// Counts of the timing words of a run and the mean offset of its touches.
struct TimingTally {
    std::array<int, 4> counts{};
    double offsetSum = 0.0;  // seconds

    void add(float offset);
    int count(TimingGrade grade) const { return counts[static_cast<size_t>(grade)]; }
    int total() const;
    /// Share of the touches with this word, in whole percent (0 without touches).
    int percent(TimingGrade grade) const;
    /// Mean offset in whole milliseconds, negative when early on average (0 without touches).
    int meanOffsetMs() const;
};
