#pragma once
// The saved values of playing in time, in keys of their own beside the song records (whose format stays as
// it is): the player's audio offset, and for each song the timing figures of its best-scoring run.
//
//   "audio_offset_ms"       int, milliseconds the sound output lags (negative: leads), at most ±500
//   "song_timing_" + ID     "perfect;good;early;late;mean offset in ms" of the run that set the best score

#include <optional>
#include <string>

/// The timing figures of one run.
struct SongTiming {
    int perfect = 0;
    int good = 0;
    int early = 0;
    int late = 0;
    int meanOffsetMs = 0;  // negative when early on average

    bool operator==(const SongTiming&) const = default;
};

namespace PlayTiming {

inline constexpr const char* kAudioOffsetKey = "audio_offset_ms";
inline constexpr const char* kSongTimingPrefix = "song_timing_";
inline constexpr int kMaxAudioOffsetMs = 500;

/// The saved audio offset, clamped to ±kMaxAudioOffsetMs (0 when none is saved).
int getAudioOffsetMs();
/// Saves the audio offset, clamped; false when the settings file could not be written.
bool setAudioOffsetMs(int offsetMs);

/// The saved figures of song `id`'s best run, or nothing when none are saved or they do not read as five
/// numbers.
std::optional<SongTiming> loadSongTiming(int id);
/// Saves the figures of song `id`'s best run.
bool saveSongTiming(int id, const SongTiming& timing);

std::string songTimingKey(int id);
std::string formatSongTiming(const SongTiming& timing);
std::optional<SongTiming> parseSongTiming(const std::string& text);

}  // namespace PlayTiming
