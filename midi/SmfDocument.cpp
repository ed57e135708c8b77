/*
 * Converts between MIDI file bytes and per-track event lists. readSmf checks the header, walks the
 * chunks and passes each MTrk body to readTrack, which sums delta times into absolute ticks and
 * records payloads as offsets into the source bytes. writeSmf goes the other way, turning ticks
 * back into deltas and copying payloads out of the source it is given, so offsets must belong to
 * that same source. The two timing methods work from the header's division word, which readSmf has
 * already checked to be usable.
 */
#include "midi/SmfDocument.h"

#include <cstring>

#include "midi/MIDIUtils.h"

namespace {

constexpr size_t kHeaderSize = 14;
constexpr int kDefaultBpm = 120;

/// A variable-length quantity of at most four bytes at `pos`, not reading past `end`.
bool readVarLen(std::span<const uint8_t> bytes, size_t& pos, size_t end, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= end) {
            return false;
        }
        const uint8_t b = bytes[pos++];
        // Seven bits per byte, highest group first: 0x81 0x48 gives (1 << 7) | 0x48 = 200.
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            return true;
        }
    }
    // Four bytes were consumed and the last still had its continuation bit set. The position has
    // moved past them, which varLenFailure relies on to tell the two failures apart.
    return false;
}

// Clean and CutOff both keep the events read so far; Bad makes readSmf reject the whole file.
enum class TrackEnd { Clean, CutOff, Bad };

/// A quantity that did not read: the chunk ended inside it (the track ends there), or it ran past four
/// bytes (the file is damaged).
TrackEnd varLenFailure(size_t pos, size_t end, const char* what, std::string& reason) {
    if (pos >= end) {
        return TrackEnd::CutOff;
    }
    reason = what;
    return TrackEnd::Bad;
}

/// Reads one chunk's events [begin, end) into `track`.
TrackEnd readTrack(std::span<const uint8_t> bytes, size_t begin, size_t end, SmfTrack& track,
                   std::string& reason) {
    size_t pos = begin;
    int64_t tick = 0;
    // Zero means no channel status seen yet, which is unambiguous because a status byte has bit 7
    // set. Being local, it never carries over from one track to the next.
    uint8_t running = 0;
    while (pos < end) {
        uint32_t delta = 0;
        if (!readVarLen(bytes, pos, end, delta)) {
            return varLenFailure(pos, end, "damaged: an overlong delta time", reason);
        }
        tick += delta;
        if (pos >= end) {
            return TrackEnd::CutOff;
        }
        SmfEvent event;
        event.tick = tick;
        // Only peeked at here: the position advances when this is a status byte, otherwise the
        // byte stays in place to be read below as the first data byte.
        uint8_t status = bytes[pos];
        if (status & 0x80) {
            ++pos;
            // Only channel messages set the running status; files in the wild keep using it across meta
            // and system events, so those leave it alone.
            if (status < 0xF0) {
                running = status;
            }
        } else if (running != 0) {
            status = running;
        } else {
            reason = "damaged: a data byte without a status byte";
            return TrackEnd::Bad;
        }
        event.status = status;
        if (status == 0xFF || status == 0xF0 || status == 0xF7) {
            if (status == 0xFF) {
                if (pos >= end) {
                    return TrackEnd::CutOff;
                }
                event.data1 = bytes[pos++];
            }
            uint32_t length = 0;
            if (!readVarLen(bytes, pos, end, length)) {
                return varLenFailure(pos, end, "damaged: an overlong event length", reason);
            }
            // Compared with the bytes left rather than by adding to the position, so a huge length
            // cannot wrap around.
            if (length > end - pos) {
                return TrackEnd::CutOff;
            }
            event.offset = static_cast<uint32_t>(pos);
            event.length = length;
            pos += length;
            // End of Track is not stored as an event; only its tick is kept, and the rest of the
            // chunk is ignored.
            if (status == 0xFF && event.data1 == 0x2F) {
                track.endTick = tick;
                return TrackEnd::Clean;
            }
            track.events.push_back(event);
            continue;
        }
        if (status >= 0xF0) {
            // Other system bytes carry no data the game uses; skip their fixed data bytes.
            const size_t skip = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
            if (skip > end - pos) {
                return TrackEnd::CutOff;
            }
            pos += skip;
            continue;
        }
        // Kinds 12 (program change) and 13 (channel pressure) have one data byte, the other
        // channel messages two.
        const size_t need = (event.kind() == 12 || event.kind() == 13) ? 1 : 2;
        if (need > end - pos) {
            return TrackEnd::CutOff;
        }
        event.data1 = bytes[pos] & 0x7F;
        event.data2 = need == 2 ? bytes[pos + 1] & 0x7F : 0;
        pos += need;
        track.events.push_back(event);
    }
    // The chunk ended on an event boundary without an End of Track; endTick is still 0 and readSmf
    // fills it in.
    return TrackEnd::Clean;
}

void appendVarLen(std::vector<uint8_t>& out, uint64_t value) {
    // Four groups of seven bits hold 28 bits, so higher bits are discarded.
    value &= 0x0FFFFFFF;
    uint8_t groups[4];
    int n = 0;
    // Collects groups lowest first and runs at least once, so 0 still yields one byte. For 200 the
    // groups are 0x48, 0x01, which the loop below emits in reverse as 0x81 0x48.
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value != 0 && n < 4);
    while (n > 1) {
        out.push_back(groups[--n] | 0x80);
    }
    out.push_back(groups[0]);
}

