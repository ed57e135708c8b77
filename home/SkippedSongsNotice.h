#pragma once
// What the home scene tells the player about files of the songs folder it could not use.

#include <string>
#include <vector>

#include "songdata/OwnSongsFolder.h"

/// The toast for `skipped`: the count and the first three files with their reasons; empty when none.
std::string skippedSongsNotice(const std::vector<SkippedSongFile>& skipped);
