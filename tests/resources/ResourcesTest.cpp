// Checks the built application package (HQ_PACKAGE_DIR) as the game reads it: catalogues, string tables,
// songs, sprite sheets and loose files.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <tinyxml2.h>

#include "engine/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Root of the built package. The helpers and tests below build their packaged paths from it, so a
// stale build directory means stale results.
const fs::path kPackage = HQ_PACKAGE_DIR;
// Each name doubles as a folder name inside the package, so the strings must match the folders
// letter for letter.
const char* const kLanguages[] = {"english", "chinese"};

// Opens in binary mode so that images and sounds come back byte for byte. A file that cannot be
// opened gives an empty string rather than an error, so callers notice it through a later size,
// parse or content check.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A packaged file as the game finds it: the root first, then the language folders.
fs::path locate(const std::string& name, const char* language) {
    // The order matters: a file in the root hides one of the same name in the language folder, and
    // only the chosen language is tried.
    for (const fs::path& p : {kPackage / name, kPackage / language / name}) {
        if (fs::is_regular_file(p))
            return p;
    }
    // An empty path means the name was found in neither place; callers test it with empty().
    return {};
}

// Parses a JSON file named relative to the package root. A missing file reads as empty text, which
// RapidJSON reports as a parse error, so HasParseError() covers both an absent and a malformed
// file.
rapidjson::Document parseJson(const std::string& name) {
    rapidjson::Document doc;
    const std::string text = readText(kPackage / name);
    // Parse copies the strings it keeps into the document, so the document stays valid after the
    // local text is gone.
    doc.Parse(text.c_str());
    return doc;
}

// Speeds must rise strictly in file order, while level numbers need only be unique. The type
// checks are ASSERTs because reading a missing or wrongly typed member would break the lines after
// them.
TEST(PackageCatalogue, LevelListHasIncreasingLevels) {
    rapidjson::Document doc = parseJson("data/level_list.json");
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("level_list") && doc["level_list"].IsArray());
    const auto& levels = doc["level_list"];
    ASSERT_GE(levels.Size(), 4u);
    // Starting from zero also forces the first level's speed to be positive.
    double lastSpeed = 0;
    std::set<int> seen;
    for (const auto& lv : levels.GetArray()) {
        ASSERT_TRUE(lv.HasMember("lv") && lv["lv"].IsInt());
        ASSERT_TRUE(lv.HasMember("speed") && lv["speed"].IsNumber());
        ASSERT_TRUE(lv.HasMember("grow_up") && lv["grow_up"].IsNumber());
        // insert() returns false in second when the number is already in the set, which is how a
        // repeated level shows up.
        EXPECT_TRUE(seen.insert(lv["lv"].GetInt()).second) << "duplicate level " << lv["lv"].GetInt();
        EXPECT_GT(lv["speed"].GetDouble(), lastSpeed) << "levels get faster";
        EXPECT_GT(lv["grow_up"].GetDouble(), 0.0);
        lastSpeed = lv["speed"].GetDouble();
    }
}

// Cross-checks the song list against the level list and the files on disk: each song must point to
// a known level, a MIDI file that exists and an icon that can be found in both languages.
TEST(PackageCatalogue, EverySongIsCompleteAndPresent) {
    rapidjson::Document levels = parseJson("data/level_list.json");
    // Collected first so that each song's level can be looked up below.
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
        // These members must be JSON integers; a value such as 3.0 is stored as a double and fails
        // IsInt().
        for (const char* key : {"index", "id", "level"}) {
            ASSERT_TRUE(s.HasMember(key) && s[key].IsInt()) << key;
        }
        for (const char* key : {"midi", "nameEN", "nameCN", "icon"}) {
            ASSERT_TRUE(s.HasMember(key) && s[key].IsString() && s[key].GetStringLength() > 0) << key;
        }
        ASSERT_TRUE(s.HasMember("speed") && s["speed"].IsNumber());
        ASSERT_TRUE(s.HasMember("starsGrade") && s["starsGrade"].IsArray());
        const int id = s["id"].GetInt();
        // Adds the song's id to each failure reported from here to the end of this turn of the
        // loop. It comes after the type checks because the id cannot be read before them.
        SCOPED_TRACE("song " + std::to_string(id));
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id";
        EXPECT_TRUE(indices.insert(s["index"].GetInt()).second) << "duplicate index";
        EXPECT_TRUE(levelNumbers.count(s["level"].GetInt())) << "no such level";
        const auto& grades = s["starsGrade"];
        EXPECT_GE(grades.Size(), 1u);
        EXPECT_LE(grades.Size(), 6u);
        // Each grade is positive and they may not add up to more than 6, so 1, 2, 3 passes with a
        // sum of 6 while 3, 4 fails with 7.
        int total = 0;
        for (const auto& g : grades.GetArray()) {
            ASSERT_TRUE(g.IsInt());
            EXPECT_GT(g.GetInt(), 0);
            total += g.GetInt();
        }
        EXPECT_LE(total, 6) << "a run shows at most three stars and three crowns";
        const std::string midi = s["midi"].GetString();
        // rfind with start position 0 can match only at the very beginning, so this is a prefix
        // test: the path must start with the songs folder.
        EXPECT_EQ(midi.rfind("songs/", 0), 0u) << midi;
        EXPECT_TRUE(fs::is_regular_file(kPackage / midi)) << midi;
        // An icon may sit in the root, where one copy serves both languages, or in each language
        // folder; having it in just one language folder fails for the other.
        for (const char* language : kLanguages) {
            EXPECT_FALSE(locate(s["icon"].GetString(), language).empty()) << s["icon"].GetString();
        }
    }
    // Tested by its fixed path, so it must be there whatever the song list holds.
    EXPECT_TRUE(fs::is_regular_file(kPackage / "songs/tutorial.mid"));
}

