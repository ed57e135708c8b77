#include "midi/MIDITrack.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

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

/// DecodeVarLen with the one-byte case (most deltas and lengths) inline.
inline uint32_t readVarLen(const unsigned char** p, const unsigned char* end, bool* complete) {
    if (*p < end && (**p & 0x80) == 0) {
        *complete = true;
        return *(*p)++;
    }
    return DecodeVarLen(p, end, complete);
}

constexpr size_t roundUp8(size_t n) {
    return (n + 7) & ~size_t(7);
}
constexpr size_t kNoteSlot = roundUp8(sizeof(MIDINote));
constexpr size_t kOtherSlot = roundUp8(
    std::max({sizeof(MIDIChanSingle), sizeof(MIDIChanDouble), sizeof(MIDISystem), sizeof(MIDIMeta)}));

}  // namespace

MIDITrack::MIDITrack(MIDISong* song) : song_(song) {}

// Events own nothing: their storage goes with the block, without a destructor call for each.
MIDITrack::~MIDITrack() = default;

void MIDITrack::resetDecoder() {
    absTick_ = 0;
    decoded_ = false;
    readPos_ = data_.get();
    nextPos_ = readPos_;
    playCursor_ = 0;
    // Running status never carries over from an earlier pass: every pass must decode the same events.
    runningStatus_ = 0;
    channel_ = 0;
}

void MIDITrack::ResetTrack() {
    resetDecoder();
}

bool MIDITrack::DecodeEvent() {
    return decode();
}

int MIDITrack::NextEvent() {
    if (!decoded_) {
        engine::messageBox(kNotDecoded, kErrorTitle);
        return 0;
    }
    return advance();
}

inline int MIDITrack::advance() {
    readPos_ = nextPos_;
    absTick_ += delta_;
    decoded_ = false;
    return readPos_ < data_.get() + dataSize_ ? 1 : 0;
}

inline bool MIDITrack::decode() {
    const unsigned char* end = data_.get() + dataSize_;
    const unsigned char* p = readPos_;
    decodeError_ = DecodeError::Truncated;
    bool complete = false;
    delta_ = readVarLen(&p, end, &complete);
    if (!complete || p >= end) {
        return false;
    }
    if ((*p & 0x80) != 0) {
        status_ = runningStatus_ = static_cast<unsigned char>(*p >> 4);
        channel_ = *p & 0x0F;
    } else {
        if (runningStatus_ == 0) {
            decodeError_ = DecodeError::NoStatus;
            return false;
        }
        status_ = runningStatus_;
        --p;  // p is past the delta, so one byte back is still inside the data
    }
    const ptrdiff_t avail = end - p;  // bytes from p on, p itself included
    switch (status_) {
        case kStatusProgramChange:
        case kStatusChannelPressure:
            if (avail < 2) {
                return false;
            }
            data1_ = p[1];
            nextPos_ = p + 2;
            break;
        case kStatusSystem: {
            const unsigned char* q = p + 1;
            if (channel_ == 0x0F) {
                if (avail < 2) {
                    return false;
                }
                data1_ = p[1];
                q = p + 2;
            }
            const uint32_t length = readVarLen(&q, end, &complete);
            if (!complete || length > static_cast<uint32_t>(end - q)) {
                return false;
            }
            length_ = static_cast<int>(length);
            dataPtr_ = q;
            nextPos_ = q + length;
            break;
        }
        default:
            if (avail < 3) {
                return false;
            }
            data1_ = p[1];
            data2_ = p[2];
            if (status_ == kStatusNoteOn && data2_ == 0) {
                status_ = kStatusNoteOff;
            }
            nextPos_ = p + 3;
            break;
    }
    decodeError_ = DecodeError::None;
    decoded_ = true;
    return true;
}

void MIDITrack::parseTrackName(unsigned char type) {
    unsigned char text[256];
    const int n = std::min(length_, 255);
    std::memcpy(text, dataPtr_, static_cast<size_t>(n));
    text[n] = 0;
    if (type == kMetaTrackName) {
        engine::log("Track Name: %s\n", reinterpret_cast<const char*>(text));
        COPYTCHAR(name_, 256, MakeTCHAR(text));
    } else {
        engine::log("Instrument Name: %s\n", reinterpret_cast<const char*>(text));
        COPYTCHAR(instrument_, 256, MakeTCHAR(text));
    }
}

