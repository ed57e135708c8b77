#pragma once
// The events of a MIDI track. Every event has a time: the absolute tick while the file is read, seconds
// once the song is parsed. SendMSG forwards channel messages to the synthesizer through MIDIDriver.

#include <cstdint>

/// Status nibbles of channel messages and the system status.
enum MIDIStatus : unsigned char {
    kStatusNoteOff = 8,
    kStatusNoteOn = 9,
    kStatusPolyPressure = 10,
    kStatusControlChange = 11,
    kStatusProgramChange = 12,
    kStatusChannelPressure = 13,
    kStatusPitchBend = 14,
    kStatusSystem = 15,
};

class MIDIEvent {
  public:
    MIDIEvent() = default;
    explicit MIDIEvent(double t) : time(t) {}
    virtual ~MIDIEvent() = default;
    /// Sends the event to the synthesizer; `buffer` is the song's send buffer (no event writes into it).
    virtual void SendMSG(unsigned char* buffer) {}
    /// Writes the event's trace line to the debug log.
    virtual void Trace() {}
    /// The channel 0-15, or 255 for events that have none.
    virtual unsigned char Channel() { return 255; }
    /// True only for note-on and note-off events.
    virtual bool IsNoteEv() { return false; }

    double time = 0.0;
};

/// A note-on (status 9) or note-off (status 8; a note-on with velocity 0 is stored as one).
class MIDINote : public MIDIEvent {
  public:
    MIDINote() = default;
    MIDINote(double t, unsigned char st, unsigned char ch, unsigned char key, unsigned char vel,
             unsigned char prog, int64_t deltaTicks, int64_t absoluteTick, float eighthNotes)
        : MIDIEvent(t),
          absTick(absoluteTick),
          delta(static_cast<uint32_t>(deltaTicks)),
          eighths(eighthNotes),
          status(st),
          channel(ch),
          note(key),
          velocity(vel),
          program(prog) {}

    /// Note-off: sendNoteOff(channel, note, velocity). Note-on: sendNoteOn with the velocity, raised by 10
    /// for melody notes (127 above 117).
    void SendMSG(unsigned char* buffer) override;
    void Trace() override;
    unsigned char Channel() override { return channel; }
    bool IsNoteEv() override { return true; }
    /// A new note (caller owns it) with the same fields, the melody flag cleared and the absolute tick unset
    /// (-1).
    MIDINote* clone() const;

    bool isNoteOn() const { return status == kStatusNoteOn; }
    bool isNoteOff() const { return status == kStatusNoteOff; }

    // Wide fields first: a note takes 40 bytes, one event slot of its track.
    int64_t absTick = 0;   // ticks since the start of the track; -1 in a clone
    uint32_t delta = 0;    // ticks since the previous event of the track (a delta time read from the file)
    float eighths = 0.0f;  // the delta in eighth notes: the note's length when its note-on comes right before
    unsigned char status = kStatusNoteOff;
    unsigned char channel = 0;
    unsigned char note = 0;
    unsigned char velocity = 0;
    unsigned char program = 0;
    bool isMelody = false;
};

/// Program change (12) or channel pressure (13).
class MIDIChanSingle : public MIDIEvent {
  public:
    MIDIChanSingle(double t, unsigned char st, unsigned char ch, unsigned char d1)
        : MIDIEvent(t), status(st), channel(ch), data1(d1) {}
    void SendMSG(unsigned char* buffer) override;
    void Trace() override;
    unsigned char Channel() override { return channel; }

    unsigned char status;
    unsigned char channel;
    unsigned char data1;
};

/// Polyphonic key pressure (10), control change (11) and pitch bend (14); data bytes as in the file.
class MIDIChanDouble : public MIDIEvent {
  public:
    MIDIChanDouble(double t, unsigned char st, unsigned char ch, unsigned char d1, unsigned char d2)
        : MIDIEvent(t), status(st), channel(ch), data1(d1), data2(d2) {}
    void SendMSG(unsigned char* buffer) override;
    void Trace() override;
    unsigned char Channel() override { return channel; }

    unsigned char status;
    unsigned char channel;
    unsigned char data1;
    unsigned char data2;
};

/// System exclusive (F0 or F7); its data is the song's own copy of the payload. Sends nothing.
class MIDISystem : public MIDIEvent {
  public:
    MIDISystem(double t, unsigned char st, int len, const unsigned char* d)
        : MIDIEvent(t), status(st), length(len), data(d) {}
    void Trace() override;

    unsigned char status;
    int length;
    const unsigned char* data;
};

/// A meta event other than Set Tempo; its data is the song's own copy of the payload. Sends nothing.
class MIDIMeta : public MIDIEvent {
  public:
    MIDIMeta(double t, unsigned char type, int len, const unsigned char* d)
        : MIDIEvent(t), metaType(type), length(len), data(d) {}
    void Trace() override;

    unsigned char metaType;
    int length;
    const unsigned char* data;
};
