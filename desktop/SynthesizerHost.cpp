/*
 * Turns the game's MIDI calls into FluidSynth calls and mixes the sound into the engine's output.
 * start() picks a font, hooks the mixer and launches a loader thread, whose load() creates the
 * synthesizer, replays the queued messages and publishes it. Until ready_ is set, send() queues or
 * drops messages under mutex_; afterwards it goes straight to apply(). The audio thread reaches
 * the synthesizer through the atomic live pointer and takes no lock of this class. stop() must
 * detach the mixer and join the loader before the synthesizer is freed.
 */
#include "desktop/SynthesizerHost.h"

#include <fluidsynth.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "desktop/StartupTrace.h"
#include "engine/Log.h"
#include "engine/SoundEngine.h"

namespace desktop {
namespace {

// Frames mixed per pass; scratch_ is sized from this, so a pass must not exceed it.
constexpr int kScratchFrames = 1024;
// Once this many messages wait for the font, further ones are dropped and the earlier ones kept.
constexpr size_t kMaxPending = 4096;
// A larger output buffer is still used; it is just noted in the log.
constexpr int kMaxBufferFrames = 256;
constexpr int kLoaderNicer = 5;

// A missing argument, or one that is not an int, reads as 0, which then passes the range checks of
// the send functions.
int intArg(std::span<const engine::HostValue> args, size_t index) {
    if (index < args.size()) {
        if (const int* v = std::get_if<int>(&args[index])) {
            return *v;
        }
    }
    return 0;
}

bool fileExists(const std::string& path) {
    std::error_code error;
    // The error_code overload makes an unreadable path count as absent instead of throwing.
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// A file that exists and starts like a SoundFont (FluidSynth reads the header only).
bool soundFontAt(const std::string& path) {
    return fileExists(path) && fluid_is_soundfont(path.c_str()) != 0;
}

void fluidToDebugLog(int level, const char* message, void*) {
    engine::log("fluidsynth: %s", message);
}

}  // namespace

// Owns the FluidSynth objects. The loader thread writes synth; live is a second, non-owning copy
// of the same pointer for the audio thread.
struct SynthesizerHost::Fluid {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // What the audio thread renders: published only once the SoundFont is in.
    std::atomic<fluid_synth_t*> live{nullptr};

