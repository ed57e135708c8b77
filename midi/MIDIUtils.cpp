/*
 * Turns big-endian and seven-bit-packed bytes into native numbers and byte text into wide text;
 * the helpers don't call one another, and the only state kept between calls is MakeTCHAR's
 * per-thread buffer.
 */
#include "midi/MIDIUtils.h"

#include <utility>

void ChangeEndianShort(void* p) {
    auto* b = static_cast<unsigned char*>(p);
    std::swap(b[0], b[1]);
}

void ChangeEndianLong(void* p) {
    auto* b = static_cast<unsigned char*>(p);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

// Each byte puts its low seven bits below those already read: 0x81 0x48 gives (1 << 7) | 72 = 200.
// An empty range returns 0 with `complete` false.
uint32_t DecodeVarLen(const unsigned char** p, const unsigned char* end, bool* complete) {
    uint32_t value = 0;
    const unsigned char* q = *p;
    bool done = false;
    while (q < end) {
        const unsigned char byte = *q++;
        value = (value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80u) == 0) {
            done = true;
            break;
        }
    }
    *p = q;
    if (complete != nullptr) {
        *complete = done;
    }
    return value;
}

uint32_t DecodeVarLen(unsigned char** p) {
    uint32_t value = 0;
    unsigned char byte = 0;
    do {
        byte = *(*p)++;
        value = (value << 7) | (byte & 0x7Fu);
    } while ((byte & 0x80u) != 0);
    return value;
}

namespace {
constexpr int kWideBufferSize = 1024;
}

wchar_t* MakeTCHAR(const unsigned char* text) {
    thread_local wchar_t buffer[kWideBufferSize];
    int i = 0;
    if (text != nullptr) {
        // Index 1023 is the last the loop can leave, so the terminator fits; null text gives an
        // empty string.
        for (; i < kWideBufferSize - 1 && text[i] != 0; ++i) {
            buffer[i] = static_cast<wchar_t>(text[i]);
        }
    }
    buffer[i] = 0;
    return buffer;
}

void COPYTCHAR(wchar_t* dst, int size, const wchar_t* src) {
    if (dst == nullptr || size <= 0) {
        return;
    }
    int i = 0;
    if (src != nullptr) {
        for (; i < size - 1 && src[i] != 0; ++i) {
            dst[i] = src[i];
        }
    }
    dst[i] = 0;
}
