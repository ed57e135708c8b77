// Checks the built application package (HQ_PACKAGE_DIR) as the game reads it: catalogues, string tables,
// songs, sprite sheets and loose files.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kPackage = HQ_PACKAGE_DIR;
const char* const kLanguages[] = {"english", "chinese"};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A packaged file as the game finds it: the root first, then the language folders.
fs::path locate(const std::string& name, const char* language) {
    for (const fs::path& p : {kPackage / name, kPackage / language / name}) {
        if (fs::is_regular_file(p))
            return p;
    }
    return {};
}

rapidjson::Document parseJson(const std::string& name) {
    rapidjson::Document doc;
    const std::string text = readText(kPackage / name);
    doc.Parse(text.c_str());
    return doc;
}

TEST(PackageCatalogue, LevelListHasIncreasingLevels) {
    rapidjson::Document doc = parseJson("data/level_list.json");
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("level_list") && doc["level_list"].IsArray());
    const auto& levels = doc["level_list"];
    ASSERT_GE(levels.Size(), 4u);
    double lastSpeed = 0;
    std::set<int> seen;
    for (const auto& lv : levels.GetArray()) {
        ASSERT_TRUE(lv.HasMember("lv") && lv["lv"].IsInt());
        ASSERT_TRUE(lv.HasMember("speed") && lv["speed"].IsNumber());
        ASSERT_TRUE(lv.HasMember("grow_up") && lv["grow_up"].IsNumber());
        EXPECT_TRUE(seen.insert(lv["lv"].GetInt()).second) << "duplicate level " << lv["lv"].GetInt();
        EXPECT_GT(lv["speed"].GetDouble(), lastSpeed) << "levels get faster";
        EXPECT_GT(lv["grow_up"].GetDouble(), 0.0);
        lastSpeed = lv["speed"].GetDouble();
    }
}

TEST(PackageCatalogue, EverySongIsCompleteAndPresent) {
    rapidjson::Document levels = parseJson("data/level_list.json");
    std::set<int> levelNumbers;
    for (const auto& lv : levels["level_list"].GetArray())
        levelNumbers.insert(lv["lv"].GetInt());

    rapidjson::Document doc = parseJson("data/song_list.json");
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("song_list") && doc["song_list"].IsArray());
    const auto& songs = doc["song_list"];
    EXPECT_GE(songs.Size(), 24u);
    std::set<int> ids, indices;
    for (const auto& s : songs.GetArray()) {
        for (const char* key : {"index", "id", "level"}) {
            ASSERT_TRUE(s.HasMember(key) && s[key].IsInt()) << key;
        }
        for (const char* key : {"midi", "nameEN", "nameCN", "icon"}) {
            ASSERT_TRUE(s.HasMember(key) && s[key].IsString() && s[key].GetStringLength() > 0) << key;
        }
        ASSERT_TRUE(s.HasMember("speed") && s["speed"].IsNumber());
        ASSERT_TRUE(s.HasMember("starsGrade") && s["starsGrade"].IsArray());
        const int id = s["id"].GetInt();
        SCOPED_TRACE("song " + std::to_string(id));
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id";
        EXPECT_TRUE(indices.insert(s["index"].GetInt()).second) << "duplicate index";
        EXPECT_TRUE(levelNumbers.count(s["level"].GetInt())) << "no such level";
        const auto& grades = s["starsGrade"];
        EXPECT_GE(grades.Size(), 1u);
        EXPECT_LE(grades.Size(), 6u);
        int total = 0;
        for (const auto& g : grades.GetArray()) {
            ASSERT_TRUE(g.IsInt());
            EXPECT_GT(g.GetInt(), 0);
            total += g.GetInt();
        }
        EXPECT_LE(total, 6) << "a run shows at most three stars and three crowns";
        const std::string midi = s["midi"].GetString();
        EXPECT_EQ(midi.rfind("songs/", 0), 0u) << midi;
        EXPECT_TRUE(fs::is_regular_file(kPackage / midi)) << midi;
        for (const char* language : kLanguages) {
            EXPECT_FALSE(locate(s["icon"].GetString(), language).empty()) << s["icon"].GetString();
        }
    }
    EXPECT_TRUE(fs::is_regular_file(kPackage / "songs/tutorial.mid"));
}

std::map<std::string, std::string> loadStrings(const char* language) {
    std::map<std::string, std::string> table;
    tinyxml2::XMLDocument doc;
    const std::string text = readText(kPackage / language / "config/strMap.xml");
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
        return table;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("string");
    if (!root)
        return table;
    for (const tinyxml2::XMLElement* item = root->FirstChildElement("item"); item;
         item = item->NextSiblingElement()) {
        const char* key = item->Attribute("key");
        const char* value = item->Attribute("value");
        if (key && value)
            table[key] = value;
    }
    return table;
}

TEST(PackageStrings, BothLanguagesCarryTheSameKeys) {
    const auto english = loadStrings("english");
    const auto chinese = loadStrings("chinese");
    for (const char* key : {"more_songs", "no_song_marked"}) {
        EXPECT_TRUE(english.count(key) && !english.at(key).empty()) << key;
        EXPECT_TRUE(chinese.count(key) && !chinese.at(key).empty()) << key;
    }
    ASSERT_EQ(english.size(), chinese.size());
    for (const auto& [key, value] : english) {
        ASSERT_TRUE(chinese.count(key)) << key;
        EXPECT_NE(chinese.at(key), value) << "untranslated " << key;
    }
}

// Every image of the source tree is packaged scrambled with the build key and restores to the same bytes;
// everything else is copied as it is.
TEST(PackageScrambling, ImagesRestoreToTheirSourceBytes) {
    const fs::path source = fs::path(HQ_SOURCE_DIR) / "resources";
    const std::string trailer = "dataencrypto";
    const auto key = static_cast<unsigned char>(HQ_DATA_KEY & 0xFF);
    int images = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path rel = fs::relative(entry.path(), source);
        if (rel == "CMakeLists.txt" || rel == "README.md")
            continue;
        SCOPED_TRACE(rel.string());
        const std::string plain = readText(entry.path());
        const std::string packed = readText(kPackage / rel);
        if (rel.extension() != ".png") {
            EXPECT_EQ(packed, plain);
            continue;
        }
        ++images;
        ASSERT_EQ(packed.size(), plain.size() + trailer.size());
        EXPECT_EQ(packed.substr(plain.size()), trailer);
        std::string restored = packed.substr(0, plain.size());
        for (char& c : restored)
            c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
        EXPECT_TRUE(restored == plain) << "scrambled bytes do not restore";
        EXPECT_NE(packed.substr(0, 8), plain.substr(0, 8)) << "image left in clear";
    }
    EXPECT_GT(images, 0);
}

}  // namespace
