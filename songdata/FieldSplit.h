#pragma once
// Splitting and reading the saved "a;b;c" style values.

#include <string>
#include <string_view>
#include <vector>

/// The fields of `text` separated by `separator`; empty pieces count ("a;;b" has three fields, "" has one).
std::vector<std::string> splitFields(std::string_view text, char separator);

/// The leading decimal number of a field, read like atoi (spaces, a sign, digits; 0 when there is none),
/// but clamped to the int range instead of overflowing. `clean` tells whether the field was exactly a number.
int fieldToInt(std::string_view field, bool* clean = nullptr);
