#pragma once
// What the game tells the player when something stands in their way: a toast through the platform's alert,
// in the player's language, and a line in the log with the details. One place, so that every scene words
// the same trouble the same way.

#include <string>

class SongRecord;

/// Why SongRecordManager::loadSongMIDI refuses a song (it logs the particular reason itself).
inline constexpr const char* kUnplayableReason = "its file is missing or does not parse, or it has no melody";

/// The song of `record` cannot be played (`why`: its file is missing or does not parse, or it has no
/// melody to make tiles of). Shown on the scene the player is on.
void tellSongCannotBePlayed(SongRecord* record, const std::string& why);
/// Some of the game's own files (`which`, their names) are missing or damaged; reinstalling mends it.
void tellGameFilesDamaged(const std::string& which);
/// The saved progress could not be loaded (unreadable, or damaged and set aside); nothing after a clean
/// load.
void tellSavedProgressProblem();
