#pragma once
// The harmonyquest command line. Parsing is separate from main() so that it can be tested and extended.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/InputMapper.h"
#include "desktop/LocaleHost.h"

namespace desktop {

class CommandLine {
  public:
    /// Frames a headless run lasts when --frames is not given: one second of game time.
    static constexpr int kDefaultHeadlessFrames = 60;

    bool help = false;
    bool headless = false;
    std::optional<int> frames;          // --frames N
    std::string dataDir;                // --data-dir DIR; empty: defaultDataDir()
    std::string packageDir;             // --package-dir DIR; empty: the build's package
    std::optional<Locale> lang;         // --lang zh_TW
    std::optional<double> seconds;      // --seconds S: stop after S seconds (of game time when headless)
    std::string screenshot;             // --screenshot FILE: PNG of the last frame
    bool verbose = false;               // --verbose: the debug log
    std::string soundfont;              // --soundfont PATH: the synthesizer's SoundFont
    std::optional<int> simulateBanner;  // --simulate-banner HEIGHT: a pretend advert banner, in design points
    bool autoplay = false;              // --autoplay: a bot plays every run perfectly
    bool autoplayKeys = false;          // --autoplay keys: ... through the lane keys
    LaneKeySet laneKeys = kDefaultLaneKeys;  // --lane-keys DFJK
    bool fullscreen = false;                 // --fullscreen
    bool version = false;                    // --version
    std::optional<int> song;                 // --song ID: play this catalogue song right after loading
    std::optional<int> audioOffset;          // --audio-offset MS: the sound output's lag, saved
    std::string songsDir;                    // --songs-dir DIR: the player's own MIDI files
    bool listSongs = false;                  // --list-songs: print every song and exit
    std::optional<uint64_t> seed;            // --seed N: the random numbers' seed instead of the time

    /// Parses the arguments after the program name ("--opt value" or "--opt=value"). On bad input
    /// returns false and error() says what was wrong; the fields parsed so far are kept.
    bool parse(const std::vector<std::string_view>& args);
    /// Same, from main()'s arguments.
    bool parse(int argc, const char* const argv[]);
    const std::string& error() const { return error_; }

    /// The option summary printed by --help and after an error.
    static std::string usage(std::string_view program);
    /// $XDG_DATA_HOME/harmonyquest, else ~/.local/share/harmonyquest; empty when neither is known.
    static std::string defaultDataDir();

  private:
    std::string error_;
};

}  // namespace desktop
