/*
 * Turns the program's arguments into the fields of a CommandLine object, driven by a table with
 * one row per option. A row says whether the option takes a value and holds a small function that
 * checks the value and stores it. The parser walks the words from left to right, finds the row,
 * gathers the value from behind an equals sign or from the next word, and runs the row's function,
 * whose non-empty result ends the parse as the error text. The help text is written out separately
 * from the table, so a new option has to be added in both places.
 */
#include "desktop/CommandLine.h"

#include <charconv>
#include <cstdlib>
#include <functional>

#include "songdata/PlayTiming.h"

namespace desktop {

namespace {

// One row of the option table. The value kind decides how parse() collects the value; apply then
// receives it, or an empty view when there is none, and writes into the CommandLine it is handed.
struct OptionRule {
    std::string_view name;
    enum Value { None, Required, Optional } value;  // Optional: only a following word not starting with '-'
    // Applies the option; returns an error text, empty on success.
    std::function<std::string(CommandLine&, std::string_view value)> apply;
};

// Accepts a whole number from 0 to the largest int and nothing around it. "12x" stops at the x, so
// the end pointer falls short of the text's end and the result is empty; "", "+5" and " 5" fail in
// from_chars, and a number too big for int gives an out-of-range error.
std::optional<int> parseCount(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Needs no test for negative numbers, because from_chars does not recognise a minus sign for an
// unsigned type: "-1" fails as invalid instead of wrapping round to a huge seed.
std::optional<uint64_t> parseSeed(std::string_view text) {
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseSeconds(std::string_view text) {
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written as !(value > 0.0) so that NaN is refused too, since from_chars reads "nan" and every
    // comparison with it is false. The upper bound also catches "inf". Fractions and exponents
    // pass: "1.5" or "1e3".
    if (ec != std::errc() || end != text.data() + text.size() || !(value > 0.0) || value > 1e7) {
        return std::nullopt;
    }
    return value;
}

// The table is built on the first call and lives until the program ends, so pointers into it stay
// valid. The functions capture nothing and work only on the object passed in, which lets all
// CommandLine objects share it.
const std::vector<OptionRule>& optionRules() {
    static const std::vector<OptionRule> rules = {
        {"--help", OptionRule::None,
         [](CommandLine& c, std::string_view) {
             c.help = true;
             return std::string();
         }},
        {"--headless", OptionRule::None,
         [](CommandLine& c, std::string_view) {
             c.headless = true;
             return std::string();
         }},
        {"--frames", OptionRule::Required,
         [](CommandLine& c, std::string_view v) {
             // The result is stored before it is checked, so a bad value leaves the field empty
             // even if an earlier --frames had set it; the error text then stops the parse.
             c.frames = parseCount(v);
             return c.frames ? std::string()
                             : "--frames needs a whole number of frames, not '" + std::string(v) + "'";
         }},
        {"--data-dir", OptionRule::Required,
         [](CommandLine& c, std::string_view v) {
             c.dataDir = v;
             // An empty value can arrive here from "--data-dir=" or from an empty quoted argument,
             // as parse() only makes sure that a value was given at all.
             return v.empty() ? std::string("--data-dir needs a directory") : std::string();
         }},
        {"--package-dir", OptionRule::Required,
         [](CommandLine& c, std::string_view v) {
             c.packageDir = v;
             return v.empty() ? std::string("--package-dir needs a directory") : std::string();
         }},
        {"--lang", OptionRule::Required,
         [](CommandLine& c, std::string_view v) {
             c.lang = LocaleHost::parse(v);
             return c.lang ? std::string()
                           : "--lang needs a locale such as en, de or zh_TW, not '" + std::string(v) + "'";
         }},
        {"--seconds", OptionRule::Required,
         [](CommandLine& c, std::string_view v) {
             c.seconds = parseSeconds(v);
             return c.seconds ? std::string()
                              : "--seconds needs a positive number of seconds, not '" + std::string(v) + "'";
         }},
        {"--screenshot", OptionRule::Required,
         [](CommandLine& c, std::string_view v) {
             c.screenshot = v;
             return v.empty() ? std::string("--screenshot needs a file name") : std::string();
         }},
        {"--verbose", OptionRule::None,
         [](CommandLine& c, std::string_view) {
             c.verbose = true;
             return std::string();
         }},
        {"--soundfont", OptionRule::Required,
         [](CommandLine& c, std::string_view v) {
             c.soundfont = v;
             return v.empty() ? std::string("--soundfont needs a SoundFont file") : std::string();
         }},
        {"--simulate-banner", OptionRule::Required,
         [](CommandLine& c, std::string_view v) {
             c.simulateBanner = parseCount(v);
             return c.simulateBanner
                        ? std::string()
                        : "--simulate-banner needs a banner height in points, not '" + std::string(v) + "'";
         }},
        {"--autoplay", OptionRule::Optional,
         [](CommandLine& c, std::string_view v) {
             c.autoplay = true;
             // Assigned rather than only switched on, so the last use wins: "--autoplay keys
             // --autoplay touch" ends with touch. A bare --autoplay arrives as an empty value and
             // also means touch.
             c.autoplayKeys = v == "keys";
             return v.empty() || v == "keys" || v == "touch"
                        ? std::string()
                        : "--autoplay plays by touch, or through the lane keys with --autoplay keys, not '" +
                              std::string(v) + "'";
         }},
        {"--lane-keys", OptionRule::Required,
         [](CommandLine& c, std::string_view v) {
             std::string problem;
             // A refused key set leaves laneKeys as it was. Whether the option failed is decided
             // by the problem text alone.
             if (auto keys = parseLaneKeys(v, problem)) {
                 c.laneKeys = *keys;
             }
             return problem.empty() ? std::string() : "--lane-keys: " + problem;
         }},
        {"--fullscreen", OptionRule::None,
         [](CommandLine& c, std::string_view) {
             c.fullscreen = true;
             return std::string();
         }},
        {"--version", OptionRule::None,
         [](CommandLine& c, std::string_view) {
             c.version = true;
             return std::string();
         }},
        {"--audio-offset", OptionRule::Required,
         [](CommandLine& c, std::string_view v) {
             // parseCount() cannot serve here because it refuses negative numbers, and "-20" is a
             // valid offset. The field is written only when the number is in range. The limits in
             // the message are spelled out, so they must be changed together with
             // kMaxAudioOffsetMs.
             int value = 0;
             const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
             if (ec == std::errc() && end == v.data() + v.size() && value >= -PlayTiming::kMaxAudioOffsetMs &&
                 value <= PlayTiming::kMaxAudioOffsetMs) {
                 c.audioOffset = value;
                 return std::string();
             }
             return "--audio-offset needs the sound's lag in whole milliseconds, from -500 to 500, not '" +
                    std::string(v) + "'";
         }},
        {"--song", OptionRule::Required,
         [](CommandLine& c, std::string_view v) {
             // Checks only that the ID is a number of zero or more; whether such a song exists is
             // not looked up here.
             c.song = parseCount(v);
             return c.song ? std::string()
                           : "--song needs a song ID from the catalogue, not '" + std::string(v) + "'";
         }},
        {"--songs-dir", OptionRule::Required,
         [](CommandLine& c, std::string_view v) {
             c.songsDir = v;
             return v.empty() ? std::string("--songs-dir needs a directory") : std::string();
         }},
        {"--seed", OptionRule::Required,
         [](CommandLine& c, std::string_view v) {
             c.seed = parseSeed(v);
             return c.seed ? std::string()
                           : "--seed needs a whole number from 0 to 18446744073709551615, not '" +
                                 std::string(v) + "'";
         }},
        {"--list-songs", OptionRule::None,
         [](CommandLine& c, std::string_view) {
             c.listSongs = true;
             return std::string();
         }},
    };
    return rules;
}

}  // namespace

// Stops at the first error. Only the error text is reset at the start, so the fields keep their
// values from an earlier call, and a repeated option overwrites what the earlier one stored.
bool CommandLine::parse(const std::vector<std::string_view>& args) {
    error_.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "-h") {
            arg = "--help";
        }
        // Stays unset when there is no equals sign, which keeps "--frames" apart from "--frames=",
        // where it holds an empty value.
        std::optional<std::string_view> inlineValue;
        // Splits at the first equals sign only, so "--data-dir=/a=b" gives the value "/a=b".
        if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const OptionRule* rule = nullptr;
        for (const OptionRule& candidate : optionRules()) {
            if (candidate.name == arg) {
                rule = &candidate;
            }
        }
        if (rule == nullptr) {
            // Quotes the word as it was typed, including any "=value" cut off above. Words that
            // are not options end up here as well, since there are no positional arguments.
            error_ = "unknown option '" + std::string(args[i]) + "'";
            return false;
        }
        std::string_view value;
        if (rule->value == OptionRule::Required) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                // Takes the next word whatever it looks like, which is what makes "--audio-offset
                // -20" work. It also means that "--frames --headless" hands "--headless" to the
                // number check, which refuses it. Advancing i keeps the value from being read as
                // an option.
                value = args[++i];
            } else {
                error_ = std::string(arg) + " needs a value";
                return false;
            }
        } else if (rule->value == OptionRule::Optional) {
            if (inlineValue) {
                value = *inlineValue;
                // Refused here because the option's function would take an empty value for the
                // bare option.
                if (value.empty()) {
                    error_ = std::string(arg) + "= needs a value";
                    return false;
                }
            } else if (i + 1 < args.size() && !args[i + 1].starts_with("-")) {
                value = args[++i];
            }
        } else if (inlineValue) {
            error_ = std::string(arg) + " takes no value";
            return false;
        }
        if (std::string problem = rule->apply(*this, value); !problem.empty()) {
            error_ = std::move(problem);
            return false;
        }
    }
    return true;
}