    ~Fluid() {
        // The synthesizer goes before the settings it was created from, since it may still refer
        // to them.
        if (synth != nullptr) {
            delete_fluid_synth(synth);
        }
        if (settings != nullptr) {
            delete_fluid_settings(settings);
        }
    }
};

const std::vector<std::string>& SynthesizerHost::defaultSoundFonts() {
    static const std::vector<std::string> fonts = {
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/soundfonts/default.sf2",
    };
    return fonts;
}

// The scratch buffer gets its full size here, two samples per frame, so that mixing does not
// allocate on the audio thread.
SynthesizerHost::SynthesizerHost() : fluid_(std::make_unique<Fluid>()), scratch_(2 * kScratchFrames) {}

SynthesizerHost::~SynthesizerHost() {
    stop();
    // The end hook captures this object and must not outlive it. If the hook has already run, the
    // flag is clear and the engine is left alone.
    if (hookedToEnd_) {
        engine::SoundEngine::instance().setEndHook(nullptr);
    }
}

// May be called repeatedly: a second call finds nothing attached and nothing to join.
void SynthesizerHost::stop() {
    if (attached_) {
        attached_ = false;
        // Takes the mixer's lock: once it returns the audio thread no longer calls us.
        engine::SoundEngine::instance().setPostMix(nullptr);
    }
    // A font load cannot be interrupted, so this can block until it completes. Destroying a thread
    // that is still joinable would terminate the program.
    if (loader_.joinable()) {
        loader_.join();
    }
}

void SynthesizerHost::setSoundFontPath(const std::string& path) {
    soundFontPath_ = path;
}

// Each candidate has to pass the header check, so a bad set path falls through to the environment
// variable and then to the defaults in their order.
std::string SynthesizerHost::resolveSoundFontPath() const {
    if (soundFontAt(soundFontPath_)) {
        return soundFontPath_;
    }
    if (const char* env = std::getenv("HQ_SOUNDFONT"); env != nullptr && soundFontAt(env)) {
        return env;
    }
    for (const std::string& font : defaultSoundFonts()) {
        if (soundFontAt(font)) {
            return font;
        }
    }
    return {};
}

void SynthesizerHost::tell(const std::string& notice) {
    std::fprintf(stderr, "harmonyquest: SoundFont %s\n", notice.c_str());
    if (noticeHandler_) {
        noticeHandler_(notice);
    }
}

// Takes mutex_, so the caller must not hold it. The flag keeps repeated failures down to one line.
void SynthesizerHost::reportSilence(const std::string& why) {
    std::lock_guard lock(mutex_);
    if (!reported_) {
        reported_ = true;
        std::fprintf(stderr, "harmonyquest: music is silent: %s\n", why.c_str());
    }
}

bool SynthesizerHost::start(int sampleRate, bool attachToOutput) {
    // A second call changes nothing. The loader stays joinable even after its work is done, until
    // stop() joins it; from then on isReady() covers the case.
    if (loader_.joinable() || isReady()) {
        return !hasFailed();
    }
    // FluidSynth's own messages go to the debug log; what matters to the player is said below in a line.
    for (const int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
        fluid_set_log_function(level, fluidToDebugLog, nullptr);
    }
    // The font is chosen before anything else, so that a wrong one is reported even without sound.
    std::string path = resolveSoundFontPath();
    const char* env = std::getenv("HQ_SOUNDFONT");
    // A set path hides the environment variable here. If a.sf2 was set but is missing and
    // HQ_SOUNDFONT names a good b.sf2, the notice says that a.sf2 is not there and that b.sf2
    // plays.
    const std::string asked = !soundFontPath_.empty() ? soundFontPath_ : (env != nullptr ? env : "");
    if (!asked.empty() && asked != path) {
        const char* problem = fileExists(asked) ? "is not a SoundFont" : "is not there";
        tell(path.empty() ? asked + " " + problem
                          : asked + " " + problem + ", so the music plays with " + path);
    }
    if (path.empty()) {
        failed_ = true;
        reportSilence(
            "no General MIDI SoundFont found (install timgm6mb-soundfont, or give --soundfont FILE "
            "or HQ_SOUNDFONT)");
        return false;
    }
    engine::SoundEngine& output = engine::SoundEngine::instance();
    if (attachToOutput && !output.isOpen()) {
        failed_ = true;
        reportSilence("no audio device");
        return false;
    }
    // Rendered frames are added to the output one for one, without resampling, so a rate other
    // than the output's would change pitch and speed.
    sampleRate_ = sampleRate > 0 ? sampleRate : (output.isOpen() ? output.sampleRate() : 44100);
    if (attachToOutput && output.bufferFrames() > kMaxBufferFrames) {
        engine::log("synthesizer: audio buffer of %d frames adds latency", output.bufferFrames());
    }

    if (attachToOutput) {
        attached_ = true;
        // Hooking in before the synthesizer exists does no harm: render() adds nothing while live
        // is null.
        output.setPostMix([this](float* stereo, int frames) { mixInto(stereo, frames); });
        hookedToEnd_ = true;
        output.setEndHook([this] {
            // Cleared first, so that the destructor does not call the sound engine again after its
            // end.
            hookedToEnd_ = false;
            stop();
        });
    }
    // The settings are made here, on the main thread, and only the loading goes to the loader: making them
    // asks FluidSynth's audio drivers for their devices, SDL's among them, and SDL's audio state is the main
    // thread's (the sound engine closes it at exit, maybe while the font is still loading).
    Fluid& f = *fluid_;
    f.settings = new_fluid_settings();
    // Null settings are not handled here; load() sees them and reports the failure.
    if (f.settings != nullptr) {
        fluid_settings_setnum(f.settings, "synth.sample-rate", sampleRate_);
        fluid_settings_setnum(f.settings, "synth.gain", 0.6);
        // Messages come in on other threads while the audio thread renders, and send() takes no
        // lock once ready, so FluidSynth has to do the locking itself.
        fluid_settings_setint(f.settings, "synth.threadsafe-api", 1);
        // Samples are read when a program is selected, not all at once with the font, which
        // shortens the load.
        fluid_settings_setint(f.settings, "synth.dynamic-sample-loading", 1);
    }
    // The path is captured by copy because the local one is gone when start() returns. The host
    // itself stays valid because stop() joins this thread.
    loader_ = std::thread([this, path] {
        // The font loads while the window opens and the first pictures decode; nothing on screen waits for
        // it, so on a busy machine it takes a smaller share of the processor than they do (five steps
        // nicer than the rest of the game; Linux gives each thread its own niceness).
        const auto thread = static_cast<id_t>(syscall(SYS_gettid));
        // getpriority() can return -1 as a real niceness, so errno, cleared beforehand, is what
        // tells an error.
        errno = 0;
        const int niceness = getpriority(PRIO_PROCESS, thread);
        if (errno == 0) {
            // Niceness ends at 19: 0 becomes 5, while 17 would become 22 and is held at 19. If the
            // call fails, loading goes on at the old priority.
            setpriority(PRIO_PROCESS, thread, std::min(niceness + kLoaderNicer, 19));
        }
        load(path);
    });
    return true;
}

// Runs on the loader thread. The slow part holds no lock, so that send() can keep queueing without
// waiting for the font.
void SynthesizerHost::load(std::string path) {
    const auto begin = std::chrono::steady_clock::now();
    Fluid& f = *fluid_;
    bool ok = f.settings != nullptr;
    if (ok) {
        f.synth = new_fluid_synth(f.settings);
        ok = f.synth != nullptr && fluid_synth_sfload(f.synth, path.c_str(), 1) != FLUID_FAILED;
        // A font that looked right but does not load: the first default that does, rather than silence.
        for (size_t i = 0; f.synth != nullptr && !ok && i < defaultSoundFonts().size(); ++i) {
            const std::string& fallback = defaultSoundFonts()[i];
            // The path that just failed is not tried a second time.
            if (fallback != path && soundFontAt(fallback) &&
                fluid_synth_sfload(f.synth, fallback.c_str(), 1) != FLUID_FAILED) {
                ok = true;
                tell(path + " cannot be read as a SoundFont, so the music plays with " + fallback);
            }
        }
    }
    // Held from replaying the queue until ready_ is set. Otherwise a message could be queued after
    // the replay and never applied, or overtake an older one.
    std::unique_lock lock(mutex_);
    if (!ok) {
        // Queued messages have no synthesizer to go to, and with failed_ set send() queues no
        // more.
        pending_.clear();
        failed_ = true;
        // reportSilence() locks the same non-recursive mutex and would deadlock if it were still
        // held.
        lock.unlock();
        reportSilence("cannot load the SoundFont " + path);
        readyChanged_.notify_all();
        return;
    }
    // A program change queued on channel 3 takes effect here, so the first note played there after
    // loading has the right instrument.
    for (const Message& m : pending_) {
        apply(m);
    }
    pending_.clear();
    // Written before ready_ is released, so a thread that has seen isReady() return true reads the
    // final value.
    loadSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The release store pairs with the acquire load in render(): an audio thread that sees the
    // pointer also sees the finished synthesizer and the replayed messages.
    f.live.store(f.synth, std::memory_order_release);
    ready_.store(true, std::memory_order_release);
    lock.unlock();
    engine::log("synthesizer: %s ready in %.1f ms", path.c_str(), loadSeconds_ * 1000.0);
    startup::mark("soundfont loaded");
    readyChanged_.notify_all();
}

// A failed load ends the wait early with false. If start() was never called, the whole timeout
// passes.
bool SynthesizerHost::waitUntilReady(int timeoutMs) {
    std::unique_lock lock(mutex_);
    readyChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return isReady() || hasFailed(); });
    return isReady();
}

