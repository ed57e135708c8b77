/*
 * Turns catalogue text into plain level and song entries, dropping what does not fit the expected
 * shape instead of failing as a whole. Both parsers follow the same path: the text is parsed into
 * a local document, the named list is looked up, and each element goes through a chain of typed
 * readers that either fills an entry or names the first member that failed. Problems go to the log
 * alone; a caller sees just a shorter or empty vector.
 */
#include "songdata/CatalogueReader.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/Log.h"

namespace {

using rapidjson::Value;

// Iterative parsing: deeply nested input must not exhaust the stack.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;

// The array under `listName`, or null when the text is not a catalogue.
const Value* findList(rapidjson::Document& document, std::string_view text, const char* listName) {
    // The length is passed along because a string_view need not end in a null character.
    document.Parse<kParseFlags>(text.data(), text.size());
    if (document.HasParseError()) {
        engine::log("Catalogue: parse error at offset %zu", document.GetErrorOffset());
        return nullptr;
    }
    if (!document.IsObject()) {
        engine::log("Catalogue: the root is not an object");
        return nullptr;
    }
    const Value& root = document;
    auto member = root.FindMember(listName);
    if (member == root.MemberEnd() || !member->value.IsArray()) {
        engine::log("Catalogue: \"%s\" is missing or not an array", listName);
        return nullptr;
    }
    // Points into the document, so the caller's document must outlive every use of the list.
    return &member->value;
}

// Each reader stores the member into `out` and returns false when it is missing or of another type.
bool readInt(const Value& element, const char* name, int& out) {
    // FindMember needs an object, which is why both parsers test IsObject before calling a reader.
    auto member = element.FindMember(name);
    // A number written as 3.0 is a double to the parser and fails IsInt.
    if (member == element.MemberEnd() || !member->value.IsInt()) {
        return false;
    }
    out = member->value.GetInt();
    return true;
}

bool readFloat(const Value& element, const char* name, float& out) {
    auto member = element.FindMember(name);
    if (member == element.MemberEnd() || !member->value.IsNumber()) {
        return false;
    }
    const double value = member->value.GetDouble();
    // Checked before the cast, since converting a double beyond the float range is undefined: 1e39
    // is a finite double but lies above FLT_MAX, about 3.4e38.
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) {
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

bool readString(const Value& element, const char* name, std::string& out) {
    auto member = element.FindMember(name);
    if (member == element.MemberEnd() || !member->value.IsString()) {
        return false;
    }
    // The explicit length keeps text after an embedded null character.
    out.assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

bool readGrades(const Value& element, const char* name, std::vector<int>& out, size_t position) {
    auto member = element.FindMember(name);
    if (member == element.MemberEnd() || !member->value.IsArray()) {
        return false;
    }
    const Value& grades = member->value;
    // All grades are tested before `out` is touched, those past the limit included, so a
    // non-integer in eighth place still rejects the song.
    for (const Value& grade : grades.GetArray()) {
        if (!grade.IsInt()) {
            return false;
        }
    }
    const size_t kept = std::min<size_t>(grades.Size(), SongEntry::kMaxStarsGrades);
    if (grades.Size() > kept) {
        engine::log("Catalogue: song %zu has %u star grades; the first %zu are kept", position, grades.Size(),
                    kept);
    }
    out.clear();
    for (size_t i = 0; i < kept; ++i) {
        out.push_back(grades[static_cast<rapidjson::SizeType>(i)].GetInt());
    }
    return true;
}

void logSkipped(const char* kind, size_t position, const char* member) {
    engine::log("Catalogue: %s %zu skipped: \"%s\" is missing or of the wrong type", kind, position, member);
}

void logOverflow(const char* kind, size_t capacity, size_t ignored) {
    engine::log("Catalogue: room for %zu %ss; %zu more ignored", capacity, kind, ignored);
}

}  // namespace

std::vector<LevelEntry> parseLevelList(std::string_view text, size_t capacity) {
    std::vector<LevelEntry> levels;
    rapidjson::Document document;
    const Value* list = findList(document, text, "level_list");
    if (list == nullptr) {
        return levels;
    }
    size_t position = 0;
    for (const Value& element : list->GetArray()) {
        // Capacity counts good entries, not elements. With capacity 2 and five elements of which
        // the second is bad, the loop stops at position 3 and reports 5 - 3 = 2 ignored. A list
        // that ends just as the room is used up logs nothing.
        if (levels.size() == capacity) {
            logOverflow("level", capacity, list->Size() - position);
            break;
        }
        LevelEntry level;
        const char* bad = nullptr;
        if (!element.IsObject()) {
            bad = "(element)";
        } else if (!readInt(element, "lv", level.level)) {
            bad = "lv";
        } else if (!readFloat(element, "speed", level.initSpeed)) {
            bad = "speed";
        } else if (!readFloat(element, "grow_up", level.growUpSpeed)) {
            bad = "grow_up";
        }
        if (bad != nullptr) {
            logSkipped("level", position, bad);
        } else {
            levels.push_back(level);
        }
        // Advances for skipped elements too, so logged positions are zero-based places in the JSON
        // array.
        ++position;
    }
    return levels;
}

std::vector<SongEntry> parseSongList(std::string_view text, size_t capacity) {
    std::vector<SongEntry> songs;
    rapidjson::Document document;
    const Value* list = findList(document, text, "song_list");
    if (list == nullptr) {
        return songs;
    }
    size_t position = 0;
    for (const Value& element : list->GetArray()) {
        if (songs.size() == capacity) {
            logOverflow("song", capacity, list->Size() - position);
            break;
        }
        SongEntry song;
        // Stays null while every reader succeeds; the else-if chain stops at the first failure.
        // The grades come last, so their truncation message appears only for a song that is kept.
        const char* bad = nullptr;
        if (!element.IsObject()) {
            bad = "(element)";
        } else if (!readInt(element, "index", song.index)) {
            bad = "index";
        } else if (!readInt(element, "id", song.id)) {
            bad = "id";
        } else if (!readString(element, "midi", song.midi)) {
            bad = "midi";
        } else if (!readString(element, "nameEN", song.nameEN)) {
            bad = "nameEN";
        } else if (!readString(element, "nameCN", song.nameCN)) {
            bad = "nameCN";
        } else if (!readString(element, "icon", song.icon)) {
            bad = "icon";
        } else if (!readFloat(element, "speed", song.speed)) {
            bad = "speed";
        } else if (!readInt(element, "level", song.level)) {
            bad = "level";
        } else if (!readGrades(element, "starsGrade", song.starsGrade, position)) {
            bad = "starsGrade";
        }
        if (bad != nullptr) {
            logSkipped("song", position, bad);
        } else {
            // The entry is not used after the move, and each pass builds a new one.
            songs.push_back(std::move(song));
        }
        ++position;
    }
    return songs;
}
