/*
 * Converts the player's timing data between typed values and entries in engine::Settings, holding
 * no state of its own. The audio offset passes through one clamp on both reading and writing. A
 * run's figures are joined into one semicolon-separated string under a key built from the song's
 * ID, and the parser takes exactly the field order the formatter writes, so the two must change
 * together.
 */
#include "songdata/PlayTiming.h"

#include <algorithm>
#include <vector>

#include "engine/Settings.h"
#include "songdata/FieldSplit.h"

namespace PlayTiming {

namespace {

int clampOffset(int offsetMs) {
    return std::clamp(offsetMs, -kMaxAudioOffsetMs, kMaxAudioOffsetMs);
}

}  // namespace

int getAudioOffsetMs() {
    return clampOffset(engine::Settings::instance().getInt(kAudioOffsetKey, 0));
}

bool setAudioOffsetMs(int offsetMs) {
    return engine::Settings::instance().setInt(kAudioOffsetKey, clampOffset(offsetMs));
}

std::string songTimingKey(int id) {
    return kSongTimingPrefix + std::to_string(id);
}

std::string formatSongTiming(const SongTiming& timing) {
    return std::to_string(timing.perfect) + ";" + std::to_string(timing.good) + ";" +
           std::to_string(timing.early) + ";" + std::to_string(timing.late) + ";" +
           std::to_string(timing.meanOffsetMs);
}

std::optional<SongTiming> parseSongTiming(const std::string& text) {
    const std::vector<std::string> fields = splitFields(text, ';');
    if (fields.size() != 5) {
        return std::nullopt;
    }
    // A negative count refuses the whole text, but the fifth field, the mean offset, may be
    // negative: "40;5;2;1;-12" is accepted, "40;-5;2;1;12" is not.
    int values[5];
    for (size_t i = 0; i < 5; ++i) {
        bool clean = false;
        values[i] = fieldToInt(fields[i], &clean);
        if (!clean || (i < 4 && values[i] < 0)) {
            return std::nullopt;
        }
    }
    return SongTiming{values[0], values[1], values[2], values[3], values[4]};
}

std::optional<SongTiming> loadSongTiming(int id) {
    return parseSongTiming(engine::Settings::instance().getString(songTimingKey(id)));
}

bool saveSongTiming(int id, const SongTiming& timing) {
    return engine::Settings::instance().setString(songTimingKey(id), formatSongTiming(timing));
}

}  // namespace PlayTiming