void SynthesizerHost::send(const Message& message) {
    // The usual path once the font is in, without touching mutex_.
    if (isReady()) {
        apply(message);
        return;
    }
    std::lock_guard lock(mutex_);
    // Checked again because the loader may have finished between the first check and getting the
    // lock; a message queued now would not be replayed.
    if (isReady()) {
        apply(message);
        return;
    }
    const bool isNote = message.kind == Message::NoteOn || message.kind == Message::NoteOff;
    if (isNote || hasFailed() || pending_.size() >= kMaxPending) {
        return;
    }
    pending_.push_back(message);
}

// Needs a created synthesizer: load() calls it after success, send() after isReady(). FluidSynth's
// return codes are ignored.
void SynthesizerHost::apply(const Message& m) {
    fluid_synth_t* s = fluid_->synth;
    const int ch = m.channel;
    switch (m.kind) {
        case Message::NoteOn:
            // A velocity of 0 acts as a note-off, as is usual in MIDI.
            fluid_synth_noteon(s, ch, m.a, m.b);
            break;
        case Message::NoteOff:
            // The release velocity in b is not used, since FluidSynth's call takes none.
            fluid_synth_noteoff(s, ch, m.a);
            break;
        case Message::KeyPressure:
            fluid_synth_key_pressure(s, ch, m.a, m.b);
            break;
        case Message::Control:
            fluid_synth_cc(s, ch, m.a, m.b);
            break;
        case Message::PitchBend:
            fluid_synth_pitch_bend(s, ch, m.a);
            break;
        case Message::Program:
            fluid_synth_program_change(s, ch, m.a);
            break;
        case Message::ChannelPressure:
            fluid_synth_channel_pressure(s, ch, m.a);
            break;
    }
}

namespace {
// Out-of-range values are dropped here rather than handed to the synthesizer.
bool validChannel(int channel) {
    // The check also keeps the later cast to unsigned char from changing the value.
    return channel >= 0 && channel < 16;
}
bool valid7(int value) {
    return value >= 0 && value < 128;
}
}  // namespace

void SynthesizerHost::sendNoteOn(int channel, int key, int velocity) {
    if (validChannel(channel) && valid7(key) && valid7(velocity)) {
        send({Message::NoteOn, static_cast<unsigned char>(channel), key, velocity});
    }
}

