#pragma once
// The desktop's synthesizer: the host class the game's MIDI output bridge calls
// ("com/quillarbor/harmonyquest/MidiDriveLibrary", seven static methods), played by FluidSynth with a
// General MIDI SoundFont and mixed into the shared audio output.
//
// Start-up never waits for the SoundFont: start() returns at once and a worker thread (at a lower priority
// than the game's) creates the synthesizer and loads the font. Messages that arrive before it is ready are
// handled so that the song is right once it is: program changes, controllers, pitch bend and pressure are
// queued and applied in order when the font is in; notes are dropped (a note that would sound late is worse
// than one that does not sound). Without a SoundFont or an audio device the game runs on silently after one
// message on stderr.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/HostBridge.h"

namespace desktop {

class SynthesizerHost {
  public:
    static constexpr const char* kClassPath = "com/quillarbor/harmonyquest/MidiDriveLibrary";
    /// Debian's General MIDI fonts in the order tried when no path is given. TimGM6mb first: it loads in a
    /// few tens of milliseconds, weighs 6 MB and its violin speaks at once (see docs/performance.md).
    static const std::vector<std::string>& defaultSoundFonts();

    SynthesizerHost();
    /// Detaches from the audio output, waits for the loader and frees the synthesizer.
    ~SynthesizerHost();
    /// Detaches from the audio output and waits for the loader. The output's end runs it (through its end
    /// hook) before SDL's audio shuts down, since the loader creates the synthesizer inside SDL's audio.
    void stop();
    SynthesizerHost(const SynthesizerHost&) = delete;
    SynthesizerHost& operator=(const SynthesizerHost&) = delete;

    /// The SoundFont to load (the --soundfont option). Empty: $HQ_SOUNDFONT, then the default fonts.
    void setSoundFontPath(const std::string& path);
    /// The SoundFont start() would load: the set path, $HQ_SOUNDFONT, or the first installed default that
    /// exists (a given path that does not exist or is not a SoundFont falls back to the defaults). Empty
    /// when there is none.
    std::string resolveSoundFontPath() const;
    /// Called (also from the loader thread) with why the SoundFont asked for is not the one that plays,
    /// for telling the player; the same goes to stderr. Set before start().
    void setNoticeHandler(std::function<void(const std::string&)> handler) {
        noticeHandler_ = std::move(handler);
    }

    /// Starts the synthesizer at `sampleRate` (0: the audio output's rate, or 44100 without a device) and
    /// begins loading the SoundFont on a worker thread. With `attachToOutput`, mixes into
    /// engine::SoundEngine's output; when that has no device, reports it once and loads nothing. False when
    /// nothing will sound.
    bool start(int sampleRate = 0, bool attachToOutput = true);
    /// Waits up to `timeoutMs` for the SoundFont; true once the synthesizer is ready.
    bool waitUntilReady(int timeoutMs);
    bool isReady() const { return ready_.load(std::memory_order_acquire); }
    /// True when loading failed or no SoundFont was found.
    bool hasFailed() const { return failed_.load(std::memory_order_acquire); }
    int sampleRate() const { return sampleRate_; }
    /// Seconds the worker needed to create the synthesizer and load the SoundFont (0 until ready).
    double loadSeconds() const { return loadSeconds_; }

    /// Registers the seven methods under kClassPath; the host must outlive the registry's use of them.
    void registerOn(engine::HostRegistry& registry);

    void sendNoteOn(int channel, int key, int velocity);
    void sendNoteOff(int channel, int key, int velocity);
    void sendPolyphonicKeyPressure(int channel, int key, int pressure);
    void sendControlChange(int channel, int controller, int value);
    /// `lsb` and `msb`: the two 7-bit data bytes of the message.
    void sendPitchBend(int channel, int lsb, int msb);
    void sendProgramChange(int channel, int program);
    void sendChannelPressure(int channel, int pressure);

    /// Renders `frames` interleaved stereo frames, replacing `stereo` (silence until ready). For tests and
    /// benchmarks, without an audio device; do not use while attached to the output.
    void renderOffline(float* stereo, int frames);
    /// Adds `frames` interleaved stereo frames to `stereo` (the audio thread's post-mix).
    void mixInto(float* stereo, int frames);

  private:
    struct Message {
        enum Kind : unsigned char {
            NoteOn,
            NoteOff,
            KeyPressure,
            Control,
            PitchBend,
            Program,
            ChannelPressure
        };
        Kind kind;
        unsigned char channel;
        int a;
        int b;
    };
    struct Fluid;

    void send(const Message& message);
    void apply(const Message& message);
    void load(std::string path);
    void reportSilence(const std::string& why);
    void tell(const std::string& notice);
    void render(float* stereo, int frames, bool add);

    std::string soundFontPath_;
    std::function<void(const std::string&)> noticeHandler_;
    int sampleRate_ = 44100;
    bool attached_ = false;
    bool hookedToEnd_ = false;  // our stop() is the output's end hook
    std::unique_ptr<Fluid> fluid_;
    std::thread loader_;
    std::mutex mutex_;
    std::condition_variable readyChanged_;
    std::vector<Message> pending_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> failed_{false};
    bool reported_ = false;
    double loadSeconds_ = 0.0;
    std::vector<float> scratch_;
};

}  // namespace desktop
