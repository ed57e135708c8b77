#pragma once
// Where the game's files live on a desktop: the package it reads (next to an installed executable, or the
// build's own), the data directory it writes (checked at start, so the player hears at once when progress
// cannot be kept), and the throwaway data directory of a demo.

#include <string>

namespace desktop {

/// Why nothing can be saved in `dir` (made when missing): "not a directory", or the system's reason for
/// a file that cannot be created and written there (read-only, no space, no permission). Empty when a
/// file was written and removed again.
std::string writeProblem(const std::string& dir);

/// A new private directory under $TMPDIR (or /tmp) for a run that must leave the player's data alone;
/// empty when none can be made.
std::string makeScratchDirectory();
/// Removes what makeScratchDirectory() made.
void removeScratchDirectory(const std::string& dir);

/// Where an installed game keeps its package, relative to the executable `exe`
/// (<prefix>/bin/harmonyquest -> <prefix>/share/harmonyquest/package); empty when there is none.
std::string installedPackageDir(const std::string& exe);
/// The package to read: the installed one next to this executable, else `buildPackage`.
std::string defaultPackageDir(const std::string& buildPackage);
/// Whether `dir` holds the game's package (its song catalogue); otherwise `missing` names what is not
/// there.
bool holdsPackage(const std::string& dir, std::string& missing);

}  // namespace desktop
