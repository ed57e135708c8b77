/*
 * Feeds JSON text to the song and level readers, and short strings to the field helpers, and
 * compares the returned values. Both readers take the text and a capacity and return a vector: a
 * document of the wrong shape gives an empty one, while a bad element is dropped without touching
 * its neighbours. The song tests build on one good set of members, which songJson wraps into a
 * document and which some tests edit by text search before parsing. Those edits depend on how that
 * text is laid out. The tests share no changing state and can run in any order.
 */
#include "songdata/CatalogueReader.h"

#include <gtest/gtest.h>

#include <string>

#include "songdata/FieldSplit.h"

namespace {

// The members are passed without their braces, which are added here: "id":1 becomes
// {"song_list":[{"id":1}]}.
std::string songJson(const std::string& members) {
    return R"({"song_list":[{)" + members + "}]}";
}

// The editing helpers below take the next comma followed by a quote as the end of a member. No
// value here may contain that pair, and no space may follow a comma or colon. The numbers in
// starsGrade are unaffected, because a digit follows each of their commas.
constexpr const char* kGoodSong =
    R"("index":1,"id":12,"midi":"songs/a.mid","nameEN":"Air","nameCN":"咏叹调","icon":"icon_a.png",)"
    R"("speed":5.5,"level":3,"starsGrade":[100,200,300])";

TEST(CatalogueReaderTest, ReadsEveryMemberOfAGoodSong) {
    const auto songs = parseSongList(songJson(kGoodSong), 300);
    ASSERT_EQ(songs.size(), 1u);
    const SongEntry& song = songs[0];
    EXPECT_EQ(song.index, 1);
    EXPECT_EQ(song.id, 12);
    EXPECT_EQ(song.midi, "songs/a.mid");
    EXPECT_EQ(song.nameEN, "Air");
    EXPECT_EQ(song.nameCN, "咏叹调");
    EXPECT_EQ(song.icon, "icon_a.png");
    EXPECT_FLOAT_EQ(song.speed, 5.5f);
    EXPECT_EQ(song.level, 3);
    EXPECT_EQ(song.starsGrade, (std::vector<int>{100, 200, 300}));
}

TEST(CatalogueReaderTest, ReadsLevelsWithIntegerOrDecimalSpeeds) {
    // Speeds may be written as 4 or 6.5 and both arrive as floats. The level number is stricter:
    // 2.0 is refused in a later test.
    const auto levels = parseLevelList(
        R"({"level_list":[{"lv":1,"speed":4,"grow_up":0.5},{"lv":3,"speed":6.5,"grow_up":1}]})", 10);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].level, 1);
    EXPECT_FLOAT_EQ(levels[0].initSpeed, 4.0f);
    EXPECT_FLOAT_EQ(levels[0].growUpSpeed, 0.5f);
    EXPECT_EQ(levels[1].level, 3);
    EXPECT_FLOAT_EQ(levels[1].initSpeed, 6.5f);
    EXPECT_FLOAT_EQ(levels[1].growUpSpeed, 1.0f);
}

TEST(CatalogueReaderTest, DocumentsThatAreNotCataloguesGiveNothing) {
    const char* texts[] = {
        "",
        "not json",
        "[1,2,3]",
        R"({"song_list":{}})",
        R"({"song_list":[]})",
        R"({"other":[{"index":1}]})",
        R"({"song_list":[)",
        R"({"song_list":[]} trailing)",
    };
    // Both readers get every text, so each is also tried on documents that lack its own list.
    for (const char* text : texts) {
        EXPECT_TRUE(parseSongList(text, 300).empty()) << text;
        EXPECT_TRUE(parseLevelList(text, 10).empty()) << text;
    }
}