// Reads one language's string table into a map. A missing file, bad XML or a different root
// element gives an empty table, and the caller sees that as missing keys.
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
        // Items lacking either attribute are left out. When a key is repeated, the later value
        // replaces the earlier one, so duplicates do not add to the table's size.
        if (key && value)
            table[key] = value;
    }
    return table;
}

TEST(PackageStrings, BothLanguagesCarryTheSameKeys) {
    const auto english = loadStrings("english");
    const auto chinese = loadStrings("chinese");
    // Two tables that both failed to load would be equal in size and have nothing to compare, so
    // these required keys also prove that each table was really read.
    for (const char* key : {"more_songs", "no_song_marked"}) {
        EXPECT_TRUE(english.count(key) && !english.at(key).empty()) << key;
        EXPECT_TRUE(chinese.count(key) && !chinese.at(key).empty()) << key;
    }
    // Equal sizes plus the lookup of each English key in the loop below prove that the two key
    // sets are identical; without the size check, extra Chinese keys would go unnoticed.
    ASSERT_EQ(english.size(), chinese.size());
    for (const auto& [key, value] : english) {
        ASSERT_TRUE(chinese.count(key)) << key;
        // Equal text counts as untranslated, so a string that is meant to read the same in both
        // languages will fail here.
        EXPECT_NE(chinese.at(key), value) << "untranslated " << key;
    }
}

// Every image of the source tree is packaged scrambled with the build key and restores to the same bytes;
// everything else is copied as it is.
TEST(PackageScrambling, ImagesRestoreToTheirSourceBytes) {
    // The walk starts from the source tree, so it finds files that are missing or changed in the
    // package, but not extra files that exist only there.
    const fs::path source = fs::path(HQ_SOURCE_DIR) / "resources";
    const std::string trailer = "dataencrypto";
    // Only the low byte of the build key takes part: a key of 0x1234 would scramble with 0x34.
    const auto key = static_cast<unsigned char>(HQ_DATA_KEY & 0xFF);
    int images = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path rel = fs::relative(entry.path(), source);
        // These two sit at the top of the source tree and are not compared. Files of the same name
        // in a subfolder still are, because rel includes the folder.
        if (rel == "CMakeLists.txt" || rel == "README.md")
            continue;
        SCOPED_TRACE(rel.string());
        const std::string plain = readText(entry.path());
        const std::string packed = readText(kPackage / rel);
        // Only the exact extension .png takes the image path; any other file must match its source
        // byte for byte, with no trailer.
        if (rel.extension() != ".png") {
            EXPECT_EQ(packed, plain);
            continue;
        }
        ++images;
        // A scrambled image is exactly 12 bytes longer than its source, the length of the trailer.
        // This is an ASSERT because the substr calls below rely on the length.
        ASSERT_EQ(packed.size(), plain.size() + trailer.size());
        EXPECT_EQ(packed.substr(plain.size()), trailer);
        std::string restored = packed.substr(0, plain.size());
        // XOR with the same byte undoes itself: 0x89 ^ 0x34 gives 0xBD, and 0xBD ^ 0x34 gives 0x89
        // again.
        for (char& c : restored)
            c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
        EXPECT_TRUE(restored == plain) << "scrambled bytes do not restore";
        // The first 8 bytes are the PNG signature. A key whose low byte is zero would leave them
        // as they were and still pass the restore check, so this line catches that case.
        EXPECT_NE(packed.substr(0, 8), plain.substr(0, 8)) << "image left in clear";
    }
    // Keeps the test from passing when the walk met no image at all.
    EXPECT_GT(images, 0);
}

