/*
 * Covers the options for time limit, screenshot, logging, sound font and simulated banner, first
 * with good values and then with bad ones. Accepted words must show up in the matching CommandLine
 * fields, which stay unset when nothing is given. Refused words must yield an error that names the
 * option, and the usage text has to list all five.
 */
#include <gtest/gtest.h>

#include "desktop/CommandLine.h"

namespace {

using desktop::CommandLine;

TEST(HostOptionsTest, WindowSoundAndScreenshotOptions) {
    CommandLine cl;
    ASSERT_TRUE(cl.parse({"--seconds", "2.5", "--screenshot=/tmp/shot.png", "--verbose", "--soundfont",
                          "/usr/share/sounds/sf2/TimGM6mb.sf2", "--simulate-banner", "150"}))
        << cl.error();
    EXPECT_EQ(cl.seconds, 2.5);
    EXPECT_EQ(cl.screenshot, "/tmp/shot.png");
    EXPECT_TRUE(cl.verbose);
    EXPECT_EQ(cl.soundfont, "/usr/share/sounds/sf2/TimGM6mb.sf2");
    EXPECT_EQ(cl.simulateBanner, 150);

    CommandLine none;
    ASSERT_TRUE(none.parse(std::vector<std::string_view>{}));
    EXPECT_FALSE(none.seconds);
    EXPECT_TRUE(none.screenshot.empty());
    EXPECT_FALSE(none.verbose);
    EXPECT_FALSE(none.simulateBanner);
}

TEST(HostOptionsTest, BadValuesAreRefusedByName) {
    // "nan" deserves its own case: it reads as a number, but comparisons such as "nan <= 0" are
    // false, so a plain range check would let it through.
    const std::vector<std::vector<std::string_view>> cases = {
        {"--seconds", "0"},   {"--seconds", "-1"},         {"--seconds", "soon"},
        {"--seconds", "nan"}, {"--screenshot="},           {"--verbose=1"},
        {"--soundfont"},      {"--simulate-banner", "-5"}, {"--simulate-banner", "x"},
    };
    for (const auto& args : cases) {
        CommandLine cl;
        EXPECT_FALSE(cl.parse(args)) << args.front();
        // Cuts the word at the equals sign, so "--screenshot=" is searched for as "--screenshot".
        // Without such a sign find() gives npos, and substr then keeps the whole word.
        EXPECT_NE(cl.error().find(args.front().substr(0, args.front().find('='))), std::string::npos)
            << cl.error();
    }
    const std::string usage = CommandLine::usage("harmonyquest");
    for (const char* option : {"--seconds", "--screenshot", "--verbose", "--soundfont", "--simulate-banner"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
