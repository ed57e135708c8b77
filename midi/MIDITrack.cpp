/*
 * Turns one MTrk chunk into a row of fixed-size event objects, built in storage handed in by the
 * caller, and steps through them for playback. The chunk is read in passes that share one decoder:
 * Parse checks and counts, collectTempoChanges feeds the song's tempo map, and Parse2 builds the
 * events with their times. The counts of the first pass bound what the last one writes, and the
 * tempo map has to be finished before Parse2, which also drops the pointers into the file's bytes.
 * Playback then uses only the slots and a cursor.
 */
#include "midi/MIDITrack.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <cwchar>
#include <utility>

#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "midi/MIDISong.h"
#include "midi/MIDIUtils.h"

namespace {

constexpr const char* kErrorTitle = "Error";
constexpr const char* kNotATrack = "This is not a MIDI track.";
constexpr const char* kTrackTruncated = "This MIDI track is cut short.";
constexpr const char* kNoStatus = "This MIDI track has an event without a status byte.";
constexpr const char* kNotDecoded = "Current parsing position has not been decoded";

constexpr unsigned char kMetaTrackName = 0x03;
constexpr unsigned char kMetaInstrument = 0x04;
constexpr unsigned char kMetaEndOfTrack = 0x2F;
constexpr unsigned char kMetaSetTempo = 0x51;

// Events of different types share one array with a fixed stride, so each type must fit a slot in
// both size and alignment.
template <typename T>
constexpr bool kFitsASlot = sizeof(T) <= MIDITrack::kEventSlot && alignof(T) <= 8;
// A stride that is a multiple of 8 keeps each slot 8-byte aligned as long as the first one is.
static_assert(MIDITrack::kEventSlot % 8 == 0);
static_assert(kFitsASlot<MIDINote> && kFitsASlot<MIDIChanSingle> && kFitsASlot<MIDIChanDouble> &&
              kFitsASlot<MIDISystem> && kFitsASlot<MIDIMeta>);

/// DecodeVarLen with the one-byte case (most deltas and lengths) inline.
inline uint32_t readVarLen(const unsigned char** p, const unsigned char* end, bool* complete) {
    // A byte below 0x80 is the whole value: 0x60 gives 96 and moves the position by one. An empty
    // range or a longer number goes to DecodeVarLen.
    if (*p < end && (**p & 0x80) == 0) {
        *complete = true;
        return *(*p)++;
    }
    return DecodeVarLen(p, end, complete);
}

/// One decoded event.
struct Decoded {
    uint32_t delta = 0;
    unsigned char status = 0;   // the status nibble; a note-on with velocity 0 reads as a note-off
    unsigned char channel = 0;  // the status byte's low nibble (for system events: which one)
    unsigned char data1 = 0;    // first data byte, or the meta type
    unsigned char data2 = 0;
    uint32_t length = 0;  // system and meta payload
    // Points into the chunk itself, so it is good only while those bytes exist; Parse2 copies what
    // it keeps.
    const unsigned char* data = nullptr;
};

/// Decodes the event at `p` (before `end`) with the track's running status byte. Returns the position after
/// it, or null with `error` set when it is damaged.
[[gnu::always_inline]] inline const unsigned char* decodeAt(const unsigned char* p, const unsigned char* end,
                                                            unsigned char& running, Decoded& e,
                                                            MIDITrack::DecodeError& error) {
    // Set up front so that the early null returns below report a cut-off event; only the missing
    // status byte overrides it.
    error = MIDITrack::DecodeError::Truncated;
    bool complete = false;
    e.delta = readVarLen(&p, end, &complete);
    if (!complete || p >= end) {
        return nullptr;
    }
    if ((*p & 0x80) != 0) {
        running = *p;
    } else {
        if (running == 0) {
            error = MIDITrack::DecodeError::NoStatus;
            return nullptr;
        }
        // Makes p[1] the first data byte whether or not the event carries its own status. With
        // running status 0x90 and bytes 00 3C 40, p stands on 3C after the delta, steps back to
        // 00, and p[1], p[2] read note 0x3C and velocity 0x40.
        --p;  // p is past the delta, so one byte back is still inside the data
    }
    // A status byte of 0x93 splits into status 9 and channel 3.
    e.status = static_cast<unsigned char>(running >> 4);
    e.channel = running & 0x0F;
    const ptrdiff_t avail = end - p;  // bytes from p on, p itself included
    switch (e.status) {
        case kStatusProgramChange:
        case kStatusChannelPressure:
            if (avail < 2) {
                return nullptr;
            }
            e.data1 = p[1];
            return p + 2;
        case kStatusSystem: {
            const unsigned char* q = p + 1;
            // Only 0xFF has a type byte between the status and the length; for the other system
            // events the length follows the status directly.
            if (e.channel == 0x0F) {
                if (avail < 2) {
                    return nullptr;
                }
                e.data1 = p[1];
                q = p + 2;
            }
            const uint32_t length = readVarLen(&q, end, &complete);
            // The length is compared with the bytes left, not added to q first, so a huge value
            // cannot form a pointer past the chunk.
            if (!complete || length > static_cast<uint32_t>(end - q)) {
                return nullptr;
            }
            e.length = length;
            e.data = q;
            return q + length;
        }
        default:
            if (avail < 3) {
                return nullptr;
            }
            e.data1 = p[1];
            e.data2 = p[2];
            // Done here so that both passes and the melody list see one kind of note-off.
            if (e.status == kStatusNoteOn && e.data2 == 0) {
                e.status = kStatusNoteOff;
            }
            return p + 3;
    }
}

/// Walks a chunk's events in file order, adding up their ticks.
class EventWalk {
  public:
    EventWalk(const unsigned char* begin, const unsigned char* end) : p_(begin), end_(end) {}

