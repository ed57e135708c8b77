#pragma once
// A clean installation for the player-data and catalogue suites: settings in a fresh temporary file, a
// package root of the test's own files, a recording host that answers the language query, the sound
// engine observed, and none of the game's singletons alive.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/HostBridge.h"

class SongdataFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Answers the language query with these codes from now on.
    void setLanguage(const std::string& language, const std::string& country);
    /// Writes a file under the test's package root.
    void writePackageFile(const std::string& name, const std::string& text);
    /// Simulates a restart: every game singleton destroyed, settings forgotten in memory and reread.
    void restart();

    std::filesystem::path dir_;
    engine::RecordingHost* host_ = nullptr;
    std::vector<std::string> sounds_;  // what the sound engine was asked, in order

  private:
    std::string savedRoot_;
    std::string language_ = "en";
    std::string country_ = "US";
};
