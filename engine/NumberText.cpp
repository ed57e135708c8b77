/*
 * Converts floats and doubles to text and back through one of two implementations. The portable
 * one searches for the shortest text by printing and reading back, and parses with strtod behind
 * extra checks; the standard one wraps to_chars and from_chars. The library's feature-test macro
 * picks which of them the plain engine functions call. The portable functions are compiled in both
 * cases, so they can be called and compared anywhere.
 */
#include "engine/NumberText.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace engine {

namespace portable {
namespace {

// Prints with one more significant digit each round until the text reads back as the same value.
// For 0.25, one digit gives 0.2, which differs, and two digits give 0.25, which ends the loop.
template <typename T>
std::string shortest(T value) {
    constexpr int kMaxDigits = sizeof(T) == 4 ? 9 : 17;  // always enough to read back exactly
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    std::array<char, 40> buffer{};
    for (int digits = 1; digits <= kMaxDigits; ++digits) {
        std::snprintf(buffer.data(), buffer.size(), "%.*g", digits, static_cast<double>(value));
        char* end = nullptr;
        const T back = sizeof(T) == 4 ? static_cast<T>(std::strtof(buffer.data(), &end))
                                      : static_cast<T>(std::strtod(buffer.data(), &end));
        if (back == value)
            break;
    }
    return buffer.data();
}

template <typename T>
std::optional<T> parse(std::string_view text) {
    if (text.empty() || text.size() > 400)
        return std::nullopt;
    // What strtod takes beyond a plain decimal number: leading space and '+', hexadecimal.
    const char first = text.front();
    if (first == '+' || first == ' ' || (first >= '\t' && first <= '\r'))
        return std::nullopt;
    for (char c : text)
        if (c == 'x' || c == 'X' || c == 'p' || c == 'P')
            return std::nullopt;
    // strtod needs a terminating null, which a string_view does not promise, hence the copy.
    const std::string owned(text);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // linger.
    errno = 0;
    const T value = sizeof(T) == 4 ? static_cast<T>(std::strtof(owned.c_str(), &end))
                                   : static_cast<T>(std::strtod(owned.c_str(), &end));
    // ERANGE alone is not enough to refuse: it may also be set for a tiny subnormal result, which
    // is still a usable value. Overflow to infinity and underflow to zero are refused.
    if (end != owned.c_str() + owned.size() || (errno == ERANGE && (std::isinf(value) || value == 0)))
        return std::nullopt;
    return value;
}

}  // namespace

std::string shortestText(double value) {
    return shortest(value);
}
std::string shortestText(float value) {
    return shortest(value);
}
std::optional<double> parseDouble(std::string_view text) {
    return parse<double>(text);
}
std::optional<float> parseFloat(std::string_view text) {
    return parse<float>(text);
}

}  // namespace portable

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L

namespace {

template <typename T>
std::string shortestStandard(T value) {
    std::array<char, 40> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // to_chars writes no terminating null, so the length comes from the returned pointer.
    return std::string(buffer.data(), result.ptr);
}

template <typename T>
std::optional<T> parseStandard(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character that does not fit: "1.5px" yields 1.5 with
    // end at the 'p', and this check refuses it.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

std::string shortestText(double value) {
    return shortestStandard(value);
}
std::string shortestText(float value) {
    return shortestStandard(value);
}
std::optional<double> parseDouble(std::string_view text) {
    return parseStandard<double>(text);
}
std::optional<float> parseFloat(std::string_view text) {
    return parseStandard<float>(text);
}

#else

std::string shortestText(double value) {
    return portable::shortestText(value);
}
std::string shortestText(float value) {
    return portable::shortestText(value);
}
std::optional<double> parseDouble(std::string_view text) {
    return portable::parseDouble(text);
}
std::optional<float> parseFloat(std::string_view text) {
    return portable::parseFloat(text);
}

#endif

}  // namespace engine
