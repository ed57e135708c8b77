#pragma once
// The headless test host on the built package, as the game sees it after the loading scene: images
// decoded, language folders searched, the four sprite sheets registered, a host that answers the language
// query and records toolkit calls, and every sound request observed. The game's singletons are released
// between tests.

#include <string>
#include <vector>

#include "engine/Math.h"
#include "support/TestHost.h"

namespace engine {
class Node;
}
class SongRecord;

class HomeFixture : public hqtest::EngineTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Registers the four sheets of the package (what the loading scene does).
    void loadSheets();
    /// Simulates a restart: every game singleton destroyed, settings forgotten in memory and reread.
    void restart();
    /// The catalogue record at position `i`, or null.
    SongRecord* record(int i);
    /// Texts shown to the player through the toolkit's alert.
    std::vector<std::string> alerts();
    /// Sound requests seen since the last call (for example "effect music/e2.mp3 ...").
    std::vector<std::string> takeSounds();
    /// How many click notes are among the sound requests seen since the last takeSounds().
    int clickCount() const;

    std::vector<std::string> sounds_;
};