    /// The next event into `e`; false at the end of the chunk or at a damaged event (see damaged()).
    [[gnu::always_inline]] bool next(Decoded& e) {
        if (p_ >= end_) {
            return false;
        }
        const unsigned char* after = decodeAt(p_, end_, running_, e, error_);
        if (after == nullptr) {
            damaged_ = true;
            // Jumping to the end makes further calls return false too, so a damaged chunk is never
            // resumed in the middle of an event.
            p_ = end_;
            return false;
        }
        p_ = after;
        // Deltas of events that are later dropped count as well; without them the following events
        // would come too early.
        tick_ += e.delta;
        return true;
    }
    /// The absolute tick of the event next() gave last.
    int64_t tick() const { return tick_; }
    bool damaged() const { return damaged_; }
    MIDITrack::DecodeError error() const { return error_; }

  private:
    const unsigned char* p_;
    const unsigned char* end_;
    unsigned char running_ = 0;
    bool damaged_ = false;
    MIDITrack::DecodeError error_ = MIDITrack::DecodeError::None;
    int64_t tick_ = 0;
};

/// True for the system events a track keeps: system exclusive (F0, F7) and meta events other than Set Tempo.
inline bool isKeptSystemEvent(const Decoded& e) {
    // Parse counts with this test and Parse2 stores with it. The two must agree, or the slots and
    // payload bytes would not match what was counted. Set Tempo is left out because it goes into
    // the song's tempo map.
    return e.channel == 0x00 || e.channel == 0x07 || (e.channel == 0x0F && e.data1 != kMetaSetTempo);
}

}  // namespace

MIDITrack::MIDITrack(MIDISong* song) : song_(song) {}

// Events own nothing: their storage goes with the song's block, without a destructor call for each.
MIDITrack::~MIDITrack() = default;

void MIDITrack::resetDecoder() {
    decoded_ = false;
    readPos_ = data_;
    nextPos_ = readPos_;
    // The playback cursor rewinds along with the decoder, so Parse2, which ends by releasing the
    // bytes, leaves the track at its first event.
    playCursor_ = 0;
    // Running status never carries over from an earlier pass: every pass must decode the same events.
    runningStatus_ = 0;
}

// Afterwards decode() fails as truncated, since the read position and the end are both null.
// Events already built are not touched.
void MIDITrack::releaseBytes() {
    data_ = dataEnd_ = nullptr;
    resetDecoder();
}