TEST(CatalogueReaderTest, SkipsOnlyTheSongsWithMissingOrMistypedMembers) {
    struct Case {
        const char* what;
        std::string element;
    };
    const std::string good = std::string("{") + kGoodSong + "}";
    // Removes a member together with the comma after it. For index, the member starts at 0 and the
    // next comma and quote are at 9, so 10 characters go and the text starts with "id". The last
    // member, starsGrade, has nothing after it: everything from its name on is erased, and the
    // comma left at the end is popped so that the JSON stays well formed.
    auto without = [&](const std::string& member) {
        std::string body = kGoodSong;
        size_t at = body.find("\"" + member + "\":");
        size_t end = body.find(",\"", at + 1);
        body.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
        if (!body.empty() && body.back() == ',') {
            body.pop_back();
        }
        return "{" + body + "}";
    };
    // Swaps only the value. The 3 added to the name length covers two quotes and the colon: for
    // index the value starts at 8 and ends at 9. The new value goes in as written, so a string
    // must bring its own quotes.
    auto replaced = [&](const std::string& member, const std::string& value) {
        std::string body = kGoodSong;
        size_t at = body.find("\"" + member + "\":") + member.size() + 3;
        size_t end = body.find(",\"", at);
        body.replace(at, (end == std::string::npos ? body.size() : end) - at, value);
        return "{" + body + "}";
    };
    // The range cases are valid JSON numbers that do not fit the target: 4294967296 is 2 to the
    // power of 32, and 1e300 fits a double but not a float, whose largest value is about 3.4e38.
    const Case cases[] = {
        {"not an object", "42"},
        {"no index", without("index")},
        {"no id", without("id")},
        {"no midi", without("midi")},
        {"no nameEN", without("nameEN")},
        {"no nameCN", without("nameCN")},
        {"no icon", without("icon")},
        {"no speed", without("speed")},
        {"no level", without("level")},
        {"no starsGrade", without("starsGrade")},
        {"index as string", replaced("index", "\"1\"")},
        {"id as decimal", replaced("id", "12.5")},
        {"id beyond 32 bits", replaced("id", "4294967296")},
        {"midi as number", replaced("midi", "7")},
        {"speed as string", replaced("speed", "\"fast\"")},
        {"speed beyond float", replaced("speed", "1e300")},
        {"level as bool", replaced("level", "true")},
        {"starsGrade as object", replaced("starsGrade", "{}")},
        {"starsGrade with a decimal", replaced("starsGrade", "[100,2.5]")},
    };
    // The bad element sits between two good ones, so a result of 2 shows that reading went on
    // after it and that the earlier song was kept. The two good songs are identical, so the reader
    // must not merge entries with the same id.
    for (const Case& c : cases) {
        const std::string text = R"({"song_list":[)" + good + "," + c.element + "," + good + "]}";
        const auto songs = parseSongList(text, 300);
        EXPECT_EQ(songs.size(), 2u) << c.what << ": " << c.element;
    }
}

TEST(CatalogueReaderTest, SkipsOnlyTheLevelsWithMissingOrMistypedMembers) {
    // A level number of 2.0 is refused although its value is whole, and -1e39 is refused because
    // it lies outside the range of a float.
    const char* bad[] = {
        R"("x")",
        R"({"speed":4,"grow_up":1})",
        R"({"lv":2.0,"speed":4,"grow_up":1})",
        R"({"lv":2,"grow_up":1})",
        R"({"lv":2,"speed":"4","grow_up":1})",
        R"({"lv":2,"speed":4})",
        R"({"lv":2,"speed":4,"grow_up":null})",
        R"({"lv":2,"speed":4,"grow_up":-1e39})",
    };
    const std::string good = R"({"lv":1,"speed":4,"grow_up":1})";
    for (const char* element : bad) {
        const std::string text = R"({"level_list":[)" + good + "," + element + "," + good + "]}";
        EXPECT_EQ(parseLevelList(text, 10).size(), 2u) << element;
    }
}

