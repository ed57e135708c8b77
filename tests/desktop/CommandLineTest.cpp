/*
 * Checks how command-line words turn into the fields of a CommandLine, and which words are
 * refused. Each parse gets a fresh object, because parse() leaves its results in that object's
 * fields and its complaint in error(). Accepted input is checked field by field; refused input
 * must make parse() return false and put a telling piece of text in the error. The last test
 * leaves parsing aside: it changes the process environment to see which data directory is chosen,
 * then puts the environment back.
 */
#include "desktop/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using desktop::CommandLine;

TEST(CommandLineTest, HeadlessRunWithAllOptions) {
    CommandLine cl;
    // Both spellings are mixed on purpose: a value may be the next word or follow an equals sign.
    // The seed is 2^64 - 1, the largest an unsigned 64-bit number holds, so a parser going through
    // a signed or floating type would fail here.
    ASSERT_TRUE(cl.parse({"--headless", "--frames", "120", "--data-dir", "/tmp/hq", "--package-dir=/pkg",
                          "--lang", "zh_TW", "--seed=18446744073709551615"}))
        << cl.error();
    EXPECT_TRUE(cl.headless);
    EXPECT_EQ(cl.frames, 120);
    EXPECT_EQ(cl.dataDir, "/tmp/hq");
    EXPECT_EQ(cl.packageDir, "/pkg");
    // Has to be an ASSERT, since the next lines dereference lang.
    ASSERT_TRUE(cl.lang);
    EXPECT_EQ(cl.lang->language, "zh");
    EXPECT_EQ(cl.lang->country, "TW");
    EXPECT_EQ(cl.seed, 18446744073709551615u);
    EXPECT_FALSE(cl.help);
}

TEST(CommandLineTest, DefaultsWhenNothingIsGiven) {
    CommandLine cl;
    ASSERT_TRUE(cl.parse(std::vector<std::string_view>{}));
    EXPECT_FALSE(cl.headless);
    EXPECT_FALSE(cl.frames);
    EXPECT_TRUE(cl.dataDir.empty());
    EXPECT_FALSE(cl.lang);
    EXPECT_FALSE(cl.seed);
}

TEST(CommandLineTest, RejectsBadInputWithAMessageNamingTheProblem) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view mention;
    };
    // Pairs the words given with text the error has to contain: usually the bad value, or the
    // option's name when the value is missing, empty or not wanted. Several sit just past a limit:
    // 18446744073709551616 is one more than the largest seed, "DFJ" is one key short of four, and
    // "12x" starts as a number but does not end as one. "DFJP" has four keys, yet P is taken by
    // pausing.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--headless", "extra"}, "extra"},
        {{"--frames"}, "--frames"},
        {{"--frames", "ten"}, "ten"},
        {{"--frames", "-3"}, "-3"},
        {{"--frames", "12x"}, "12x"},
        {{"--lang", "english"}, "english"},
        {{"--lang", "zh_TWN"}, "zh_TWN"},
        {{"--data-dir="}, "--data-dir"},
        {{"--headless=yes"}, "--headless"},
        {{"--autoplay", "fast"}, "fast"},
        {{"--autoplay="}, "--autoplay"},
        {{"--lane-keys", "DFJ"}, "DFJ"},
        {{"--lane-keys", "DFJP"}, "P pauses"},
        {{"--fullscreen=1"}, "--fullscreen"},
        {{"--audio-offset", "600"}, "600"},
        {{"--audio-offset", "12.5"}, "12.5"},
        {{"--audio-offset", "late"}, "late"},
        {{"--seed", "-1"}, "-1"},
        {{"--seed", "0x10"}, "0x10"},
        {{"--seed", "18446744073709551616"}, "18446744073709551616"},
    };
    for (const Case& c : cases) {
        CommandLine cl;
        EXPECT_FALSE(cl.parse(c.args)) << c.args.front();
        EXPECT_NE(cl.error().find(c.mention), std::string::npos) << cl.error();
    }
}

TEST(CommandLineTest, AudioOffsetTakesSignedMillisecondsUpToHalfASecond) {
    // Both ends of the range are included: 500 and -500 pass here, while 600 is refused in the
    // table above. A value that starts with a minus sign must still be read as the value of the
    // option before it.
    const std::pair<std::vector<std::string_view>, int> cases[] = {{{"--audio-offset", "120"}, 120},
                                                                   {{"--audio-offset", "-40"}, -40},
                                                                   {{"--audio-offset=500"}, 500},
                                                                   {{"--audio-offset=-500"}, -500}};
    for (const auto& [args, offset] : cases) {
        CommandLine cl;
        ASSERT_TRUE(cl.parse(args)) << cl.error();
        EXPECT_EQ(cl.audioOffset, offset);
    }
    CommandLine none;
    ASSERT_TRUE(none.parse(std::vector<std::string_view>{}));
    EXPECT_FALSE(none.audioOffset);
    EXPECT_NE(CommandLine::usage("harmonyquest").find("--audio-offset MS"), std::string::npos);
}

TEST(CommandLineTest, AutoplayTakesAnOptionalWayToPlay) {
    struct Case {
        std::vector<std::string_view> args;
        bool keys;
        bool headless;
    };
    // The last row is the delicate one: the word after --autoplay is an option of its own, so it
    // must not be swallowed as the way to play. Naming touch gives the same result as naming
    // nothing, with autoplayKeys false.
    const Case cases[] = {{{"--autoplay"}, false, false},
                          {{"--autoplay", "keys"}, true, false},
                          {{"--autoplay=keys"}, true, false},
                          {{"--autoplay", "touch", "--headless"}, false, true},
                          {{"--autoplay", "--headless"}, false, true}};
    for (const Case& c : cases) {
        CommandLine cl;
        ASSERT_TRUE(cl.parse(c.args)) << cl.error();
        EXPECT_TRUE(cl.autoplay);
        EXPECT_EQ(cl.autoplayKeys, c.keys) << c.args.size();
        EXPECT_EQ(cl.headless, c.headless);
    }
    CommandLine cl;
    ASSERT_TRUE(cl.parse({"--lane-keys", "asl;", "--fullscreen"})) << cl.error();
    // Lane keys keep the order in which they are typed, and punctuation counts as a key too.
    EXPECT_EQ(cl.laneKeys, (desktop::LaneKeySet{SDLK_a, SDLK_s, SDLK_l, SDLK_SEMICOLON}));
    EXPECT_TRUE(cl.fullscreen);
}

TEST(CommandLineTest, HelpAndUsage) {
    CommandLine cl;
    ASSERT_TRUE(cl.parse({"-h"}));
    EXPECT_TRUE(cl.help);
    const std::string usage = CommandLine::usage("harmonyquest");
    for (const char* option : {"--headless", "--frames", "--data-dir", "--package-dir", "--lang", "--help"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

TEST(CommandLineTest, DefaultDataDirFollowsXdgThenHome) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate what getenv returned. From here on the
    // two pointers only tell whether a variable was set.
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";

    setenv("HOME", "/home/player", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(CommandLine::defaultDataDir(), "/data/harmonyquest");
    // A relative XDG_DATA_HOME is passed over as if it were unset, so the directory comes from
    // HOME.
    setenv("XDG_DATA_HOME", "relative/dir", 1);
    EXPECT_EQ(CommandLine::defaultDataDir(), "/home/player/.local/share/harmonyquest");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(CommandLine::defaultDataDir(), "/home/player/.local/share/harmonyquest");

    // A variable that was unset is unset again rather than left empty; the environment is shared
    // with the tests that run later in this process.
    savedXdg ? setenv("XDG_DATA_HOME", xdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
