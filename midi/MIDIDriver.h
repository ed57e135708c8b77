#pragma once
// The way out to the synthesizer: each MIDI channel message is forwarded at once to a static method of the
// host's synthesizer class through the host bridge. Nothing comes back.

#include <initializer_list>
#include <string>

#include "engine/HostBridge.h"

class MIDIDriver {
  public:
    /// The class path the host's synthesizer is registered under.
    static constexpr const char* kClassPath = "com/quillarbor/harmonyquest/MidiDriveLibrary";

    /// Made by CSingleton<MIDIDriver>::getInstance(); releaseInstance() destroys it and forgets the instance.
    MIDIDriver();

    void sendNoteOn(int channel, int key, int velocity);
    void sendNoteOff(int channel, int key, int velocity);
    void sendPolyphonicKeyPressure(int channel, int key, int pressure);
    void sendControlChange(int channel, int controller, int value);
    /// `lsb` and `msb` are the two data bytes as they stand in the message (low 7 bits first).
    void sendPitchBend(int channel, int lsb, int msb);
    /// `program` is 0-based.
    void sendProgramChange(int channel, int program);
    void sendChannelPressure(int channel, int pressure);

    const std::string& getClassPath() const { return m_classPath; }

  private:
    /// Looks the method up and calls it when found; returns whether it was found.
    bool callHost(const char* method, const char* signature, std::initializer_list<engine::HostValue> args);

    std::string m_classPath;
};
