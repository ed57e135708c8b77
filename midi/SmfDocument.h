#pragma once
// A Standard MIDI File as a list of events per track, for preparing a player's own files before the game's
// reader sees them (choosing and rewriting the melody), and the writer that turns such a list back into a
// clean format 1 file.
//
// Reading is lenient where a damaged file still has a clear meaning and strict where it has none: chunks
// other than "MTrk" are skipped, a last chunk that claims more bytes than the file holds is read as far as
// it goes, an event cut off by the end of its chunk ends the track, and a missing End of Track is fine. A
// file fails (with a reason) when its header is not "MThd" of length 6, it is format 2 or above, its
// division is 0 (or SMPTE without frames or ticks), a data byte has no status byte before it in its track,
// a delta or length takes more than four bytes, or it has no track. Nothing is read past the bytes given;
// events refer to their payloads by offset, so the bytes must outlive the document.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct SmfEvent {
    int64_t tick = 0;     // absolute
    uint8_t status = 0;   // the whole status byte; 0xFF meta, 0xF0 / 0xF7 system exclusive
    uint8_t data1 = 0;    // first data byte, or the meta type
    uint8_t data2 = 0;    // second data byte of two-byte channel messages
    uint32_t offset = 0;  // meta and system-exclusive payload: offset into the source bytes
    uint32_t length = 0;  // and its length

    uint8_t kind() const { return status >> 4; }
    uint8_t channel() const { return status & 0x0F; }
    bool isChannelMessage() const { return status >= 0x80 && status < 0xF0; }
    bool isNoteOn() const { return kind() == 9 && data2 != 0; }
    /// A note-off, or a note-on with velocity 0.
    bool isNoteOff() const { return kind() == 8 || (kind() == 9 && data2 == 0); }
    bool isMeta(uint8_t type) const { return status == 0xFF && data1 == type; }
};

struct SmfTrack {
    std::vector<SmfEvent> events;  // in file order, End of Track left out
    int64_t endTick = 0;           // tick of its End of Track, or of its last event
};

struct SmfDocument {
    std::span<const uint8_t> source;
    int format = 0;
    int division = 0;  // the header's word: ticks per quarter, or SMPTE with bit 15 set
    std::vector<SmfTrack> tracks;

    /// Seconds per tick at the tempo in force at tick 0 (the last Set Tempo at tick 0 in any track, else
    /// 120 beats per minute), in whole beats per minute as the game times songs.
    double openingSecondsPerTick() const;
    /// Ticks per quarter note (SMPTE: as if at 120 beats per minute, as the game measures eighths).
    double ticksPerQuarter() const;
    /// The payload bytes of a meta or system-exclusive event.
    std::span<const uint8_t> payload(const SmfEvent& event) const {
        return source.subspan(event.offset, event.length);
    }
};

/// Reads `bytes` into `out`; false with a short reason ("not a MIDI file", ...) when it cannot.
bool readSmf(std::span<const uint8_t> bytes, SmfDocument& out, std::string& reason);

/// A format 1 file of `tracks` at `division`: every event with its own status byte, each track closed by
/// an End of Track at its end tick (or its last event). Meta and system-exclusive payloads come from
/// `source`. Events must be in tick order within a track.
std::vector<uint8_t> writeSmf(int division, const std::vector<SmfTrack>& tracks,
                              std::span<const uint8_t> source);
