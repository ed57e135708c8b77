#pragma once
// A small Standard MIDI File writer for fixtures: tracks event by event as they stand in the file (running
// status, bad lengths and odd chunk tags included), and the file around them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace hqtest::smf {

using Bytes = std::vector<unsigned char>;

inline void appendVarLen(Bytes& out, uint32_t value) {
    unsigned char groups[5];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (n > 1) {
        out.push_back(groups[--n] | 0x80);
    }
    out.push_back(groups[0]);
}

inline void appendBE(Bytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

/// Events of one track chunk, written as they will stand in the file.
class Track {
  public:
    /// Any event: delta, then the raw bytes (status byte optional, for running status).
    Track& raw(uint32_t delta, std::initializer_list<unsigned char> bytes) {
        appendVarLen(body, delta);
        body.insert(body.end(), bytes);
        return *this;
    }
    Track& on(uint32_t delta, int ch, int note, int vel = 100) {
        return raw(delta, {uint8_t(0x90 | ch), uint8_t(note), uint8_t(vel)});
    }
    Track& off(uint32_t delta, int ch, int note, int vel = 0x40) {
        return raw(delta, {uint8_t(0x80 | ch), uint8_t(note), uint8_t(vel)});
    }
    Track& program(uint32_t delta, int ch, int prog) {
        return raw(delta, {uint8_t(0xC0 | ch), uint8_t(prog)});
    }
    Track& control(uint32_t delta, int ch, int cc, int value) {
        return raw(delta, {uint8_t(0xB0 | ch), uint8_t(cc), uint8_t(value)});
    }
    Track& tempo(uint32_t delta, uint32_t microsPerQuarter) {
        return raw(delta, {0xFF, 0x51, 0x03, uint8_t(microsPerQuarter >> 16), uint8_t(microsPerQuarter >> 8),
                           uint8_t(microsPerQuarter)});
    }
    Track& meta(uint32_t delta, int type, const std::string& text) {
        appendVarLen(body, delta);
        body.push_back(0xFF);
        body.push_back(uint8_t(type));
        appendVarLen(body, uint32_t(text.size()));
        body.insert(body.end(), text.begin(), text.end());
        return *this;
    }
    Track& sysex(uint32_t delta, std::initializer_list<unsigned char> data) {
        appendVarLen(body, delta);
        body.push_back(0xF0);
        appendVarLen(body, uint32_t(data.size()));
        body.insert(body.end(), data);
        return *this;
    }
    Track& end(uint32_t delta = 0) { return raw(delta, {0xFF, 0x2F, 0x00}); }

    /// The whole chunk; `declaredLength` < 0 writes the true length.
    Bytes chunk(long declaredLength = -1, const char* tag = "MTrk") const {
        Bytes out(tag, tag + 4);
        appendBE(out, declaredLength < 0 ? uint32_t(body.size()) : uint32_t(declaredLength), 4);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

    Bytes body;
};

/// A file: header with the given fields, then the chunks. `trackCount` < 0 counts the chunks.
inline Bytes file(int format, int division, const std::vector<Bytes>& chunks, int trackCount = -1) {
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    appendBE(out, uint32_t(format), 2);
    appendBE(out, uint32_t(trackCount < 0 ? int(chunks.size()) : trackCount), 2);
    appendBE(out, uint32_t(division), 2);
    for (const Bytes& c : chunks) {
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

inline Bytes file(int format, int division, std::initializer_list<Track> tracks) {
    std::vector<Bytes> chunks;
    for (const Track& t : tracks) {
        chunks.push_back(t.chunk());
    }
    return file(format, division, chunks);
}

}  // namespace hqtest::smf