TEST(CatalogueReaderTest, KeepsTheFirstEntriesUpToEachCapacity) {
    std::string levels = R"({"level_list":[)";
    std::string songs = R"({"song_list":[)";
    // Levels are numbered from 0, so with a capacity of 10 the last one kept must be 9. Had the
    // end of the list been kept instead, it would be 11.
    for (int i = 0; i < 12; ++i) {
        levels +=
            (i ? "," : "") + std::string(R"({"lv":)") + std::to_string(i) + R"(,"speed":4,"grow_up":1})";
        songs += (i ? "," : "") + std::string("{") + kGoodSong + "}";
    }
    levels += R"(]})";
    songs += R"(]})";
    const auto readLevels = parseLevelList(levels, 10);
    ASSERT_EQ(readLevels.size(), 10u);
    EXPECT_EQ(readLevels.back().level, 9);
    EXPECT_EQ(parseSongList(songs, 5).size(), 5u);
    EXPECT_EQ(parseSongList(songs, 0).size(), 0u);

    // A skipped element takes up no room.
    const std::string withBad =
        R"({"level_list":[1,{"lv":1,"speed":4,"grow_up":1},{"lv":2,"speed":4,"grow_up":1}]})";
    // The list has three elements, but the leading 1 is not an object and does not count, so both
    // levels fit a capacity of 2.
    EXPECT_EQ(parseLevelList(withBad, 2).size(), 2u);
}

TEST(CatalogueReaderTest, KeepsTheFirstSixStarGrades) {
    std::string body = kGoodSong;
    // 13 is the length of the text [100,200,300]. Eight grades replace it; the surplus two are cut
    // off and the song itself stays.
    body.replace(body.find("[100,200,300]"), 13, "[1,2,3,4,5,6,7,8]");
    const auto songs = parseSongList(songJson(body), 300);
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0].starsGrade, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(CatalogueReaderTest, DeepNestingDoesNotExhaustTheStack) {
    // The brackets balance, so this is well-formed JSON nested 200000 deep. A reader that calls
    // itself once per bracket would need as many stack frames. The element is an array and not an
    // object, so no song comes out of it.
    const std::string deep = R"({"song_list":[)" + std::string(200000, '[') + std::string(200000, ']') + "]}";
    EXPECT_TRUE(parseSongList(deep, 300).empty());
}

// There is one more piece than there are separators: a;;b; has three and gives four pieces, two of
// them empty. Empty text still gives one empty piece, so a caller can read the first piece without
// checking the size.
TEST(FieldSplitTest, SplitsWithEmptyPieces) {
    EXPECT_EQ(splitFields("1200;2;1;0", ';'), (std::vector<std::string>{"1200", "2", "1", "0"}));
    EXPECT_EQ(splitFields("1200", ';'), (std::vector<std::string>{"1200"}));
    EXPECT_EQ(splitFields("a;;b;", ';'), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(splitFields("", ','), (std::vector<std::string>{""}));
}

TEST(FieldSplitTest, ReadsNumbersLikeAtoiWithoutOverflow) {
    struct Case {
        const char* text;
        int value;
        bool clean;
    };
    // The flag tells whether the text was a number to its end, not whether it fitted. 12abc gives
    // 12 with the flag false, while twenty nines are held at 2147483647 with the flag true. Text
    // without digits gives 0 and false. The lowest int is written as a subtraction because
    // 2147483648 itself does not fit an int.
    const Case cases[] = {
        {"1200", 1200, true},
        {"-3", -3, true},
        {" 7", 7, true},
        {"+4", 4, true},
        {"12abc", 12, false},
        {"abc", 0, false},
        {"", 0, false},
        {"-", 0, false},
        {"99999999999999999999", 2147483647, true},
        {"-99999999999999999999", -2147483647 - 1, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", -2147483647 - 1, true},
        {"1.5", 1, false},
    };
    for (const Case& c : cases) {
        // Starting from false makes the true rows prove that fieldToInt sets the flag.
        bool clean = false;
        EXPECT_EQ(fieldToInt(c.text, &clean), c.value) << c.text;
        EXPECT_EQ(clean, c.clean) << c.text;
    }
}

}  // namespace
