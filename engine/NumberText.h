#pragma once
// Floating-point numbers as text and back, exactly: the shortest text that reads back as the same value,
// and a strict reader of a whole string (no spaces, no '+', no hexadecimal), as std::to_chars and
// std::from_chars do. Standard libraries without their floating-point forms get the portable versions.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string shortestText(double value);
std::string shortestText(float value);
/// The value of the whole of `text`; nothing when any of it is not part of a number or it is out of range.
std::optional<double> parseDouble(std::string_view text);
std::optional<float> parseFloat(std::string_view text);

namespace portable {
// The versions built on printf and strtod (for a standard library without floating-point to_chars).
std::string shortestText(double value);
std::string shortestText(float value);
std::optional<double> parseDouble(std::string_view text);
std::optional<float> parseFloat(std::string_view text);
}  // namespace portable

}  // namespace engine
