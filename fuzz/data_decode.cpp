// The scrambled-resource hook against a plain model: the first byte of input picks the key, the rest is
// the file. Tagged files shrink by 12 and are XOR-ed, everything else comes back untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "guilib/Classes/gui/puxDataDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int key = static_cast<int>(data[0]) | 0x3700;  // only the low byte may matter
    std::vector<unsigned char> buffer(data + 1, data + size);
    const std::vector<unsigned char> original = buffer;
    long length = static_cast<long>(buffer.size());
    pux_DataDecodeFun("fuzz.png", buffer.data(), length, key);

    const bool tagged =
        original.size() >= 12 && std::memcmp(original.data() + original.size() - 12, "dataencrypto", 12) == 0;
    if (!tagged) {
        if (length != static_cast<long>(original.size()) || buffer != original) {
            std::abort();
        }
        return 0;
    }
    if (length != static_cast<long>(original.size()) - 12) {
        std::abort();
    }
    for (long i = 0; i < length; ++i) {
        if (buffer[i] != (original[i] ^ data[0])) {
            std::abort();
        }
    }
    return 0;
}
