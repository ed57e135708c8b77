#pragma once
// What suites that run game code share on top of the headless test host: a restart of the game within a
// test, the built package as the game reads it, the language query answered and the sound engine observed.
// (Between tests the test host releases the game's singletons itself: each registers when it is made.)

#include <functional>
#include <string>
#include <vector>

#include "engine/HostBridge.h"

namespace hqtest {

/// Destroys the game's singletons as a restart does (every singleton of the application scope, the newest
/// first; the engine's stay); scenes stay.
void releaseGameSingletons();
/// Ends the game as at process end: scenes first (a leaving scene still reaches the catalogue and the
/// player), then the game's singletons.
void endGame();

/// Forgets the settings in memory and reads them again from their file, as a restarted game does.
void reopenSettings();

/// Answers the engine helper's language query with what `language` and `country` return at the time.
void answerLanguageQuery(engine::RecordingHost& host, std::function<std::string()> language,
                         std::function<std::string()> country);
/// Answers the language query with fixed codes ("en", "US").
void answerLanguageQuery(engine::RecordingHost& host, const std::string& language,
                         const std::string& country);

/// Makes `host` record the toolkit class's calls (alerts and the rest) without simulating them.
void acceptToolkit(engine::RecordingHost& host);
/// The texts shown to the player through the toolkit's alert (toasts on the desktop), in order.
std::vector<std::string> alertTexts(const engine::RecordingHost& host);

/// Decodes packaged images as the game does (with TestHost::useBuiltPackage(), the package as the game
/// reads it).
void decodeGameImages();
/// Adds `path` to the search paths unless it is there already.
void appendSearchPath(const std::string& path);
/// Registers the frames of the package's four sprite sheets (what the loading scene does); fails the test
/// when one has none.
void loadPackageSheets();

/// Appends every request the sound engine is asked to `into` until stopObservingSounds().
void observeSounds(std::vector<std::string>& into);
void stopObservingSounds();

}  // namespace hqtest
