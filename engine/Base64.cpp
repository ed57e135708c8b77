/*
 * Converts between bytes and 6-bit symbols by shifting them through a 32-bit integer. The encoder
 * takes three bytes at a time and pads what is left over. The decoder handles one symbol at a time
 * and emits a byte as soon as eight bits are waiting.
 */
#include "engine/Base64.h"

#include <cstdint>

namespace engine {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

std::string encodeBase64(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) |
                           (static_cast<uint8_t>(bytes[i + 1]) << 8) | static_cast<uint8_t>(bytes[i + 2]);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Leftover bytes sit at the top of the 24 bits with zeros below. The single byte 77 gives
        // symbols 19 and 16, so the text is "TQ==".
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (rest == 2) {
            n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        }
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

bool decodeBase64(std::string_view text, std::string& out) {
    out.clear();
    uint32_t accumulator = 0;
    int bits = 0;
    int symbols = 0;
    bool padding = false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        if (c == '=') {
            padding = true;
            continue;
        }
        const int value = valueOf(c);
        if (value < 0 || padding) {
            return false;
        }
        ++symbols;
        // Used bits are not masked off; they drift out of the top of the unsigned value, and at
        // most 12 bits are pending at once.
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // For "TQ" the accumulator is 19 * 64 + 16 = 1232 with 12 bits pending; shifting right
            // by 4 gives back 77.
            out.push_back(static_cast<char>((accumulator >> bits) & 0xFF));
        }
    }
    // One symbol left over carries 6 bits, too few for a byte; two or three are enough, with or
    // without "=".
    return symbols % 4 != 1;
}

}  // namespace engine