void MIDITrack::ResetTrack() {
    resetDecoder();
}

bool MIDITrack::DecodeEvent() {
    return decode();
}

// Steps over the event that DecodeEvent has just measured, so the two calls must alternate.
// Returns 1 while bytes remain, and 0 at the end of the chunk or, after a message box, when
// nothing was decoded.
int MIDITrack::NextEvent() {
    if (!decoded_) {
        engine::messageBox(kNotDecoded, kErrorTitle);
        return 0;
    }
    return advance();
}

int MIDITrack::advance() {
    readPos_ = nextPos_;
    decoded_ = false;
    return readPos_ < dataEnd_ ? 1 : 0;
}

// Finds where the event at the read position ends without moving there; advance() does the move.
// Until then a repeated call decodes the same event. The decoded fields are discarded, and only
// the next position and the running status stay.
bool MIDITrack::decode() {
    Decoded event;
    const unsigned char* next = readPos_ < dataEnd_
                                    ? decodeAt(readPos_, dataEnd_, runningStatus_, event, decodeError_)
                                    : (decodeError_ = DecodeError::Truncated, nullptr);
    if (next == nullptr) {
        return false;
    }
    nextPos_ = next;
    decodeError_ = DecodeError::None;
    decoded_ = true;
    return true;
}

void MIDITrack::parseTrackName(unsigned char type, const unsigned char* data, uint32_t length) {
    unsigned char text[256];
    // Leaves room for the terminator: a name of 300 bytes is cut to 255.
    const size_t n = std::min<size_t>(length, 255);
    std::memcpy(text, data, n);
    text[n] = 0;
    engine::log(type == kMetaTrackName ? "Track Name: %s\n" : "Instrument Name: %s\n",
                reinterpret_cast<const char*>(text));
    const wchar_t* wide = MakeTCHAR(text);
    const size_t chars = std::wcslen(wide);
    // A later name event of the same type replaces the earlier text, and the old buffer is freed
    // by reset().
    std::unique_ptr<wchar_t[]>& name = type == kMetaTrackName ? name_ : instrument_;
    name.reset(new wchar_t[chars + 1]);
    COPYTCHAR(name.get(), static_cast<int>(chars + 1), wide);
}

// First pass: validates the chunk and counts what Parse2 will store. The cursor moves past the
// chunk before its events are read, so it points at the next chunk even when an event turns out
// damaged. It stays put when the header is not a track's, and goes to the end when the length runs
// over.
int MIDITrack::Parse(const unsigned char** cursor, const unsigned char* end, int& largestMeta) {
    largestMeta = 0;
    const unsigned char* chunk = *cursor;
    if (end - chunk < 8 || std::memcmp(chunk, "MTrk", 4) != 0) {
        engine::messageBox(kNotATrack, kErrorTitle);
        return 0;
    }
    const uint32_t length = ReadBigEndian32(chunk + 4);
    // The second limit exists because the size and the payload lengths are kept as int.
    if (length > static_cast<uint64_t>(end - (chunk + 8)) || length > static_cast<uint32_t>(INT_MAX)) {
        engine::messageBox(kTrackTruncated, kErrorTitle);
        *cursor = end;
        return 0;
    }
    *cursor = chunk + 8 + length;
    dataSize_ = static_cast<int>(length);
    data_ = chunk + 8;
    dataEnd_ = data_ + length;
    resetDecoder();
    std::memset(channelsUsed_, 0, sizeof(channelsUsed_));

    // Counted in locals: the compiler keeps them in registers across the byte stores below.
    int notes = 0;
    int others = 0;
    int tempos = 0;
    size_t payload = 0;
    int meta = 0;
    EventWalk walk(data_, dataEnd_);
    Decoded e;
    while (walk.next(e)) {
        if (e.status == kStatusNoteOn || e.status == kStatusNoteOff) {
            ++notes;
            // Marks channels that carry notes; a channel with only controller or program events
            // stays 0.
            channelsUsed_[e.channel] = 1;
            continue;
        }
        if (e.status != kStatusSystem) {
            ++others;
            continue;
        }
        // Adds up the exact number of payload bytes Parse2 will copy.
        if (isKeptSystemEvent(e)) {
            ++others;
            payload += e.length;
        }
        if (e.channel != 0x0F) {
            continue;
        }
        // Set Tempo counts here although it is not stored; system-exclusive lengths do not.
        meta = std::max(meta, static_cast<int>(e.length));
        switch (e.data1) {
            case kMetaTrackName:
            case kMetaInstrument:
                parseTrackName(e.data1, e.data, e.length);
                break;
            // Only logs. The walk goes on to the end of the chunk, so events after this one are
            // still counted.
            case kMetaEndOfTrack: {
                const unsigned char* u = channelsUsed_;
                engine::log(
                    "End of Track, tracks used: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d "
                    "%d\n",
                    u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13],
                    u[14], u[15]);
                break;
            }
            case kMetaSetTempo:
                ++tempos;
                break;
            default:
                engine::log("Meta Event: %x\n", unsigned(e.data1));
                break;
        }
    }
    // The counts below are stored only after the whole chunk has decoded, so a damaged track adds
    // nothing to the song's tempo count.
    if (walk.damaged()) {
        decodeError_ = walk.error();
        engine::messageBox(decodeError_ == DecodeError::NoStatus ? kNoStatus : kTrackTruncated, kErrorTitle);
        releaseBytes();
        return 0;
    }
    noteEventCount_ = notes;
    otherEventCount_ = others;
    tempoEventCount_ = tempos;
    song_->tempoChangeCount_ += tempos;
    payloadSize_ = payload;
    largestMeta = meta;
    parsed_ = true;
    return 1;
}

