/*
 * Cuts a saved value into its separated pieces and reads a piece as a clamped whole number.
 */
#include "songdata/FieldSplit.h"

#include <climits>

std::vector<std::string> splitFields(std::string_view text, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            return fields;
        }
        fields.emplace_back(text.substr(start, end - start));
        // May equal the text's length after a trailing separator; substr then yields the empty
        // last field.
        start = end + 1;
    }
}

int fieldToInt(std::string_view field, bool* clean) {
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    const size_t firstDigit = i;
    long long value = 0;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
        // Growth stops once the value passes 2147483648, so it cannot overflow a long long however
        // many digits follow, yet the digits are still consumed and count as clean. "-2147483648"
        // gets through exactly.
        if (value <= static_cast<long long>(INT_MAX) + 1) {
            value = value * 10 + (field[i] - '0');
        }
        ++i;
    }
    if (clean != nullptr) {
        *clean = i > firstDigit && i == field.size();
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}
