#pragma once
// The headless test host plus what the player-data and catalogue suites need: a host that answers the
// language query, the sound engine observed, none of the game's singletons alive, and a simulated restart.

#include <string>
#include <vector>

#include "support/TestHost.h"

class SongdataFixture : public hqtest::EngineTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Answers the language query with these codes from now on.
    void setLanguage(const std::string& language, const std::string& country);
    /// Simulates a restart: every game singleton destroyed, settings forgotten in memory and reread.
    void restart();

    std::vector<std::string> sounds_;  // what the sound engine was asked, in order

  private:
    std::string language_ = "en";
    std::string country_ = "US";
};