// Must run after Parse and before Parse2, which releases the bytes this walk reads.
void MIDITrack::collectTempoChanges() {
    if (!parsed_ || tempoEventCount_ == 0) {
        return;
    }
    MIDISong& song = *song_;
    int seen = 0;
    EventWalk walk(data_, dataEnd_);
    Decoded e;
    while (seen < tempoEventCount_ && walk.next(e)) {
        if (e.status != kStatusSystem || e.channel != 0x0F || e.data1 != kMetaSetTempo) {
            continue;
        }
        // Counts ignored tempo events too, as Parse did, so the walk can stop right after the last
        // one.
        ++seen;
        if (e.length >= 3) {
            const uint32_t micros =
                (uint32_t(e.data[0]) << 16) | (uint32_t(e.data[1]) << 8) | uint32_t(e.data[2]);
            // Also guards the division. Bytes 07 A1 20 are 500,000 microseconds and give 120; 07
            // 00 00 are 458,752 and give 130, the fraction being dropped.
            if (micros != 0) {
                song.AddTempoChange(walk.tick(), static_cast<int>(60000000u / micros));
            }
        }
    }
}

namespace {

/// Builds an event of type T in the slot at `out` and moves `out` to the next slot.
template <typename T, typename... Args>
T* emplaceEvent(std::byte*& out, Args&&... args) {
    T* event = new (out) T(std::forward<Args>(args)...);
    // Slots are read back as MIDIEvent: the base must sit at the start of every kind of event.
    assert(static_cast<void*>(static_cast<MIDIEvent*>(event)) == static_cast<void*>(out));
    out += MIDITrack::kEventSlot;
    return event;
}

}  // namespace

