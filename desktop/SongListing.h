#pragma once
// Every song the game offers, for the command line: the packaged catalogue and the songs folder, read at
// once on the calling thread (the game itself reads the folder on a worker thread).

#include <string>

namespace desktop {

/// Reads the catalogue and scans the songs folder now, so that every song is known.
void loadAllSongs();
/// One line per song, packaged songs first: its ID, then its level and title, separated by tabs.
std::string songListing();
/// True when a song has this ID (after loadAllSongs).
bool hasSong(int id);

}  // namespace desktop
