#pragma once
// Reading the two JSON catalogues from text, with no files involved:
//   {"level_list": [{"lv": 3, "speed": 6.5, "grow_up": 0.5}, ...]}
//   {"song_list": [{"index": 1, "id": 12, "midi": "songs/x.mid", "nameEN": "...", "nameCN": "...",
//                   "icon": "...", "speed": 5, "level": 3, "starsGrade": [100, 200, 300]}, ...]}
//
// Bad input: text that does not parse, a root that is not an object or a list member that is missing or
// not an array gives no entries. Within the list an element that is not an object, lacks a member, or has a
// member of another JSON type (an integer outside 32 bits counts as another type, and so does a number
// outside the float range for "speed" and "grow_up") is skipped and logged; every good element is kept, in
// order. Elements past the capacity are ignored (logged once), and so are star grades past the sixth.

#include <string>
#include <string_view>
#include <vector>

struct LevelEntry {
    int level = 0;
    float initSpeed = 0.0f;
    float growUpSpeed = 0.0f;
};

struct SongEntry {
    static constexpr int kMaxStarsGrades = 6;

    int index = 0;
    int id = 0;
    int level = 0;
    float speed = 0.0f;
    std::string midi;
    std::string nameEN;
    std::string nameCN;
    std::string icon;
    std::vector<int> starsGrade;  // at most kMaxStarsGrades
};

/// The good elements of "level_list", at most `capacity` of them.
std::vector<LevelEntry> parseLevelList(std::string_view text, size_t capacity);
/// The good elements of "song_list", at most `capacity` of them.
std::vector<SongEntry> parseSongList(std::string_view text, size_t capacity);
