#pragma once
// Base64 (the standard alphabet with "=" padding), for property-list data and settings strings.

#include <string>
#include <string_view>

namespace engine {

/// Encodes bytes with padding and no line breaks.
std::string encodeBase64(std::string_view bytes);
/// Decodes text, skipping ASCII white space; false (out unspecified) on any other non-alphabet character,
/// on data after padding, or on a dangling single character.
bool decodeBase64(std::string_view text, std::string& out);

}  // namespace engine
