/*
 * Checks parsePlist() and the value tree it returns. A failed parse gives a result that tests
 * false and puts a message in the error string if one was passed, so tests assert the result
 * before they walk the tree. find() steps through dictionaries by key, and the typed readers
 * convert what they reach or return the caller's fallback.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Plist.h"

namespace {

using engine::parsePlist;
using engine::PlistValue;

TEST(Plist, ReadsASpriteSheetLayout) {
    // This document has the XML declaration, the DOCTYPE and the plist wrapper. Other tests here
    // start straight at the dict element, which is accepted too.
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>frames</key>
    <dict>
        <key>tile_short.png</key>
        <dict>
            <key>frame</key><string>{{2,4},{170,320}}</string>
            <key>offset</key><string>{0,-1}</string>
            <key>rotated</key><true/>
            <key>sourceSize</key><string>{172,322}</string>
        </dict>
    </dict>
    <key>metadata</key>
    <dict>
        <key>format</key><integer>2</integer>
        <key>scale</key><real>0.5</real>
        <key>textureFileName</key><string>img/game.png</string>
        <key>created</key><date>2026-12-23T09:00:00Z</date>
        <key>blob</key><data>SGVs
            bG8=</data>
        <key>list</key><array><integer>-3</integer><false/><string/></array>
    </dict>
</dict>
</plist>)";
    std::string error;
    const auto root = parsePlist(xml, &error);
    ASSERT_TRUE(root) << error;
    const PlistValue* frame = root->find("frames")->find("tile_short.png");
    ASSERT_TRUE(frame);
    // Geometry stays one plain string; splitting it into numbers is left to the caller.
    EXPECT_EQ(frame->find("frame")->asString(), "{{2,4},{170,320}}");
    EXPECT_TRUE(frame->find("rotated")->asBool());
    const PlistValue* meta = root->find("metadata");
    EXPECT_EQ(meta->find("format")->asInt(), 2);
    EXPECT_DOUBLE_EQ(meta->find("scale")->asDouble(), 0.5);
    EXPECT_EQ(meta->find("textureFileName")->asString(), "img/game.png");
    EXPECT_EQ(meta->find("created")->asString(), "2026-12-23T09:00:00Z");
    // The base64 text is broken over two indented lines, so blanks inside the element have to be
    // skipped when decoding.
    EXPECT_EQ(meta->find("blob")->asString(), "Hello");
    const auto* list = meta->find("list")->array();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].asInt(), -3);
    // The fallback is true on purpose: a stored false must win over it.
    EXPECT_FALSE((*list)[1].asBool(true));
    // An empty element is still a value that is present, so the fallback is not used.
    EXPECT_EQ((*list)[2].asString("fallback"), "");
    // A missing key gives a null pointer, so a chain of find() calls needs a check wherever a key
    // may be absent.
    EXPECT_EQ(root->find("nope"), nullptr);
    EXPECT_EQ(meta->find("format")->find("x"), nullptr);  // not a dict
}

TEST(Plist, LenientConversionsBetweenNumbersAndStrings) {
    // Particle files write numbers as strings and the other way round.
    const auto root = parsePlist(
        "<dict><key>a</key><string> 12 </string><key>b</key><string>0.25</string><key>c</key><real>7.9</real>"
        "<key>d</key><string>YES</string><key>e</key><string>abc</string><key>f</key><integer>1</integer>"
        "<key>g</key><real>1e300</real><key>h</key><integer>9223372036854775807</integer></dict>");
    ASSERT_TRUE(root);
    // Blanks around a number in a string are ignored.
    EXPECT_EQ(root->find("a")->asInt(), 12);
    EXPECT_DOUBLE_EQ(root->find("b")->asDouble(), 0.25);
    EXPECT_EQ(root->find("b")->asInt(), 0);
    // Fractions are cut off, not rounded: 7.9 gives 7, just as "0.25" gives 0 above.
    EXPECT_EQ(root->find("c")->asInt(), 7);
    EXPECT_EQ(root->find("c")->asString(), "7.9");
    EXPECT_TRUE(root->find("d")->asBool());
    // Text that is no number gives the caller's fallback in each of the three conversions of this
    // key.
    EXPECT_EQ(root->find("e")->asInt(-1), -1);
    EXPECT_DOUBLE_EQ(root->find("e")->asDouble(2.5), 2.5);
    EXPECT_TRUE(root->find("e")->asBool(true));
    EXPECT_TRUE(root->find("f")->asBool());
    EXPECT_EQ(root->find("f")->asString(), "1");
    // Numbers outside the int range stop at its limit. Plain narrowing of the 64-bit maximum in
    // the next check would give -1 instead.
    EXPECT_EQ(root->find("g")->asInt(), INT32_MAX);
    EXPECT_EQ(root->find("h")->asInt(), INT32_MAX);
}

TEST(Plist, MalformedInputGivesAnErrorNotAValue) {
    const char* cases[] = {
        "",
        "not xml at all",
        "<plist><dict><key>a</key>",                          // truncated
        "<plist></plist>",                                    // no value
        "<dict><key>a</key></dict>",                          // key without value
        "<dict><string>a</string><string>b</string></dict>",  // value without key
        "<array><integer>12x</integer></array>",              // bad integer
        "<array><integer></integer></array>",                 // empty integer
        "<array><real>one</real></array>",                    // bad real
        "<array><data>@@@@</data></array>",                   // bad base64
        "<array><set/></array>",                              // unknown element
    };
    for (const char* xml : cases) {
        // Made anew for each case, so that a message left by the previous one cannot satisfy the
        // check below.
        std::string error;
        EXPECT_FALSE(parsePlist(xml, &error)) << xml;
        EXPECT_FALSE(error.empty()) << xml;
    }
    std::string deep;
    // Each of the 95 arrays is closed again below, so the text is well formed and it is the
    // nesting depth that gets it refused.
    for (int i = 0; i < 95; ++i) {
        deep += "<array>";
    }
    for (int i = 0; i < 95; ++i) {
        deep += "</array>";
    }
    // The error argument is optional and left out here.
    EXPECT_FALSE(parsePlist(deep));
}

TEST(Plist, DuplicateKeysKeepTheLastValue) {
    const auto root =
        parsePlist("<dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>");
    ASSERT_TRUE(root);
    // The second value replaces the first under the same key, so no duplicate entry remains.
    EXPECT_EQ(root->dict()->size(), 1u);
    EXPECT_EQ(root->find("k")->asInt(), 2);
}

}  // namespace
