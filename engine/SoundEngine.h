#pragma once
// Sound: effects (played once, with pitch, pan and gain) and one background music stream (loop, pause,
// resume, stop), on one audio device shared with the synthesizer's post-mix hook. Without an audio device
// every call still succeeds, silently, after one log line.
//
// The device runs interleaved stereo float32 at sampleRate(); the post-mix hook always sees that format,
// whatever the hardware takes (SDL converts behind the mixer). Gain is clamped to 0..1 (the mixer cannot
// amplify), pan -1..1 maps to a left/right balance, and pitch is accepted but not applied.

#include <functional>
#include <memory>
#include <string>

namespace engine {

class SoundEngine {
  public:
    static SoundEngine& instance();

    /// Opens the audio device (desktop host at start). False when there is none; the engine then stays
    /// silent.
    bool open(int sampleRate = 44100, int bufferFrames = 256);
    bool isOpen() const;
    int sampleRate() const;
    /// Frames per buffer as the device really takes them (measured on the buffers it asks for; open()
    /// waits a few milliseconds for the first). The size asked for until the device has asked for one.
    int bufferFrames() const;

    /// Plays a packaged sound file (mp3, ogg, wav) once. Returns an id (>= 0), or -1 when nothing plays.
    int playEffect(const std::string& path, float pitch = 1.0f, float pan = 0.0f, float gain = 1.0f);
    void playBackgroundMusic(const std::string& path, bool loop);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void stopBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    /// Ends all sound playback and closes the device (application exit). Runs the end hook first.
    void end();
    /// Runs once at the start of end(), before SDL's audio shuts down: whoever works inside SDL's audio on a
    /// thread of its own (the synthesizer's font loader) stops or finishes there. Empty to remove.
    void setEndHook(std::function<void()> hook);

    /// Mixes extra interleaved stereo float samples into the output (the synthesizer), on the audio thread.
    using PostMix = std::function<void(float* stereo, int frames)>;
    void setPostMix(PostMix mix);

    /// Every request as a line ("effect music/e2.mp3 pitch=1 pan=0 gain=4", "music music/home.mp3 loop=1",
    /// "pause", "resume", "stop", "end"), for tests; empty to stop observing.
    void setObserver(std::function<void(const std::string& event)> observer);

    /// Decoded effects kept in memory (tests, diagnostics).
    int cachedEffectCount() const;
    /// Drops the decoded effects that are not playing.
    void unloadEffects();

  private:
    SoundEngine();
    ~SoundEngine();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
