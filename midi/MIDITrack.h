#pragma once
// One track chunk of a Standard MIDI File: the decoder that walks its bytes and the events built from them.
// Pass 1 (Parse) checks and sizes the chunk in the caller's bytes (the song then collects its tempo changes),
// pass 2 (Parse2) builds the events, timed in seconds through the song's tempo map, into storage the song
// sizes from pass 1, pass 3 (Parse3) traces them. The track keeps no copy of the file: meta and
// system-exclusive payloads are copied beside the events, and the decoder sees the chunk only while the song
// parses it. After parsing, the play cursor walks the events in order.
//
// The decoder never reads past the chunk's bytes: an event that runs past them, or a data byte with no status
// byte before it in the track, makes pass 1 show a message box and fail.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "midi/MIDIEvent.h"

class MIDISong;

class MIDITrack {
  public:
    /// Why the decoder stopped.
    enum class DecodeError { None, Truncated, NoStatus };

    /// Bytes of one event in a track's storage: every kind of event fits one slot.
    static constexpr size_t kEventSlot = 40;

    explicit MIDITrack(MIDISong* song);
    ~MIDITrack();
    MIDITrack(const MIDITrack&) = delete;
    MIDITrack& operator=(const MIDITrack&) = delete;

    /// Pass 1 over the chunk at *cursor (never reading at or past `end`). Advances *cursor past the chunk and
    /// stores the chunk's largest meta length in `largestMeta`; counts the events, their payload bytes and
    /// the Set Tempo events (which the song then collects into its tempo map). Returns 1, or 0 after a
    /// message box when the tag is not "MTrk" (cursor left in place), the chunk runs past `end`, or an event
    /// is damaged. The chunk's bytes must stay as they are until pass 2 has run.
    int Parse(const unsigned char** cursor, const unsigned char* end, int& largestMeta);
    /// Pass 2: builds the events in `slots` (room for getNoteEventCount() + getOtherEventCount() slots of
    /// kEventSlot bytes, 8-byte aligned) with their payloads in `payload` (getPayloadSize() bytes), times
    /// them through the song's tempo map (complete by then), reports melody notes to the song, and lets go
    /// of the chunk's bytes. Needs a passed pass 1.
    void Parse2(std::byte* slots, unsigned char* payload);
    /// Pass 3: writes each event's trace line when the debug log takes lines.
    void Parse3();

    /// Decodes the event at the read position; false when it is damaged (see getDecodeError) or when there
    /// is nothing to read (the chunk's bytes are let go once the song is parsed).
    bool DecodeEvent();
    /// Moves past the decoded event; 1 while bytes remain, 0 at the end or when nothing was decoded.
    int NextEvent();
    /// Rewinds the decoder and the play cursor.
    void ResetTrack();

    /// The event under the play cursor, or null when the track is done.
    MIDIEvent* GetCurEvent() const;
    void NextEventPlay();
    /// Sends the event under the play cursor (nothing when the track is done).
    void SendMSG(unsigned char* buffer);
    /// Seconds of the event under the play cursor; 1,000,000 when the track is done.
    double RealTime() const;
    /// True when the play cursor has passed the last event.
    bool isDone() const { return playCursor_ >= eventCount_; }

    /// The chunk's Track Name and Instrument Name (the last of each; at most 255 characters), or "".
    const wchar_t* getName() const { return name_ ? name_.get() : L""; }
    const wchar_t* getInstrument() const { return instrument_ ? instrument_.get() : L""; }
    size_t getEventCount() const { return eventCount_; }
    MIDIEvent* getEvent(size_t index) const { return index < eventCount_ ? slot(index) : nullptr; }
    int getOtherEventCount() const { return otherEventCount_; }
    int getNoteEventCount() const { return noteEventCount_; }
    bool isChannelUsed(int channel) const {
        return channel >= 0 && channel < 16 && channelsUsed_[channel] != 0;
    }
    /// The last Program Change value seen in pass 2 (0 before any).
    unsigned char getProgram() const { return program_; }
    double getLastEventTime() const { return lastEventTime_; }
    bool isParsed() const { return parsed_; }
    size_t getPlayCursor() const { return playCursor_; }
    int getDataSize() const { return dataSize_; }
    /// Meta and system-exclusive payload bytes the events keep (known after pass 1).
    size_t getPayloadSize() const { return payloadSize_; }
    DecodeError getDecodeError() const { return decodeError_; }

  private:
    friend class MIDISong;

    // The decoder's body, inlined into the passes; DecodeEvent and NextEvent are its public faces.
    bool decode();
    int advance();
    void resetDecoder();
    /// Forgets the chunk's bytes (the song's caller owns them); the decoder then has nothing to read.
    void releaseBytes();
    /// Appends the chunk's Set Tempo events to the song's tempo map (after pass 1, which counted them).
    void collectTempoChanges();
    void parseTrackName(unsigned char type, const unsigned char* text, uint32_t length);
    MIDIEvent* slot(size_t index) const {
        return std::launder(reinterpret_cast<MIDIEvent*>(slots_ + index * kEventSlot));
    }

    MIDISong* song_;
    // Allocated only for a track that has the name, at its length: most tracks have one or neither.
    std::unique_ptr<wchar_t[]> name_;
    std::unique_ptr<wchar_t[]> instrument_;
    int dataSize_ = 0;
    // The chunk's bytes in the song's caller's buffer, from pass 1 until pass 2 has run.
    const unsigned char* data_ = nullptr;
    const unsigned char* dataEnd_ = nullptr;
    const unsigned char* readPos_ = nullptr;
    const unsigned char* nextPos_ = nullptr;
    unsigned char runningStatus_ = 0;  // the whole status byte
    bool parsed_ = false;
    bool decoded_ = false;
    DecodeError decodeError_ = DecodeError::None;
    unsigned char program_ = 0;

    int otherEventCount_ = 0;
    int noteEventCount_ = 0;
    size_t payloadSize_ = 0;
    int tempoEventCount_ = 0;
    unsigned char channelsUsed_[16] = {};
    double lastEventTime_ = 0.0;

    // Events live in slots of the song's storage, in file order; each slot holds one event of any kind.
    std::byte* slots_ = nullptr;
    size_t eventCount_ = 0;
    size_t playCursor_ = 0;
};