int MIDITrack::Parse(const unsigned char** cursor, const unsigned char* end, int& largestMeta) {
    largestMeta = 0;
    const unsigned char* chunk = *cursor;
    if (end - chunk < 8 || std::memcmp(chunk, "MTrk", 4) != 0) {
        engine::messageBox(kNotATrack, kErrorTitle);
        return 0;
    }
    const uint32_t length = ReadBigEndian32(chunk + 4);
    if (length > static_cast<uint64_t>(end - (chunk + 8)) || length > static_cast<uint32_t>(INT_MAX)) {
        engine::messageBox(kTrackTruncated, kErrorTitle);
        *cursor = end;
        return 0;
    }
    *cursor = chunk + 8 + length;
    dataSize_ = static_cast<int>(length);
    data_.reset(new unsigned char[length > 0 ? length : 1]);
    if (length > 0) {
        std::memcpy(data_.get(), chunk + 8, length);
    }
    resetDecoder();
    otherEventCount_ = 0;
    noteEventCount_ = 0;
    std::memset(channelsUsed_, 0, sizeof(channelsUsed_));

    const unsigned char* dataEnd = data_.get() + dataSize_;
    while (readPos_ < dataEnd) {
        if (!decode()) {
            engine::messageBox(decodeError_ == DecodeError::NoStatus ? kNoStatus : kTrackTruncated,
                               kErrorTitle);
            return 0;
        }
        switch (status_) {
            case kStatusNoteOff:
            case kStatusNoteOn:
                ++noteEventCount_;
                channelsUsed_[channel_] = 1;
                break;
            case kStatusSystem:
                if (channel_ == 0x00 || channel_ == 0x07) {
                    ++otherEventCount_;
                } else if (channel_ == 0x0F) {
                    ++otherEventCount_;
                    largestMeta = std::max(largestMeta, length_);
                    switch (data1_) {
                        case kMetaTrackName:
                        case kMetaInstrument:
                            parseTrackName(data1_);
                            break;
                        case kMetaEndOfTrack: {
                            const unsigned char* u = channelsUsed_;
                            engine::log(
                                "End of Track, tracks used: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d "
                                "%d\n",
                                u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11],
                                u[12], u[13], u[14], u[15]);
                            break;
                        }
                        case kMetaSetTempo:
                            --otherEventCount_;
                            ++song_->tempoChangeCount_;
                            break;
                        default:
                            engine::log("Meta Event: %x\n", unsigned(data1_));
                            break;
                    }
                }
                break;
            default:
                ++otherEventCount_;
                break;
        }
        advance();
    }
    parsed_ = true;
    return 1;
}

template <typename T, typename... Args>
T* MIDITrack::appendEvent(Args&&... args) {
    constexpr size_t slot = roundUp8(sizeof(T));
    if (eventStoreUsed_ + slot > eventStoreSize_) {
        return nullptr;
    }
    T* event = new (eventStore_.get() + eventStoreUsed_) T(std::forward<Args>(args)...);
    eventStoreUsed_ += slot;
    events_.push_back(event);
    return event;
}

void MIDITrack::Parse2() {
    events_.clear();
    if (!parsed_) {
        return;
    }
    const size_t notes = static_cast<size_t>(noteEventCount_);
    const size_t others = static_cast<size_t>(otherEventCount_);
    eventStoreSize_ = notes * kNoteSlot + others * kOtherSlot;
    eventStore_.reset(new std::byte[eventStoreSize_ > 0 ? eventStoreSize_ : 1]);
    eventStoreUsed_ = 0;
    events_.reserve(notes + others);
    program_ = 0;
    resetDecoder();

    MIDISong& song = *song_;
    const unsigned char* dataEnd = data_.get() + dataSize_;
    while (readPos_ < dataEnd && decode()) {
        const int64_t tick = absTick_ + delta_;
        const double time = static_cast<double>(tick);
        switch (status_) {
            case kStatusNoteOff:
            case kStatusNoteOn: {
                MIDINote* note = appendEvent<MIDINote>(time, status_, channel_, data1_, data2_, program_,
                                                       delta_, tick, song.ticksToEighths(delta_));
                if (note != nullptr && song.collectingMelody_ && MIDISong::IsMelodyProgram(program_)) {
                    note->isMelody = true;
                    song.melodyList_.push_back(note);
                }
                break;
            }
            case kStatusProgramChange:
            case kStatusChannelPressure:
                if (status_ == kStatusProgramChange) {
                    program_ = data1_;
                }
                appendEvent<MIDIChanSingle>(time, status_, channel_, data1_);
                break;
            case kStatusSystem:
                if (channel_ == 0x00 || channel_ == 0x07) {
                    appendEvent<MIDISystem>(time, static_cast<unsigned char>(0xF0 | channel_), length_,
                                            dataPtr_);
                } else if (channel_ == 0x0F) {
                    if (data1_ == kMetaSetTempo) {
                        if (length_ >= 3) {
                            const uint32_t micros = (uint32_t(dataPtr_[0]) << 16) |
                                                    (uint32_t(dataPtr_[1]) << 8) | uint32_t(dataPtr_[2]);
                            if (micros != 0) {
                                song.AddTempoChange(tick, static_cast<int>(60000000u / micros));
                            }
                        }
                    } else {
                        appendEvent<MIDIMeta>(time, data1_, length_, dataPtr_);
                    }
                }
                break;
            default:
                appendEvent<MIDIChanDouble>(time, status_, channel_, data1_, data2_);
                break;
        }
        advance();
    }
    resetDecoder();
}

void MIDITrack::Parse3() {
    size_t hint = 0;
    for (MIDIEvent* event : events_) {
        // Ticks stay far below 2^62: at most 2^32 per event, and a track holds fewer than 2^30 events.
        const auto tick = static_cast<int64_t>(event->time);
        event->time = song_->realTimeFrom(tick, &hint);
        event->Trace();
        lastEventTime_ = event->time;
    }
}

MIDIEvent* MIDITrack::GetCurEvent() const {
    return playCursor_ < events_.size() ? events_[playCursor_] : nullptr;
}

void MIDITrack::NextEventPlay() {
    if (playCursor_ < events_.size()) {
        ++playCursor_;
    }
}

void MIDITrack::SendMSG(unsigned char* buffer) {
    if (MIDIEvent* event = GetCurEvent()) {
        event->SendMSG(buffer);
    }
}

double MIDITrack::RealTime() const {
    return playCursor_ < events_.size() ? events_[playCursor_]->time : kTrackDoneTime;
}
