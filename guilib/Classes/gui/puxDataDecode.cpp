/*
 * Undoes the scrambling in a single pass: only the trailing tag decides, `path` plays no part, and
 * a buffer holding just the tag ends with size 0.
 */
#include "guilib/Classes/gui/puxDataDecode.h"

#include <cstring>

namespace {
constexpr char kTag[] = "dataencrypto";
constexpr long kTagLength = sizeof(kTag) - 1;
}  // namespace

void pux_DataDecodeFun(const std::string& path, unsigned char* buffer, long& size, int key) {
    if (buffer == nullptr || size < kTagLength ||
        std::memcmp(buffer + size - kTagLength, kTag, kTagLength) != 0) {
        return;
    }
    size -= kTagLength;
    const unsigned char keyByte = static_cast<unsigned char>(key & 0xFF);
    for (long i = 0; i < size; ++i) {
        buffer[i] ^= keyByte;
    }
}