void SynthesizerHost::sendNoteOff(int channel, int key, int velocity) {
    // The velocity goes unchecked because apply() does not pass it on.
    if (validChannel(channel) && valid7(key)) {
        send({Message::NoteOff, static_cast<unsigned char>(channel), key, velocity});
    }
}

void SynthesizerHost::sendPolyphonicKeyPressure(int channel, int key, int pressure) {
    if (validChannel(channel) && valid7(key) && valid7(pressure)) {
        send({Message::KeyPressure, static_cast<unsigned char>(channel), key, pressure});
    }
}

void SynthesizerHost::sendControlChange(int channel, int controller, int value) {
    if (validChannel(channel) && valid7(controller) && valid7(value)) {
        send({Message::Control, static_cast<unsigned char>(channel), controller, value});
    }
}

void SynthesizerHost::sendPitchBend(int channel, int lsb, int msb) {
    if (validChannel(channel) && valid7(lsb) && valid7(msb)) {
        // Joins the two 7-bit halves into one 14-bit value from 0 to 16383: lsb 0 and msb 64 give
        // 8192, the centre position, which means no bend.
        send({Message::PitchBend, static_cast<unsigned char>(channel), (msb << 7) | lsb, 0});
    }
}

void SynthesizerHost::sendProgramChange(int channel, int program) {
    if (validChannel(channel) && valid7(program)) {
        send({Message::Program, static_cast<unsigned char>(channel), program, 0});
    }
}

void SynthesizerHost::sendChannelPressure(int channel, int pressure) {
    if (validChannel(channel) && valid7(pressure)) {
        send({Message::ChannelPressure, static_cast<unsigned char>(channel), pressure, 0});
    }
}

void SynthesizerHost::registerOn(engine::HostRegistry& registry) {
    using Args = std::span<const engine::HostValue>;
    // The outer lambda captures by reference, as it runs only during this call. The registered one
    // lives on in the registry, so it copies this and the method pointer.
    auto three = [&](const char* name, void (SynthesizerHost::*method)(int, int, int)) {
        registry.registerMethod(kClassPath, name, "(III)V", [this, method](Args args) {
            (this->*method)(intArg(args, 0), intArg(args, 1), intArg(args, 2));
            // An empty value stands for the void return that the V in the signature declares.
            return engine::HostValue{};
        });
    };
    auto two = [&](const char* name, void (SynthesizerHost::*method)(int, int)) {
        registry.registerMethod(kClassPath, name, "(II)V", [this, method](Args args) {
            (this->*method)(intArg(args, 0), intArg(args, 1));
            return engine::HostValue{};
        });
    };
    three("sendNoteOn", &SynthesizerHost::sendNoteOn);
    three("sendNoteOff", &SynthesizerHost::sendNoteOff);
    three("sendPolyphonicKeyPressure", &SynthesizerHost::sendPolyphonicKeyPressure);
    three("sendControlChange", &SynthesizerHost::sendControlChange);
    three("sendPitchBend", &SynthesizerHost::sendPitchBend);
    two("sendProgramChange", &SynthesizerHost::sendProgramChange);
    two("sendChannelPressure", &SynthesizerHost::sendChannelPressure);
}

// With `add` the synthesizer's output is summed onto what the buffer holds; without it the buffer
// is overwritten.
void SynthesizerHost::render(float* stereo, int frames, bool add) {
    fluid_synth_t* s = fluid_->live.load(std::memory_order_acquire);
    if (s == nullptr) {
        // When replacing, silence has to be written out; when adding, leaving the buffer alone has
        // the same effect.
        if (!add) {
            std::fill(stereo, stereo + 2 * frames, 0.0f);
        }
        return;
    }
    if (!add) {
        // Both channels go to the same buffer, left from offset 0 and right from offset 1, each in
        // steps of 2, which interleaves them.
        fluid_synth_write_float(s, frames, stereo, 0, 2, stereo, 1, 2);
        return;
    }
    float* scratch = scratch_.data();
    while (frames > 0) {
        // A request for 2500 frames is mixed in passes of 1024, 1024 and 452.
        const int n = std::min(frames, kScratchFrames);
        fluid_synth_write_float(s, n, scratch, 0, 2, scratch, 1, 2);
        // Counts samples, not frames, hence twice n. The sum is not clipped here.
        for (int i = 0; i < 2 * n; ++i) {
            stereo[i] += scratch[i];
        }
        stereo += 2 * n;
        frames -= n;
    }
}

void SynthesizerHost::renderOffline(float* stereo, int frames) {
    render(stereo, frames, false);
}

// Uses the shared scratch_ buffer without a lock, so two threads must not be in here at once.
void SynthesizerHost::mixInto(float* stereo, int frames) {
    render(stereo, frames, true);
}

}  // namespace desktop
