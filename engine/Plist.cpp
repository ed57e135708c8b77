/*
 * Turns XML property lists into a tree of PlistValue nodes and reads those nodes back with lenient
 * conversions. A file's bytes go from loadPlist to parsePlist, which lets tinyxml2 build a
 * document and hands the root element to a Reader. There value and dict call each other down the
 * tree, copying what they read, so the result outlives the document. A failure at any depth
 * returns nullopt through every caller and leaves its message in the caller's error string.
 */
#include "engine/Plist.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/Base64.h"
#include "engine/FileUtils.h"
#include "engine/NumberText.h"

namespace engine {
namespace {

// The root counts as depth 0, so depth 90 is still read and 91 fails. This bounds the recursion in
// Reader.
constexpr int kMaxDepth = 90;  // below the XML parser's own element depth limit

// The result points into the given text and must not outlive it. Blank or empty text gives an
// empty view.
std::string_view trim(std::string_view text) {
    const char* spaces = " \t\r\n";
    const size_t begin = text.find_first_not_of(spaces);
    if (begin == std::string_view::npos) {
        return {};
    }
    const size_t end = text.find_last_not_of(spaces);
    return text.substr(begin, end - begin + 1);
}

// The whole text must be one decimal number, blanks around it aside: " +42" gives 42, while "12px"
// and values beyond long long fail.
bool parseInteger(std::string_view text, long long& out) {
    text = trim(text);
    if (!text.empty() && text[0] == '+') {
        // from_chars takes a minus sign but not a plus.
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parseReal(std::string_view text, double& out) {
    // strtod needs a terminated string, which a view does not promise, hence the copy. It must
    // also be used up to its end, so "1.5x" fails.
    const std::string owned(trim(text));
    if (owned.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    out = std::strtod(owned.c_str(), &end);
    // Out-of-range values saturate (strtod gives +-HUGE_VAL or 0), which is as good as the file allows.
    return end == owned.c_str() + owned.size();
}

class Reader {
  public:
    explicit Reader(std::string* error) : error_(error) {}

    // Converts one element and, for containers, everything below it, with the depth growing by one
    // per array or dict. One failed child fails the whole conversion.
    std::optional<PlistValue> value(const tinyxml2::XMLElement& element, int depth) {
        if (depth > kMaxDepth) {
            return fail("nesting too deep");
        }
        const std::string_view name = element.Name() ? element.Name() : "";
        // GetText gives null for an element without text. An empty string element then yields an
        // empty string, while an empty integer or real fails to parse.
        const std::string_view text = element.GetText() ? element.GetText() : "";
        PlistValue out;
        if (name == "dict") {
            return dict(element, depth);
        }
        if (name == "array") {
            PlistArray items;
            for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child;
                 child = child->NextSiblingElement()) {
                std::optional<PlistValue> item = value(*child, depth + 1);
                if (!item) {
                    return std::nullopt;
                }
                items.push_back(std::move(*item));
            }
            out.value = std::move(items);
        } else if (name == "string" || name == "date") {
            out.value = std::string(text);
        } else if (name == "integer") {
            long long number = 0;
            if (!parseInteger(text, number)) {
                return fail("bad <integer> at line " + std::to_string(element.GetLineNum()));
            }
            out.value = number;
        } else if (name == "real") {
            double number = 0;
            if (!parseReal(text, number)) {
                return fail("bad <real> at line " + std::to_string(element.GetLineNum()));
            }
            out.value = number;
        } else if (name == "true" || name == "false") {
            out.value = name == "true";
        } else if (name == "data") {
            std::string bytes;
            if (!decodeBase64(text, bytes)) {
                return fail("bad base64 in <data> at line " + std::to_string(element.GetLineNum()));
            }
            out.value = std::move(bytes);
        } else {
            return fail("unknown element <" + std::string(name) + "> at line " +
                        std::to_string(element.GetLineNum()));
        }
        return out;
    }

    // Keeps only the first message, and returns nullopt so that callers can report and leave in
    // one statement. The error pointer may be null.
    std::optional<PlistValue> fail(const std::string& message) {
        if (error_ && error_->empty()) {
            *error_ = message;
        }
        return std::nullopt;
    }

  private:
    // Keys and values are siblings in the XML, so the loop takes them in pairs: for key a, integer
    // 1, key b, integer 2, the first pass reads a and 1, the second b and 2. No children give an
    // empty map.
    std::optional<PlistValue> dict(const tinyxml2::XMLElement& element, int depth) {
        PlistDict members;
        for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            if (std::strcmp(child->Name(), "key") != 0) {
                return fail("expected <key> in <dict> at line " + std::to_string(child->GetLineNum()));
            }
            std::string key = child->GetText() ? child->GetText() : "";
            const tinyxml2::XMLElement* valueElement = child->NextSiblingElement();
            if (!valueElement) {
                return fail("<key>" + key + "</key> has no value");
            }
            std::optional<PlistValue> member = value(*valueElement, depth + 1);
            if (!member) {
                return std::nullopt;
            }
            // A repeated key keeps its last value.
            members.insert_or_assign(std::move(key), std::move(*member));
            // Steps onto the value, so that the loop's own step lands on the next key.
            child = valueElement;
        }
        PlistValue out;
        out.value = std::move(members);
        return out;
    }

    std::string* error_;
};

}  // namespace

// The pointer leads into this value's own map and must not outlive it. A value that is no dict
// gives null just as a missing key does.
const PlistValue* PlistValue::find(const std::string& key) const {
    const PlistDict* d = dict();
    if (!d) {
        return nullptr;
    }
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

// Containers and the empty state give the fallback. Data elements come back as their decoded
// bytes, since they share the string alternative.
std::string PlistValue::asString(const std::string& fallback) const {
    if (const auto* s = std::get_if<std::string>(&value)) {
        return *s;
    }
    if (const auto* i = std::get_if<long long>(&value)) {
        return std::to_string(*i);
    }
    if (const auto* d = std::get_if<double>(&value)) {
        return shortestText(*d);
    }
    if (const auto* b = std::get_if<bool>(&value)) {
        return *b ? "true" : "false";
    }
    return fallback;
}

double PlistValue::asDouble(double fallback) const {
    if (const auto* d = std::get_if<double>(&value)) {
        return *d;
    }
    if (const auto* i = std::get_if<long long>(&value)) {
        return static_cast<double>(*i);
    }
    if (const auto* b = std::get_if<bool>(&value)) {
        return *b ? 1.0 : 0.0;
    }
    if (const auto* s = std::get_if<std::string>(&value)) {
        double number = 0;
        // The whole string must be a number: "2.5" gives 2.5, "2.5px" the fallback.
        return parseReal(*s, number) ? number : fallback;
    }
    return fallback;
}

// Fractions are cut towards zero, 3.9 to 3 and -3.9 to -3, and values outside the range of int
// stop at its ends.
int PlistValue::asInt(int fallback) const {
    if (const auto* i = std::get_if<long long>(&value)) {
        return static_cast<int>(std::clamp<long long>(*i, INT_MIN, INT_MAX));
    }
    if (const auto* b = std::get_if<bool>(&value)) {
        return *b ? 1 : 0;
    }
    double number = 0;
    if (const auto* d = std::get_if<double>(&value)) {
        number = *d;
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        long long whole = 0;
        // "2.75" stops at the point and goes on to parseReal, giving 2. A number with too many
        // digits for long long takes the same way and ends up clamped.
        if (parseInteger(*s, whole)) {
            return static_cast<int>(std::clamp<long long>(whole, INT_MIN, INT_MAX));
        }
        if (!parseReal(*s, number)) {
            return fallback;
        }
    } else {
        return fallback;
    }
    // clamp lets NaN through, and converting it to int is undefined. strtod yields it for the text
    // "nan".
    if (std::isnan(number)) {
        return fallback;
    }
    return static_cast<int>(std::clamp(number, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

bool PlistValue::asBool(bool fallback) const {
    if (const auto* b = std::get_if<bool>(&value)) {
        return *b;
    }
    if (const auto* i = std::get_if<long long>(&value)) {
        return *i != 0;
    }
    if (const auto* d = std::get_if<double>(&value)) {
        return *d != 0.0;
    }
    if (const auto* s = std::get_if<std::string>(&value)) {
        const std::string_view text = trim(*s);
        // These words must match exactly, case included. Other text has to parse as a number: "0"
        // is false, "2" is true, "True" gives the fallback.
        if (text == "true" || text == "YES" || text == "yes") {
            return true;
        }
        if (text == "false" || text == "NO" || text == "no") {
            return false;
        }
        double number = 0;
        return parseReal(text, number) ? number != 0.0 : fallback;
    }
    return fallback;
}

std::optional<PlistValue> parsePlist(std::string_view xml, std::string* error) {
    // An old message would keep fail from storing a new one.
    if (error) {
        error->clear();
    }
    Reader reader(error);
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        return reader.fail(std::string("XML error: ") +
                           (document.ErrorStr() ? document.ErrorStr() : "unknown"));
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root) {
        return reader.fail("no root element");
    }
    if (std::strcmp(root->Name(), "plist") == 0) {
        // Only the first element inside the wrapper is read; later siblings are ignored.
        root = root->FirstChildElement();
        if (!root) {
            return reader.fail("empty <plist>");
        }
    }
    return reader.value(*root, 0);
}

std::optional<PlistValue> loadPlist(const std::string& filename, std::string* error) {
    bool ok = false;
    const std::vector<unsigned char> bytes = FileUtils::instance().getDataFromFile(filename, &ok);
    if (!ok) {
        if (error) {
            *error = "cannot read " + filename;
        }
        return std::nullopt;
    }
    return parsePlist(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

}  // namespace engine
