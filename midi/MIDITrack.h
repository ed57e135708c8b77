#pragma once
// One track chunk of a Standard MIDI File: a private copy of its bytes, the decoder that walks them, and the
// events built from them. Pass 1 (Parse) checks and sizes the chunk, pass 2 (Parse2) builds the events,
// pass 3 (Parse3) turns their ticks into seconds. After parsing, the play cursor walks the events in order.
//
// The decoder never reads past the chunk's bytes: an event that runs past them, or a data byte with no status
// byte before it in the track, makes pass 1 show a message box and fail.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "midi/MIDIEvent.h"

class MIDISong;

class MIDITrack {
  public:
    /// Why the decoder stopped.
    enum class DecodeError { None, Truncated, NoStatus };

    explicit MIDITrack(MIDISong* song);
    ~MIDITrack();
    MIDITrack(const MIDITrack&) = delete;
    MIDITrack& operator=(const MIDITrack&) = delete;

    /// Pass 1 over the chunk at *cursor (never reading at or past `end`). Advances *cursor past the chunk and
    /// stores the chunk's largest meta length in `largestMeta`. Returns 1, or 0 after a message box when the
    /// tag is not "MTrk" (cursor left in place), the chunk runs past `end`, or an event is damaged.
    int Parse(const unsigned char** cursor, const unsigned char* end, int& largestMeta);
    /// Pass 2: builds the events, reports tempo changes and melody notes to the song. Needs a passed pass 1.
    void Parse2();
    /// Pass 3: every event's tick becomes seconds through the song's tempo map; traces each event.
    void Parse3();

    /// Decodes the event at the read position into the registers; false when it is damaged (see
    /// getDecodeError).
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
    bool isDone() const { return playCursor_ >= events_.size(); }

    const wchar_t* getName() const { return name_; }
    const wchar_t* getInstrument() const { return instrument_; }
    size_t getEventCount() const { return events_.size(); }
    MIDIEvent* getEvent(size_t index) const { return index < events_.size() ? events_[index] : nullptr; }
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
    DecodeError getDecodeError() const { return decodeError_; }

  private:
    // The decoder's body, inlined into the passes; DecodeEvent and NextEvent are its public faces.
    bool decode();
    int advance();
    void resetDecoder();
    template <typename T, typename... Args>
    T* appendEvent(Args&&... args);
    void parseTrackName(unsigned char type);

    MIDISong* song_;
    wchar_t name_[256] = {};
    wchar_t instrument_[256] = {};
    int dataSize_ = 0;
    std::unique_ptr<unsigned char[]> data_;
    const unsigned char* readPos_ = nullptr;
    const unsigned char* nextPos_ = nullptr;
    bool parsed_ = false;
    bool decoded_ = false;
    DecodeError decodeError_ = DecodeError::None;

    // Decoder registers.
    int64_t delta_ = 0;
    int length_ = 0;
    unsigned char status_ = 0;
    unsigned char runningStatus_ = 0;
    unsigned char channel_ = 0;
    unsigned char data1_ = 0;
    unsigned char data2_ = 0;
    unsigned char program_ = 0;
    const unsigned char* dataPtr_ = nullptr;
    int64_t absTick_ = 0;

    int otherEventCount_ = 0;
    int noteEventCount_ = 0;
    unsigned char channelsUsed_[16] = {};
    double lastEventTime_ = 0.0;

    // Events live in one block sized by pass 1; events_ holds them in file order.
    std::unique_ptr<std::byte[]> eventStore_;
    size_t eventStoreUsed_ = 0;
    size_t eventStoreSize_ = 0;
    std::vector<MIDIEvent*> events_;
    size_t playCursor_ = 0;
};