bool CommandLine::parse(int argc, const char* const argv[]) {
    std::vector<std::string_view> args;
    // Starts at 1 to skip the program name. The views point into argv without copying; the fields
    // that outlive the call hold their own strings.
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return parse(args);
}

// Asks for the default data directory at call time, so the help shows the path that applies in the
// user's current environment, or a blank when there is none.
std::string CommandLine::usage(std::string_view program) {
    std::string text = "usage: " + std::string(program) + " [options]\n";
    text +=
        "  --help, -h          show this summary\n"
        "  --headless          run without a window\n"
        "  --frames N          stop after N frames (headless default: 60)\n"
        "  --seconds S         stop after S seconds (headless: of game time, as fast as it runs)\n"
        "  --screenshot FILE   save the last frame as a PNG (works headless)\n"
        "  --verbose           write the debug log to stderr\n"
        "  --soundfont PATH    General MIDI SoundFont for the synthesizer\n"
        "  --simulate-banner H pretend an advert banner H points high is showing\n"
        "  --song ID           play song ID as soon as the game has loaded (see --list-songs)\n"
        "  --audio-offset MS   how many milliseconds your sound output lags (-500 to 500); the beat line\n"
        "                      moves to match, and the setting is kept for later runs\n"
        "  --list-songs        print every song (ID, level, title) and exit\n"
        "  --seed N            seed the random numbers with N instead of the time, so that two runs\n"
        "                      (and the browser build's seed=N) deal the same tiles (tests, tools)\n"
        "  --songs-dir DIR     the folder of your own MIDI files (default: songs in the data directory)\n"
        "  --autoplay [keys]   let a bot play every run perfectly (demos, soak tests);\n"
        "                      with 'keys' it plays through the lane keys\n"
        "  --lane-keys KEYS    the four lane keys, left to right (default: DFJK)\n"
        "  --fullscreen        start in full screen (F11 switches)\n"
        "  --version           print the version\n"
        "  --data-dir DIR      where settings are kept (default: " +
        defaultDataDir() +
        ")\n"
        "  --package-dir DIR   the game's resource package (default: the build's package)\n"
        "  --lang LOCALE       language to report to the game, e.g. en, de, zh_CN, zh_TW\n"
        "                      (default: from LC_ALL, LC_MESSAGES or LANG)\n"
        "Keys: the lane keys play the lanes, P or Space pauses and resumes, F11 switches full screen,\n"
        "Escape or Backspace goes back.\n"
        "Without a display the game runs a 40-second headless demo that a bot plays, and saves a "
        "screenshot.\n";
    return text;
}

// Only builds the path and creates nothing. With XDG_DATA_HOME=/data the result is
// /data/harmonyquest; if that variable is unset, empty or relative, HOME=/home/me gives
// /home/me/.local/share/harmonyquest.
std::string CommandLine::defaultDataDir() {
    // Relative XDG_DATA_HOME values are invalid and ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/harmonyquest";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home) + "/.local/share/harmonyquest";
    }
    return {};
}

}  // namespace desktop
