#pragma once
// Property lists (the XML form): dict, array, string, integer, real, true/false, data (decoded bytes, kept
// in a string) and date (kept as its text). Used by sprite sheets and particle systems. Parsing never
// throws: a malformed list gives nullopt and an error text.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

struct PlistValue;
using PlistDict = std::map<std::string, PlistValue>;
using PlistArray = std::vector<PlistValue>;

struct PlistValue {
    std::variant<std::monostate, std::string, long long, double, bool, PlistDict, PlistArray> value;

    bool isDict() const { return std::holds_alternative<PlistDict>(value); }
    bool isArray() const { return std::holds_alternative<PlistArray>(value); }
    const PlistDict* dict() const { return std::get_if<PlistDict>(&value); }
    const PlistArray* array() const { return std::get_if<PlistArray>(&value); }
    /// Member of a dict, or null.
    const PlistValue* find(const std::string& key) const;
    /// Lenient conversions: numbers from strings and the other way round, as sheets and particle files mix
    /// them.
    std::string asString(const std::string& fallback = "") const;
    double asDouble(double fallback = 0.0) const;
    int asInt(int fallback = 0) const;
    bool asBool(bool fallback = false) const;
};

/// Parses the XML form; the root is the one value inside <plist> (or a bare value element).
std::optional<PlistValue> parsePlist(std::string_view xml, std::string* error = nullptr);
/// Reads a package or absolute file through the file utilities (decoded like any whole-file read) and
/// parses it; nullopt with an error text when it is missing or malformed.
std::optional<PlistValue> loadPlist(const std::string& filename, std::string* error = nullptr);

}  // namespace engine
