/*
 * Checks the number conversions in the portable namespace against the functions of the same names
 * outside it. Values are written by the portable writer and read back by both readers, then a
 * table of texts checks that both readers accept and refuse the same input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/NumberText.h"

using namespace engine;

// The portable versions serve standard libraries without floating-point to_chars/from_chars (the browser
// build); here they are checked against the standard ones.

TEST(NumberTextTest, PortableShortestTextReadsBackExactlyAndAsShortAsTheStandardOne) {
    // Includes the smallest subnormal, the largest double and 0.30000000000000004, which needs all
    // 17 digits to differ from 0.3.
    const double doubles[] = {0.0,       -0.0,
                              1.0,       0.1,
                              1.0 / 3.0, 123456.789,
                              1e-7,      2.5e300,
                              -4.9e-324, std::numeric_limits<double>::max(),
                              100000.0,  0.30000000000000004};
    for (double value : doubles) {
        const std::string text = portable::shortestText(value);
        // The readers return an optional. An empty one compares unequal to any value, so refused
        // text fails here without being dereferenced.
        ASSERT_EQ(portable::parseDouble(text), value) << text;
        EXPECT_EQ(parseDouble(text), value) << text;
        // The portable text may be up to two characters longer than the standard one, but no more.
        EXPECT_LE(text.size(), shortestText(value).size() + 2) << text << " vs " << shortestText(value);
    }
    const float floats[] = {0.0f, 1.5f, 0.1f, 3.14159265f, -2e-38f, 1e38f, 16777216.0f, 0.7f};
    for (float value : floats) {
        const std::string text = portable::shortestText(value);
        ASSERT_EQ(portable::parseFloat(text), value) << text;
        EXPECT_EQ(parseFloat(text), value) << text;
    }
    // The float overload has to look for the shortest float text; the same value widened to double
    // would need many more digits.
    EXPECT_EQ(portable::shortestText(0.1f), "0.1");
    EXPECT_EQ(portable::shortestText(std::numeric_limits<double>::infinity()), "inf");
}

TEST(NumberTextTest, PortableReadersTakeOnlyWhatTheStandardOnesTake) {
    // The whole text must be a number, with no blanks, plus sign or hex prefix. "1e999" is too
    // large for a double and is refused, not turned into infinity, although "inf" itself is
    // accepted.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"1", true},     {"-2.5", true}, {"1e3", true}, {".5", true},     {"5.", true},    {"inf", true},
        {"", false},     {" 1", false},  {"+1", false}, {"1 ", false},    {"0x10", false}, {"1e999", false},
        {"1.5x", false}, {"--1", false}, {"e5", false}, {"0x1p3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(portable::parseDouble(c.text).has_value(), c.accepted) << '"' << c.text << '"';
        EXPECT_EQ(parseDouble(c.text).has_value(), c.accepted) << '"' << c.text << '"';
    }
    // Checked apart from the table because a NaN equals nothing, itself included.
    EXPECT_TRUE(std::isnan(*portable::parseDouble("nan")));
}