// Second pass: needs room for the counted notes and other events at kEventSlot bytes each, plus
// payloadSize_ bytes of payload. The events point into both blocks, which must therefore outlive
// the track's use of them. A track that did not parse ends up with no events.
void MIDITrack::Parse2(std::byte* slots, unsigned char* payload) {
    slots_ = slots;
    eventCount_ = 0;
    if (!parsed_) {
        releaseBytes();
        return;
    }
    const size_t capacity = static_cast<size_t>(noteEventCount_) + static_cast<size_t>(otherEventCount_);

    MIDISong& song = *song_;
    // Takes its starting point from the tempo map now, so the start times must already be
    // computed. One forward walk is enough because ticks within a track never go down.
    MIDISong::TempoWalk tempo(song);
    const bool collectingMelody = song.collectingMelody_;
    std::byte* out = slots;
    std::byte* const outEnd = slots + capacity * kEventSlot;
    // One program for the whole track, whichever channel selects it; notes before the first
    // program change get 0.
    unsigned char program = 0;
    size_t payloadRoom = payloadSize_;
    double time = 0.0;
    EventWalk walk(data_, dataEnd_);
    Decoded e;
    // Pass 1 read the same bytes whole, so every event decodes and the counts hold; the checks only guard.
    while (out < outEnd && walk.next(e)) {
        const int64_t tick = walk.tick();
        switch (e.status) {
            case kStatusNoteOff:
            case kStatusNoteOn: {
                time = tempo.at(tick);
                // With 480 ticks per quarter and no tempo change, tick 960 gives 1.0 second, and a
                // delta of 240 gives one eighth.
                MIDINote* note = emplaceEvent<MIDINote>(out, time, e.status, e.channel, e.data1, e.data2,
                                                        program, e.delta, tick, song.ticksToEighths(e.delta));
                if (collectingMelody && MIDISong::IsMelodyProgram(program)) {
                    note->isMelody = true;
                    // Note-ons and note-offs are both listed, as pointers into the slots, so the
                    // list must not outlive them. Notes played before a string program was
                    // selected are left out.
                    song.melodyList_.push_back(note);
                }
                break;
            }
            case kStatusProgramChange:
            case kStatusChannelPressure:
                if (e.status == kStatusProgramChange) {
                    program = e.data1;
                }
                time = tempo.at(tick);
                emplaceEvent<MIDIChanSingle>(out, time, e.status, e.channel, e.data1);
                break;
            case kStatusSystem:
                // Skipped events leave time alone, so lastEventTime_ is that of the last event
                // stored.
                if (!isKeptSystemEvent(e) || payloadRoom < e.length) {
                    break;
                }
                time = tempo.at(tick);
                if (e.length > 0) {
                    std::memcpy(payload, e.data, e.length);
                }
                if (e.channel == 0x0F) {
                    emplaceEvent<MIDIMeta>(out, time, e.data1, static_cast<int>(e.length), payload);
                } else {
                    // Rebuilds the status byte from its low nibble: 0 gives 0xF0 and 7 gives 0xF7.
                    emplaceEvent<MIDISystem>(out, time, static_cast<unsigned char>(0xF0 | e.channel),
                                             static_cast<int>(e.length), payload);
                }
                payload += e.length;
                payloadRoom -= e.length;
                break;
            default:
                time = tempo.at(tick);
                emplaceEvent<MIDIChanDouble>(out, time, e.status, e.channel, e.data1, e.data2);
                break;
        }
    }
    // Taken from the slots really filled, so playback cannot reach an unbuilt one.
    eventCount_ = static_cast<size_t>(out - slots) / kEventSlot;
    program_ = program;
    if (eventCount_ > 0) {
        lastEventTime_ = time;
    }
    releaseBytes();
}

void MIDITrack::Parse3() {
    // Avoids walking all the events when nothing would be written.
    if (!engine::isLogActive()) {
        return;
    }
    for (size_t i = 0; i < eventCount_; ++i) {
        slot(i)->Trace();
    }
}

// Null once the track is exhausted. The event stays in its slot, so the caller must not delete it.
MIDIEvent* MIDITrack::GetCurEvent() const {
    return playCursor_ < eventCount_ ? slot(playCursor_) : nullptr;
}

// Stops one past the last event; further calls change nothing.
void MIDITrack::NextEventPlay() {
    if (playCursor_ < eventCount_) {
        ++playCursor_;
    }
}

// Sends without advancing, so NextEventPlay has to follow or the same event goes out again. Does
// nothing on an exhausted track.
void MIDITrack::SendMSG(unsigned char* buffer) {
    if (MIDIEvent* event = GetCurEvent()) {
        event->SendMSG(buffer);
    }
}

// An exhausted track gives a time far beyond a song's end, so a caller can compare due times
// without checking for null.
double MIDITrack::RealTime() const {
    return playCursor_ < eventCount_ ? slot(playCursor_)->time : kTrackDoneTime;
}
