#pragma once
// The browser's synthesizer: the host class the game's MIDI output bridge calls
// ("com/quillarbor/harmonyquest/MidiDriveLibrary", seven static methods). Each valid message goes to the
// page's synthesizer (web/shell/synth.js: FluidSynth compiled to WebAssembly, with the General MIDI
// SoundFont), numbered in the order sent. Until the SoundFont is in, the page queues the messages and
// applies them in order; a note among them holds the game meanwhile (the web host stops its frames), so
// that the note is neither lost nor late against the tiles.

#include "engine/HostBridge.h"

namespace web {

class WebSynthesizer {
  public:
    static constexpr const char* kClassPath = "com/quillarbor/harmonyquest/MidiDriveLibrary";

    /// Registers the seven methods under kClassPath; the object must outlive the registry's use of them.
    void registerOn(engine::HostRegistry& registry);

    /// Messages handed to the page so far.
    long long sent() const { return sent_; }

  private:
    void send(int status, int channel, int data1, int data2);

    long long sent_ = 0;
};

}  // namespace web
