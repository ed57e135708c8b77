#pragma once
// Byte-level helpers of the MIDI reader: byte order, variable-length quantities and wide-text names.

#include <cstddef>
#include <cstdint>

/// Swaps the two bytes at `p` in place.
void ChangeEndianShort(void* p);
/// Swaps the four bytes at `p` in place.
void ChangeEndianLong(void* p);

/// Reads a variable-length quantity at *p, advancing *p past every byte read. Stops after the first byte with
/// the top bit clear or at `end`, whichever comes first; `complete` (when given) tells which. Bytes beyond
/// the fourth keep shifting, so only the low 32 bits of very long quantities survive.
uint32_t DecodeVarLen(const unsigned char** p, const unsigned char* end, bool* complete = nullptr);
/// Unbounded form for buffers known to hold a terminated quantity (the reader never uses it on file bytes).
uint32_t DecodeVarLen(unsigned char** p);

/// Widens a zero-terminated byte string into a per-thread buffer of 1024 wide characters (longer text is cut)
/// and returns it; the buffer is overwritten by the next call.
wchar_t* MakeTCHAR(const unsigned char* text);
/// Copies the zero-terminated `src` into `dst`, which holds `size` wide characters; always terminates.
void COPYTCHAR(wchar_t* dst, int size, const wchar_t* src);

/// Reads big-endian numbers without touching the bytes.
inline uint16_t ReadBigEndian16(const unsigned char* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t ReadBigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