void appendBE(std::vector<uint8_t>& out, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

bool readSmf(std::span<const uint8_t> bytes, SmfDocument& out, std::string& reason) {
    out = SmfDocument{};
    out.source = bytes;
    // The size test comes first, because the reads after it depend on a full header being there.
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), "MThd", 4) != 0 ||
        ReadBigEndian32(bytes.data() + 4) != 6) {
        reason = "not a MIDI file";
        return false;
    }
    out.format = ReadBigEndian16(bytes.data() + 8);
    const int declaredTracks = ReadBigEndian16(bytes.data() + 10);
    out.division = ReadBigEndian16(bytes.data() + 12);
    if (out.format >= 2) {
        reason = "format 2 (separate patterns) is not played";
        return false;
    }
    // With bit 15 set, the high byte is the negated frame rate and the low byte the ticks per
    // frame: 0xE728 means 25 frames of 40 ticks.
    const bool smpte = (out.division & 0x8000) != 0;
    const int fps = -static_cast<signed char>(static_cast<uint8_t>(out.division >> 8));
    if (out.division == 0 || (smpte && (fps <= 0 || (out.division & 0xFF) == 0))) {
        reason = "damaged: no time division";
        return false;
    }
    size_t pos = kHeaderSize;
    // Only MTrk chunks count towards the declared number, and fewer than 8 leftover bytes cannot
    // hold a chunk header and are ignored.
    while (pos + 8 <= bytes.size() && static_cast<int>(out.tracks.size()) < declaredTracks) {
        const uint32_t length = ReadBigEndian32(bytes.data() + pos + 4);
        const bool isTrack = std::memcmp(bytes.data() + pos, "MTrk", 4) == 0;
        const size_t begin = pos + 8;
        const size_t end = length > bytes.size() - begin ? bytes.size() : begin + length;
        // Advanced before parsing, so a skipped chunk or an early End of Track still leads to the
        // next chunk header.
        pos = end;
        if (!isTrack) {
            continue;
        }
        SmfTrack track;
        const TrackEnd ended = readTrack(bytes, begin, end, track, reason);
        if (ended == TrackEnd::Bad) {
            return false;
        }
        // Without a usable End of Track the last event's tick stands in. An End of Track genuinely
        // at tick 0 also lands here, harmlessly: every event before it is at tick 0 too.
        if (ended != TrackEnd::Clean || track.endTick == 0) {
            track.endTick = track.events.empty() ? 0 : track.events.back().tick;
        }
        out.tracks.push_back(std::move(track));
    }
    if (out.tracks.empty()) {
        reason = "damaged: no track";
        return false;
    }
    return true;
}

double SmfDocument::ticksPerQuarter() const {
    if ((division & 0x8000) != 0) {
        const int fps = -static_cast<signed char>(static_cast<uint8_t>(division >> 8));
        // Rate 29 stands for 29.97 frames per second. At 25 frames of 40 ticks this is 1000 ticks
        // per second, and half a second per quarter makes 500.
        const double rate = (fps == 29 ? 30000.0 / 1001.0 : double(fps)) * (division & 0xFF);
        return rate * 60.0 / kDefaultBpm;
    }
    return division;
}

double SmfDocument::openingSecondsPerTick() const {
    if ((division & 0x8000) != 0) {
        return 60.0 / (ticksPerQuarter() * kDefaultBpm);
    }
    int bpm = kDefaultBpm;
    for (const SmfTrack& track : tracks) {
        for (const SmfEvent& event : track.events) {
            // Ticks never decrease within a track, so the rest of this one can be left; the outer
            // loop still looks at the other tracks.
            if (event.tick > 0) {
                break;
            }
            // Set Tempo holds a 24-bit big-endian count of microseconds per quarter note.
            if (event.isMeta(0x51) && event.length >= 3) {
                const std::span<const uint8_t> p = payload(event);
                const uint32_t micros = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
                // Integer division drops the fraction: 500000 gives 120, 700000 gives 85. A zero
                // tempo is passed over and the earlier value stays.
                if (micros > 0 && 60000000u / micros > 0) {
                    bpm = static_cast<int>(60000000u / micros);
                }
            }
        }
    }
    return 60.0 / (double(division) * bpm);
}

std::vector<uint8_t> writeSmf(int division, const std::vector<SmfTrack>& tracks,
                              std::span<const uint8_t> source) {
    // Header chunk of length 6, format 1; track count and division follow.
    std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    appendBE(out, static_cast<uint32_t>(tracks.size()), 2);
    appendBE(out, static_cast<uint32_t>(division), 2);
    std::vector<uint8_t> body;
    for (const SmfTrack& track : tracks) {
        // Each track is built separately first, because its byte length has to precede it in the
        // output.
        body.clear();
        int64_t last = 0;
        for (const SmfEvent& event : track.events) {
            appendVarLen(body, static_cast<uint64_t>(event.tick - last));
            last = event.tick;
            body.push_back(event.status);
            if (event.status == 0xFF || event.status == 0xF0 || event.status == 0xF7) {
                if (event.status == 0xFF) {
                    body.push_back(event.data1);
                }
                // The offset is tested before the subtraction, which would otherwise wrap around.
                // A payload outside the source is written as empty, with length 0 to match.
                const bool inSource =
                    event.offset <= source.size() && event.length <= source.size() - event.offset;
                const uint32_t length = inSource ? event.length : 0;
                appendVarLen(body, length);
                body.insert(body.end(), source.begin() + event.offset,
                            source.begin() + event.offset + length);
            } else {
                body.push_back(event.data1);
                if (event.kind() != 12 && event.kind() != 13) {
                    body.push_back(event.data2);
                }
            }
        }
        // An end tick before the last event gives a delta of 0, so the track closes at that event.
        appendVarLen(body, static_cast<uint64_t>(track.endTick > last ? track.endTick - last : 0));
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        appendBE(out, static_cast<uint32_t>(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}
