/*
 * Checks CStrinCfg, the table of texts that getLocalString reads: first the parser on strings in
 * memory, then loading from files, then the packaged texts of both languages. The table is a
 * singleton that loads m_strFile when it is first asked for and keeps the result until it is
 * released. Changing the file name or the search paths therefore does not reach a loaded table
 * until releaseInstance, which is why the tests call it around such changes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/FileUtils.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

namespace {

CStrinCfg::Table parse(const std::string& text, bool* ok = nullptr) {
    CStrinCfg::Table table;
    const bool parsed = CStrinCfg::parseTable(text.data(), text.size(), table);
    if (ok != nullptr) {
        *ok = parsed;
    }
    return table;
}

TEST(StringTableTest, ReadsItemsFromTheFirstItemOnLaterOnesWinning) {
    const auto table = parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<string>
  <note key="before" value="ignored: precedes the first item"/>
  <item key="more_songs" value="More songs"/>
  <item key="no_song_marked" value="  Mark a song with &#x2665; &amp; find it here  "/>
  <other key="odd" value="read: follows the first item"/>
  <item key="more_songs" value="更多歌曲"/>
</string>
<string><item key="second" value="ignored: second table"/></string>)");
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at("more_songs"), "更多歌曲");
    EXPECT_EQ(table.at("no_song_marked"), "  Mark a song with \u2665 & find it here  ");
    EXPECT_EQ(table.at("odd"), "read: follows the first item");
    EXPECT_EQ(table.count("before"), 0u);
    EXPECT_EQ(table.count("second"), 0u);
}

TEST(StringTableTest, BadDocumentsGiveNoTable) {
    const char* texts[] = {
        "",
        "<string><item key='a' value='b'>",
        "<string><item key='a' value='b'/></strin>",
        "<strings><item key='a' value='b'/></strings>",
        "plain text",
    };
    for (const char* text : texts) {
        // Starts as true so that only the parser can make it false. The second and third texts
        // contain a complete item before the error, and it still must not show up in the table.
        bool ok = true;
        EXPECT_TRUE(parse(text, &ok).empty()) << text;
        EXPECT_FALSE(ok) << text;
    }
}

TEST(StringTableTest, ItemsWithoutKeyOrValueAreSkippedAndTheRestKept) {
    bool ok = false;
    const auto table = parse(
        "<string><item key='a' value='1'/><item value='no key'/><item key='nokey'/>"
        "<item key='b' value=''/><item/><item key='c' value='3'/></string>",
        &ok);
    EXPECT_TRUE(ok);
    // An empty value is still a value, so b stays; an item lacking either attribute is dropped
    // without failing the parse.
    EXPECT_EQ(table, (CStrinCfg::Table{{"a", "1"}, {"b", ""}, {"c", "3"}}));
}

class StringTableFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "config");
        savedRoot_ = engine::FileUtils::instance().packageRoot();
        engine::FileUtils::instance().setPackageRoot(dir_.string());
        // A table loaded by an earlier test would otherwise be served in place of this test's
        // file.
        CSingleton<CStrinCfg>::releaseInstance();
    }
    void TearDown() override {
        CSingleton<CStrinCfg>::releaseInstance();
        // m_strFile is static and one test changes it, so the default is put back for later tests.
        CStrinCfg::m_strFile = "config/strMap.xml";
        engine::FileUtils::instance().setPackageRoot(savedRoot_);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    testsupport::TempDir temp_{"hq-strtable"};
    const std::filesystem::path dir_ = temp_.path();
    std::string savedRoot_;
};

TEST_F(StringTableFileTest, LooksUpKeysAndFallsBackToTheKeyItself) {
    write("config/strMap.xml", "<string><item key='more_songs' value='More songs'/></string>");
    EXPECT_STREQ(getLocalString("more_songs"), "More songs");
    const char* missing = "no_song_marked";
    // Compares pointers, not text: a missing key returns the caller's own pointer, so the result
    // lasts only as long as the key that was passed in.
    EXPECT_EQ(getLocalString(missing), missing);
    EXPECT_EQ((*CSingleton<CStrinCfg>::getInstance())[missing], missing);
}

TEST_F(StringTableFileTest, AMissingFileGivesAnEmptyTable) {
    const char* key = "more_songs";
    EXPECT_EQ(getLocalString(key), key);
    EXPECT_TRUE(CSingleton<CStrinCfg>::getInstance()->getTable().empty());
}

TEST_F(StringTableFileTest, ReleasingReloadsFromTheCurrentFile) {
    write("config/strMap.xml", "<string><item key='k' value='first'/></string>");
    write("config/other.xml", "<string><item key='k' value='second'/></string>");
    EXPECT_STREQ(getLocalString("k"), "first");
    CStrinCfg::m_strFile = "config/other.xml";
    EXPECT_STREQ(getLocalString("k"), "first");
    CSingleton<CStrinCfg>::releaseInstance();
    EXPECT_STREQ(getLocalString("k"), "second");
}

class PackagedStringTableTest : public hqtest::EngineTest {
  protected:
    void TearDown() override {
        CSingleton<CStrinCfg>::releaseInstance();
        EngineTest::TearDown();
    }
};

TEST_F(PackagedStringTableTest, BothLanguagesHaveTheKeysTheGameLooksUp) {
    useBuiltPackage();
    std::string english[2];
    const char* keys[] = {"more_songs", "no_song_marked"};
    // English has to come first, as the second pass compares its texts with the ones stored by the
    // first.
    for (const char* folder : {"english", "chinese"}) {
        engine::FileUtils::instance().setSearchPaths({"", folder});
        CSingleton<CStrinCfg>::releaseInstance();
        for (size_t i = 0; i < 2; ++i) {
            // Copied into a std::string, since the table it comes from is released on the next
            // pass.
            const std::string text = getLocalString(keys[i]);
            // A missing key would come back as itself, so a text equal to its key counts as not
            // found.
            EXPECT_NE(text, keys[i]) << folder << ": " << keys[i];
            EXPECT_FALSE(text.empty()) << folder << ": " << keys[i];
            if (std::string(folder) == "english") {
                english[i] = text;
            } else {
                EXPECT_NE(text, english[i]) << keys[i] << " is not translated";
            }
        }
    }
    EXPECT_FALSE(logContains("String table"));
}

}  // namespace