// The bytes of a packaged file as the game reads them: images lose their scrambling.
std::string readPackaged(const fs::path& path) {
    std::string bytes = readText(path);
    const std::string trailer = "dataencrypto";
    // The trailer alone decides whether a file is restored, not its extension; bytes without it
    // come back unchanged. The length is compared first so that the subtraction cannot wrap around
    // on a short file.
    if (bytes.size() >= trailer.size() &&
        bytes.compare(bytes.size() - trailer.size(), trailer.size(), trailer) == 0) {
        // The trailer is cut before the loop because it is stored as plain text and is not part of
        // the image.
        bytes.resize(bytes.size() - trailer.size());
        for (char& c : bytes)
            c = static_cast<char>(static_cast<unsigned char>(c) ^ (HQ_DATA_KEY & 0xFF));
    }
    return bytes;
}

// Pixel size of an image. The default 0 x 0 doubles as the answer for a file that is missing or is
// not a PNG.
struct Size {
    int w = 0;
    int h = 0;
    // The defaulted comparison also gives !=, which the sheet check uses.
    bool operator==(const Size&) const = default;
};

// Width and height from a PNG's header chunk; 0 x 0 when the bytes are not a PNG.
Size pngSize(const std::string& bytes) {
    static const std::string signature = "\x89PNG\r\n\x1a\n";
    // A PNG opens with an 8-byte signature, a 4-byte chunk length and the chunk name at offset 12.
    // Width and height follow at 16 and 20, so 24 bytes are the least that can be read.
    if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {};
    // PNG stores numbers with the highest byte first: 00 00 02 D0 is 2 * 256 + 208 = 720. The
    // casts to unsigned char are needed because a plain char may be signed, and D0 would then turn
    // negative and spoil the upper bits.
    auto be32 = [&](std::size_t at) {
        return static_cast<int>((static_cast<unsigned char>(bytes[at]) << 24) |
                                (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                                (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                                static_cast<unsigned char>(bytes[at + 3]));
    };
    return {be32(16), be32(20)};
}

// Joins lookup, restoring and header reading in one call. English is the default, which makes no
// difference for images kept in the root.
Size imageSize(const std::string& name, const char* language = "english") {
    const fs::path path = locate(name, language);
    return path.empty() ? Size{} : pngSize(readPackaged(path));
}

// "{a,b}" and "{{a,b},{c,d}}" strings of a property list.
std::vector<int> numbersIn(const char* text) {
    std::vector<int> out;
    if (!text)
        return out;
    // Braces, commas and spaces are stepped over one character at a time, so nesting is flattened:
    // "{{2,4},{30,40}}" gives 2, 4, 30, 40.
    for (const char* p = text; *p;) {
        if ((*p >= '0' && *p <= '9') || *p == '-') {
            char* end = nullptr;
            out.push_back(static_cast<int>(std::strtol(p, &end, 10)));
            // Continues behind the whole number; moving on by one character would read 40 as 40
            // and then again as 0.
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

// The value element following <key>name</key> in a property-list dictionary.
const tinyxml2::XMLElement* plistValue(const tinyxml2::XMLElement* dict, const char* name) {
    // Keys and values are siblings in a property list, and only direct children are visited, so a
    // key inside a nested dictionary is not found. A null dictionary gives null, which lets
    // callers chain lookups and test only the last result.
    for (const tinyxml2::XMLElement* e = dict ? dict->FirstChildElement("key") : nullptr; e;
         e = e->NextSiblingElement("key")) {
        if (e->GetText() && std::string(e->GetText()) == name)
            return e->NextSiblingElement();
    }
    return nullptr;
}

// A sprite sheet's frame list together with the verdict on it. The error holds the last problem
// found, since later ones overwrite earlier ones, and the frames may be filled even when ok is
// false.
struct Sheet {
    bool ok = false;
    std::string error;
    std::map<std::string, std::vector<int>> frames;  // name -> x, y, w, h
};

// Reads a frame list and checks it against its texture. It returns early only when the list has no
// usable structure; after that it records a problem and carries on, so the caller can still look
// up the frames.
Sheet loadSheet(const fs::path& plistPath, const fs::path& pngPath) {
    Sheet sheet;
    tinyxml2::XMLDocument doc;
    const std::string text = readText(plistPath);
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
        sheet.error = "frame list does not parse";
        return sheet;
    }
    const tinyxml2::XMLElement* root = doc.FirstChildElement("plist");
    root = root ? root->FirstChildElement("dict") : nullptr;
    const tinyxml2::XMLElement* meta = plistValue(root, "metadata");
    const tinyxml2::XMLElement* frames = plistValue(root, "frames");
    if (!meta || !frames) {
        sheet.error = "no frames or metadata";
        return sheet;
    }
    const tinyxml2::XMLElement* format = plistValue(meta, "format");
    const tinyxml2::XMLElement* textureName = plistValue(meta, "textureFileName");
    const std::vector<int> size =
        numbersIn(plistValue(meta, "size") ? plistValue(meta, "size")->GetText() : nullptr);
    // Only the PNG header is read, not the pixels. An unreadable texture counts as 0 x 0, so a
    // list with any real size or frame is reported as not fitting it.
    const Size texture = pngSize(readPackaged(pngPath));
    if (!format || std::string(format->GetText() ? format->GetText() : "") != "2")
        sheet.error = "format is not 2";
    if (!textureName || pngPath.filename() != (textureName->GetText() ? textureName->GetText() : ""))
        sheet.error = "textureFileName does not name the texture";
    // The element count is tested first because size may be empty when the metadata has no such
    // entry.
    if (size.size() != 2 || Size{size[0], size[1]} != texture)
        sheet.error = "metadata size differs from the texture";
    for (const tinyxml2::XMLElement* key = frames->FirstChildElement("key"); key;
         key = key->NextSiblingElement("key")) {
        // The frame's description is the next dictionary after its key. If there is none, f is
        // null, each lookup below gives null and the frame is reported as incomplete.
        const tinyxml2::XMLElement* f = key->NextSiblingElement("dict");
        const std::string name = key->GetText() ? key->GetText() : "";
        const tinyxml2::XMLElement* frame = plistValue(f, "frame");
        const std::vector<int> rect = numbersIn(frame ? frame->GetText() : nullptr);
        const std::vector<int> source =
            numbersIn(plistValue(f, "sourceSize") ? plistValue(f, "sourceSize")->GetText() : nullptr);
        const tinyxml2::XMLElement* rotated = plistValue(f, "rotated");
        // Offset, rotated and sourceColorRect need only be present; their values are not examined.
        if (rect.size() != 4 || source.size() != 2 || !plistValue(f, "offset") || !rotated ||
            !plistValue(f, "sourceColorRect")) {
            sheet.error = "incomplete frame " + name;
            continue;
        }
        // The right and bottom edges may touch the border: in a texture 100 wide, x = 90 with
        // width 10 fits, while x = 91 with width 10 does not.
        if (rect[0] < 0 || rect[1] < 0 || rect[2] <= 0 || rect[3] <= 0 || rect[0] + rect[2] > texture.w ||
            rect[1] + rect[3] > texture.h)
            sheet.error = "frame " + name + " lies outside the texture";
        // Trimming cuts clear borders off a frame, so its rectangle becomes smaller than the
        // source size. Here the two must be equal.
        if (source[0] != rect[2] || source[1] != rect[3])
            sheet.error = "frame " + name + " is trimmed";
        sheet.frames[name] = rect;
    }
    // Set last, because any of the checks above may have left an error.
    sheet.ok = sheet.error.empty();
    return sheet;
}

// Expands a pattern with one %d for the numbers 1 to count, so "click_effects/%d.png" with 8 gives
// click_effects/1.png to click_effects/8.png. The result is limited to 63 characters, which the
// patterns used here stay well under.
std::vector<std::string> numbered(const std::string& format, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, format.c_str(), i);
        out.push_back(name);
    }
    return out;
}

// Every frame the game names, by sheet.
std::map<std::string, std::vector<std::string>> expectedFrames() {
    std::map<std::string, std::vector<std::string>> sheets;
    // This reference stays valid while further sheets are added, because inserting into a std::map
    // does not move its elements.
    auto& game = sheets["img/game"];
    for (const char* f :
         {"chord/chord_start.png", "chord/chord_port.png", "chord/chord_port_short.png",
          "chord/chord_line_top.png", "chord/chord_line_center.png", "chord/chord_line_bottom.png",
          "chord/chord_line_top_pressed.png", "chord/chord_line_center_pressed.png",
          "chord/chord_line_bottom_pressed.png", "chord/chord_connect_line.png",
          "chord/chord_connect_line_pressed.png", "chord/chord_explosion.png", "guide/hand_up.png",
          "guide/hand_down.png", "game_star_enable.png", "game_star_disable.png", "game_crown_enable.png",
          "game_crown_disable.png"})
        game.push_back(f);
    auto& effects = sheets["img/effects"];
    for (const auto& list : {numbered("press_effects/%d.png", 16), numbered("click_effects/%d.png", 8),
                             numbered("star_effects/%d.png", 17)})
        effects.insert(effects.end(), list.begin(), list.end());
    effects.push_back("side_sparkling.png");
    auto& home = sheets["img/home"];
    for (const char* f : {"song/item_bg_bottom.png", "song/item_bg_top.png",   "song/item_bg_line.png",
                          "song/like_enable.png",    "song/like_disable.png",  "song/lv.png",
                          "song/listen_1.png",       "song/listen_2.png",      "song/star_enable.png",
                          "song/star_disable.png",   "song/crown_enable.png",  "song/crown_disable.png",
                          "tab_icon_music.png",      "tab_icon_like.png",      "tab_icon_menu.png",
                          "menu/voice_enable.png",   "menu/voice_disable.png", "menu/rate.png",
                          "over/title_splash.png",   "over/star_enable.png",   "over/star_disable.png",
                          "over/crown_enable.png",   "over/crown_disable.png", "over/home.png",
                          "over/share.png",          "over/replay.png"})
        home.push_back(f);
    auto& words = sheets["language"];
    for (const char* f :
         {"guide_tap_label.png", "guide_tap_label_2.png", "guide_hold_label.png", "guide_hold_label_2.png",
          "counting_ready.png", "counting_go.png", "home_song_label_play.png", "home_tab_label_music.png",
          "home_tab_label_like.png", "home_tab_label_menu.png", "menu_title_label.png",
          "menu_voice_label.png", "menu_rateus_label.png"})
        words.push_back(f);
    return sheets;
}

// Requires each sheet to pass the checks of loadSheet and to contain at least the expected names;
// extra frames are allowed.
TEST(PackageSheets, EverySheetIsWellFormedAndHoldsItsFrames) {
    for (const auto& [sheet, names] : expectedFrames()) {
        for (const char* language : kLanguages) {
            // Only the language sheet exists once per language. The others are shared, so they are
            // checked on the English turn and skipped on the other.
            if (sheet != "language" && language != std::string("english"))
                continue;
            const fs::path base = sheet == "language" ? kPackage / language / sheet : kPackage / sheet;
            SCOPED_TRACE(base.string());
            // The extension is appended to the string form of the path because base has none of
            // its own; with the / operator it would become a separate path component.
            const Sheet loaded = loadSheet(base.string() + ".plist", base.string() + ".png");
            EXPECT_TRUE(loaded.ok) << loaded.error;
            for (const std::string& name : names)
                EXPECT_TRUE(loaded.frames.count(name)) << "missing frame " << name;
        }
    }
    // A frame name must resolve to one sheet only, or the sheet loaded last would silently win.
    std::map<std::string, std::string> owner;
    // The two language sheets are left out because they hold the same names on purpose.
    for (const char* sheet : {"img/home", "img/game", "img/effects"}) {
        const Sheet loaded =
            loadSheet(kPackage / (std::string(sheet) + ".plist"), kPackage / (std::string(sheet) + ".png"));
        for (const auto& entry : loaded.frames) {
            // emplace does not replace an existing entry, so second is false exactly when an
            // earlier sheet already owns the name.
            EXPECT_TRUE(owner.emplace(entry.first, sheet).second) << entry.first << " in two sheets";
        }
    }
}

TEST(PackageImages, LooseImagesExistWithTheSizesTheLayoutsNeed) {
    const std::vector<std::pair<std::string, Size>> fixed = {
        {"img/game_bg_0.png", {720, 1280}},         {"img/game_bg_1.png", {720, 1280}},
        {"img/game_bg_2.png", {720, 1280}},         {"img/over_bg.png", {720, 1280}},
        {"img/number/game_score.png", {400, 50}},   {"img/number/game_over.png", {1420, 204}},
        {"img/number/song_item_lv.png", {300, 32}}, {"img/game_chord.png", {28, 1280}},
    };
    // These sizes must match exactly. A missing file is reported as 0x0.
    for (const auto& [name, size] : fixed) {
        const Size got = imageSize(name);
        EXPECT_TRUE(got == size) << name << " is " << got.w << "x" << got.h;
    }
    const char* const present[] = {"splash_logo.png",
                                   "img/home_light.png",
                                   "img/button/song_play.png",
                                   "img/button/menu_dialog.png",
                                   "img/button/menu_dialog_pressed.png",
                                   "img/dialog_menu_bg.png",
                                   "img/dialog_menu_bg_2.png",
                                   "img/dialog_menu_bg_top.png",
                                   "img/dialog_close.png",
                                   "img/over/over_light.png",
                                   "img/over/over_table.png",
                                   "img/over/light_shadaw.png",
                                   "img/over/star_bg_effect.png",
                                   "img/over/score_bg_effect_1.png",
                                   "img/over/score_bg_effect_2.png",
                                   "img/over/score_bg_effect_3.png",
                                   "img/gold_splash.png"};
    // For these images any size will do: a width above zero shows that the file was found and has
    // a PNG header. Both languages are tried, as an image may live in the language folders.
    for (const char* name : present) {
        for (const char* language : kLanguages)
            EXPECT_GT(imageSize(name, language).w, 0) << name;
    }
    // Three tab buttons side by side fill the 643 x 123 tab bar.
    int width = 0;
    for (const char* which : {"left", "center", "right"}) {
        const Size normal = imageSize(std::string("img/button/home_tab_") + which + ".png");
        const Size pressed = imageSize(std::string("img/button/home_tab_") + which + "_pressed.png");
        // Both states must have the same size, so only the normal widths need to be added up for
        // the total.
        EXPECT_TRUE(normal == pressed) << which;
        EXPECT_EQ(normal.h, 123) << which;
        width += normal.w;
    }
    EXPECT_EQ(width, 643);
}

TEST(PackageImages, SongCoversMatchTheRowTheyFill) {
    // A recycled row keeps its cover's size, so every cover must be the size of the row background.
    const Sheet home = loadSheet(kPackage / "img/home.plist", kPackage / "img/home.png");
    // Stops the test here if the frame is missing, since at() on the next line would throw.
    ASSERT_TRUE(home.frames.count("song/item_bg_bottom.png"));
    const std::vector<int>& row = home.frames.at("song/item_bg_bottom.png");
    rapidjson::Document doc = parseJson("data/song_list.json");
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("song_list"));
    for (const auto& s : doc["song_list"].GetArray()) {
        const Size cover = imageSize(s["icon"].GetString());
        // Elements 2 and 3 of a frame rectangle are its width and height; 0 and 1 are its position
        // in the sheet, which plays no part here.
        EXPECT_TRUE((cover == Size{row[2], row[3]})) << s["icon"].GetString();
    }
}

// Looks only at the size and the opening bytes of each file; the sound itself is not decoded.
TEST(PackageSounds, EverySoundIsAnMp3) {
    for (const char* name : {"music/e2.mp3", "music/g2.mp3", "music/a2.mp3", "music/c3.mp3",
                             "music/error_piano.mp3", "music/over.mp3", "music/home.mp3"}) {
        const std::string bytes = readText(kPackage / name);
        // Also catches a missing file, which reads as empty, and guarantees that the bytes
        // examined below exist.
        ASSERT_GT(bytes.size(), 1000u) << name;
        // An ID3 tag or an MPEG frame sync opens the file.
        const bool id3 = bytes.compare(0, 3, "ID3") == 0;
        // A frame sync is eleven set bits: a full FF byte and the top three bits of the next one.
        // FF FB passes, because FB & E0 is E0, while FF 1F fails.
        const bool sync = static_cast<unsigned char>(bytes[0]) == 0xFF &&
                          (static_cast<unsigned char>(bytes[1]) & 0xE0) == 0xE0;
        EXPECT_TRUE(id3 || sync) << name;
    }
}

// Checks that the particle file has the listed settings and a usable texture. Apart from the
// texture name and the emitter type, only the presence of a key matters, not its value.
TEST(PackageParticles, StarsSystemIsComplete) {
    tinyxml2::XMLDocument doc;
    const std::string text = readText(kPackage / "img/particle/stars.plist");
    ASSERT_EQ(doc.Parse(text.c_str(), text.size()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* dict = doc.FirstChildElement("plist");
    dict = dict ? dict->FirstChildElement("dict") : nullptr;
    ASSERT_NE(dict, nullptr);
    for (const char* key : {"maxParticles",
                            "duration",
                            "emissionRate",
                            "particleLifespan",
                            "particleLifespanVariance",
                            "speed",
                            "speedVariance",
                            "angle",
                            "angleVariance",
                            "gravityx",
                            "gravityy",
                            "startParticleSize",
                            "startParticleSizeVariance",
                            "finishParticleSize",
                            "finishParticleSizeVariance",
                            "startColorRed",
                            "startColorGreen",
                            "startColorBlue",
                            "startColorAlpha",
                            "startColorVarianceRed",
                            "finishColorRed",
                            "finishColorGreen",
                            "finishColorBlue",
                            "finishColorAlpha",
                            "textureFileName",
                            "blendFuncSource",
                            "blendFuncDestination",
                            "emitterType",
                            "sourcePositionVariancex",
                            "sourcePositionVariancey"}) {
        // EXPECT rather than ASSERT, so one run lists all the missing keys.
        EXPECT_NE(plistValue(dict, key), nullptr) << key;
    }
    const tinyxml2::XMLElement* texture = plistValue(dict, "textureFileName");
    // The name is used to build a path next, so the test must stop if it is absent or empty.
    ASSERT_TRUE(texture && texture->GetText());
    // The texture is named relative to the particle file's folder.
    EXPECT_GT(pngSize(readPackaged(kPackage / "img/particle" / texture->GetText())).w, 0);
    const tinyxml2::XMLElement* type = plistValue(dict, "emitterType");
    // The value is compared as text, so "0" passes but "0.0" would not.
    EXPECT_STREQ(type ? type->GetText() : "", "0");
}

// Every resource name written in the game's code (file or sprite frame) is in the package. Names built with
// "%d" are checked with the numbers the game starts from; names built from other pieces are checked where the
// pieces are used.
TEST(PackageNames, EveryNameTheGameUsesIsPackaged) {
    // Frame names from all sheets go into one set, because a name in the code does not tell which
    // sheet it comes from.
    std::set<std::string> frames;
    const std::vector<std::pair<fs::path, fs::path>> sheets = {
        {kPackage / "img/home.plist", kPackage / "img/home.png"},
        {kPackage / "img/game.plist", kPackage / "img/game.png"},
        {kPackage / "img/effects.plist", kPackage / "img/effects.png"},
        {kPackage / "english/language.plist", kPackage / "english/language.png"},
        {kPackage / "chinese/language.plist", kPackage / "chinese/language.png"}};
    for (const auto& [plist, png] : sheets) {
        for (const auto& entry : loadSheet(plist, png).frames)
            frames.insert(entry.first);
    }
    // A name counts as packaged if it is a sprite frame, a file in the root or a file in at least
    // one language folder. Being present in both languages is not demanded here.
    auto packaged = [&](const std::string& name) {
        if (frames.count(name))
            return true;
        for (const char* language : kLanguages) {
            if (!locate(name, language).empty())
                return true;
        }
        return false;
    };
    // Written by the game into its writable folder, not read from the package.
    const std::set<std::string> notPackaged = {"settings.xml"};
    // Matches a quoted name that ends in one of the known extensions; group 1 is the name without
    // its quotes. The raw string needs its own delimiter because the pattern itself contains a
    // bracket followed by a quote. Text with a space in it does not match.
    const std::regex literal(R"re("([A-Za-z0-9_./%-]+\.(png|plist|mid|mp3|json|xml))")re");
    int checked = 0;
    for (const char* dir : {"app", "midi", "songdata", "game", "home", "guilib/Classes/gui", "platform"}) {
        const fs::path root = fs::path(HQ_SOURCE_DIR) / dir;
        // A folder that does not exist is passed over without a failure, so renaming a source
        // folder calls for an update of the list above.
        if (!fs::is_directory(root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            // Comment lines may show made-up examples; only code counts.
            std::string code;
            std::istringstream lines(readText(entry.path()));
            for (std::string line; std::getline(lines, line);) {
                const auto first = line.find_first_not_of(" \t");
                // Drops blank lines and lines that begin as a comment. A comment that follows code
                // on the same line is kept, so a resource name quoted there is still checked.
                if (first == std::string::npos || line.compare(first, 2, "//") == 0 ||
                    line.compare(first, 2, "/*") == 0 || line[first] == '*')
                    continue;
                code += line + '\n';
            }
            // The iterator refers to the text in code instead of copying it, so code must stay
            // alive and unchanged during this loop.
            for (auto it = std::sregex_iterator(code.begin(), code.end(), literal);
                 it != std::sregex_iterator(); ++it) {
                std::string name = (*it)[1].str();
                // Package paths are relative to the assets folder, so its 7-character prefix is
                // removed: "assets/img/a.png" is looked up as "img/a.png".
                if (name.rfind("assets/", 0) == 0)
                    name = name.substr(7);
                // A name with %s depends on text known only at run time, so it cannot be looked
                // up.
                if (notPackaged.count(name) || name.find("%s") != std::string::npos)
                    continue;
                std::vector<std::string> candidates = {name};
                // A numbered name may start at 0 or at 1, and one hit is enough:
                // "star_effects/%d.png" is tried as star_effects/0.png and star_effects/1.png, and
                // the second exists. Higher numbers are not tested here.
                if (const auto at = name.find("%d"); at != std::string::npos) {
                    candidates = {name.substr(0, at) + "0" + name.substr(at + 2),
                                  name.substr(0, at) + "1" + name.substr(at + 2)};
                }
                bool found = false;
                for (const std::string& c : candidates)
                    found = found || packaged(c);
                EXPECT_TRUE(found) << '"' << name << "\" in "
                                   << fs::relative(entry.path(), HQ_SOURCE_DIR).string()
                                   << " is neither a packaged file nor a sprite frame (see tools/README.md)";
                // Counts uses, not distinct names: a name written in two places adds two.
                ++checked;
            }
        }
    }
    std::printf("checked %d resource names in the game's code\n", checked);
}

// Restores the bytes first, since the decoder needs a real PNG. The outcome of decoding is not
// returned, so callers must check the image's width before they touch its pixels.
engine::Image decodeSheet(const fs::path& png) {
    engine::Image image;
    const std::string bytes = readPackaged(png);
    engine::decodeImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image);
    return image;
}

// Drawn content of one frame: how many pixels show, and how many are brighter than they are opaque. A glow
// for the screen blend (which ignores alpha) must be premultiplied: black where clear, or it shows as a box.
struct Coverage {
    int visible = 0;
    int glowing = 0;
};

// The rectangle is x, y, width, height as loadSheet stores it and must lie inside the image,
// because the pixel index is computed without a range test.
Coverage coverage(const engine::Image& image, const std::vector<int>& rect) {
    Coverage c;
    for (int y = rect[1]; y < rect[1] + rect[3]; ++y) {
        for (int x = rect[0]; x < rect[0] + rect[2]; ++x) {
            // Pixels are stored row by row, four bytes each in the order red, green, blue, alpha.
            // In an image 100 wide, x = 3, y = 2 starts at (2 * 100 + 3) * 4 = 812. The cast makes
            // the product use size_t instead of int.
            const uint8_t* px = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            // An alpha of 8 or less, out of 255, is too faint to count as drawn.
            if (px[3] > 8)
                ++c.visible;
            // In a premultiplied pixel no colour exceeds its alpha. One step is allowed for
            // rounding: with alpha 100, a colour of 101 passes and 102 counts as glowing.
            if (std::max({px[0], px[1], px[2]}) > px[3] + 1)
                ++c.glowing;
        }
    }
    return c;
}

TEST(PackageSheets, EveryFrameShowsSomethingAndGlowsAreBlackWhereClear) {
    // Frames drawn with the screen blend (one-minus-destination-colour, one) ignore alpha: they are stored
    // premultiplied, black wherever they are transparent.
    const std::regex screenBlended(
        R"((press_effects|click_effects|star_effects)/|side_sparkling|chord_port)");
    for (const char* sheet : {"img/home", "img/game", "img/effects"}) {
        SCOPED_TRACE(sheet);
        const Sheet loaded =
            loadSheet(kPackage / (std::string(sheet) + ".plist"), kPackage / (std::string(sheet) + ".png"));
        const engine::Image image = decodeSheet(kPackage / (std::string(sheet) + ".png"));
        // Stops before any pixel is read if the sheet could not be decoded.
        ASSERT_GT(image.width, 0);
        for (const auto& [name, rect] : loaded.frames) {
            const Coverage c = coverage(image, rect);
            // The closing frames of these two animations may be almost clear, so they skip the
            // emptiness test but not the glow test.
            const bool lastFrame =
                name == "click_effects/8.png" || name == "star_effects/17.png";  // faded out
            if (!lastFrame) {
                // More than one fiftieth of the area must show: a 100 x 100 frame needs over 200
                // visible pixels.
                EXPECT_GT(c.visible, rect[2] * rect[3] / 50) << name << " is (nearly) empty";
            }
            // The pattern is searched anywhere in the name, so chord_port also covers
            // chord/chord_port_short.png.
            if (std::regex_search(name, screenBlended)) {
                EXPECT_EQ(c.glowing, 0) << name;
            }
        }
    }
}

// Compares the two language sheets frame by frame without reading the words: each frame must hold
// some drawing, and the amount must differ between the languages.
TEST(PackageSheets, WordsAreDrawnInEachLanguage) {
    const Sheet english = loadSheet(kPackage / "english/language.plist", kPackage / "english/language.png");
    const Sheet chinese = loadSheet(kPackage / "chinese/language.plist", kPackage / "chinese/language.png");
    const engine::Image en = decodeSheet(kPackage / "english/language.png");
    const engine::Image cn = decodeSheet(kPackage / "chinese/language.png");
    ASSERT_GT(en.width, 0);
    ASSERT_GT(cn.width, 0);
    // With equal counts, finding each English name among the Chinese frames shows that both sheets
    // have the same names.
    ASSERT_EQ(english.frames.size(), chinese.frames.size());
    for (const auto& [name, rect] : english.frames) {
        ASSERT_TRUE(chinese.frames.count(name)) << name;
        const Coverage a = coverage(en, rect);
        // Each language uses its own rectangle, since a frame may have another place and size in
        // the other sheet.
        const Coverage b = coverage(cn, chinese.frames.at(name));
        EXPECT_GT(a.visible, 50) << name;
        EXPECT_GT(b.visible, 50) << name;
        // The same picture gives the same count, so equal counts are taken as a sign of a copied
        // label. Two different drawings that happen to cover equally many pixels would fail as
        // well.
        EXPECT_NE(a.visible, b.visible) << name << " looks the same in both languages";
    }
}

}  // namespace
