// Sound in the browser build: Web Audio. Effects decode once (decodeAudioData, cached by path) and play as
// buffer sources through a gain and a stereo panner; the music is one decoded buffer that loops or plays
// once, pausing by remembering its position. Every node hangs off one AudioContext, `Module.hqAudioContext`,
// which the synthesizer shares; the web host resumes it on the first touch, as phone browsers require.
// The post-mix hook has no use here: the synthesizer renders in the browser's own audio graph.
#include "engine/SoundEngine.h"

#include <emscripten.h>

#include <cstdio>
#include <set>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SoundRequests.h"

namespace engine {

namespace {

// clang-format off
EM_JS(int, hq_audio_open, (), {
    const Ctx = globalThis.AudioContext || globalThis.webkitAudioContext;
    if (!Ctx) return 0;
    if (!Module.hqAudioContext) {
        // The constructor can throw when the browser refuses a context. Returning 0 gives open()
        // the same answer as a browser with no Web Audio, so the game runs silent instead of
        // failing.
        try { Module.hqAudioContext = new Ctx({latencyHint: "interactive"}); } catch (e) { return 0; }
    }
    Module.hqAudio = Module.hqAudio || {effects: new Map(), music: null, nextId: 1};
    return Module.hqAudioContext.sampleRate | 0;
});

// Decodes (once per path) and plays; bytes are copied before the call returns.
EM_JS(void, hq_audio_effect, (const char* pathPtr, const unsigned char* data, int size, float pan,
                              float gain, float pitch), {
    const ctx = Module.hqAudioContext, audio = Module.hqAudio;
    if (!ctx || !audio) return;
    const path = UTF8ToString(pathPtr);
    let entry = audio.effects.get(path);
    if (!entry) {
        // decodeAudioData detaches the ArrayBuffer it is given, so it cannot be handed the
        // program's own heap, and the caller's vector is gone by the time decoding ends.
        const bytes = HEAPU8.slice(data, data + size).buffer;
        entry = {buffer: null, waiting: []};
        // The entry goes into the map before decoding ends, so a second play of the same path
        // joins its waiting list instead of decoding again.
        audio.effects.set(path, entry);
        // A play asked for during decoding sounds only if the buffer arrives within 0.25 s of the
        // audio clock: asked at 10.0 and decoded at 10.2 it plays, decoded at 10.3 it is dropped.
        // A failed decode empties the list, and later plays of that path do nothing.
        ctx.decodeAudioData(bytes, (buffer) => {
            entry.buffer = buffer;
            for (const play of entry.waiting.splice(0)) play();
        }, () => { entry.failed = true; entry.waiting.length = 0; });
    }
    const play = () => {
        const source = ctx.createBufferSource();
        source.buffer = entry.buffer;
        source.playbackRate.value = pitch > 0 ? pitch : 1;
        const g = ctx.createGain();
        g.gain.value = Math.max(0, Math.min(1, gain));
        let node = source.connect(g);
        if (ctx.createStereoPanner) {
            // Without a stereo panner the gain node connects straight to the output and pan is
            // ignored.
            const p = ctx.createStereoPanner();
            p.pan.value = Math.max(-1, Math.min(1, pan));
            node = node.connect(p);
        }
        node.connect(ctx.destination);
        // How many effects sound now (the synthesizer host waits for none before a long step on the
        // audio thread).
        audio.sounding = (audio.sounding || 0) + 1;
        source.onended = () => { --audio.sounding; };
        source.start();
    };
    const queuedAt = ctx.currentTime;
    if (entry.buffer) play();
    else if (!entry.failed) entry.waiting.push(() => { if (ctx.currentTime - queuedAt < 0.25) play(); });
});

// The answer is 1 from the moment decoding begins, and stays 1 after a failed decode, so
// playEffect does not read the file again.
EM_JS(int, hq_audio_known, (const char* pathPtr), {
    return Module.hqAudio && Module.hqAudio.effects.has(UTF8ToString(pathPtr)) ? 1 : 0;
});

// The path held in audio.music restarts from its decoded buffer and its bytes are ignored; another
// path replaces it. Decoding ends later, so the callback checks that its track is still the
// current one before starting it.
EM_JS(void, hq_audio_music, (const char* pathPtr, const unsigned char* data, int size, int loop), {
    const ctx = Module.hqAudioContext, audio = Module.hqAudio;
    if (!ctx || !audio) return;
    const path = UTF8ToString(pathPtr);
    const stopSource = (m) => { if (m && m.source) { try { m.source.stop(); } catch (e) {} m.source = null; } };
    const start = (m) => {
        stopSource(m);
        if (!m.buffer || m.paused || !m.active) return;
        const source = ctx.createBufferSource();
        source.buffer = m.buffer;
        source.loop = m.loop;
        source.connect(ctx.destination);
        source.onended = () => { if (m.source === source && !m.loop) { m.source = null; m.active = false; } };
        m.startedAt = ctx.currentTime - m.offset;
        source.start(0, m.offset % m.buffer.duration);
        m.source = source;
    };
    let m = audio.music;
    if (m && m.path === path) {
        m.loop = !!loop; m.offset = 0; m.paused = false; m.active = true;
        // A buffer source can be started only once, so each start makes a new one. The old one's
        // onended arrives late, and the test m.source === source keeps it from ending the new one.
        // A track still decoding has no buffer and is started by the decode callback.
        start(m);
        return;
    }
    stopSource(m);
    m = audio.music = {path, loop: !!loop, buffer: null, source: null, offset: 0, paused: false, active: true,
                       start, stopSource};
    const bytes = HEAPU8.slice(data, data + size).buffer;
    ctx.decodeAudioData(bytes, (buffer) => { if (audio.music === m) { m.buffer = buffer; start(m); } },
                        () => { m.active = false; });
});

// 0 pause, 1 resume, 2 stop, 3 end.
EM_JS(void, hq_audio_music_control, (int what), {
    const ctx = Module.hqAudioContext, audio = Module.hqAudio;
    const m = audio && audio.music;
    if (!m) return;
    if (what === 0 && m.active && !m.paused) {
        // startedAt is the clock time at which position 0 would have played. In a 60 s loop
        // started at 5 and paused at 75, the offset is 70 % 60 = 10. Resumed at 100, startedAt
        // becomes 90. This must come before stopSource, which clears m.source.
        if (m.source && m.buffer) m.offset = (ctx.currentTime - m.startedAt) % m.buffer.duration;
        m.paused = true;
        m.stopSource(m);
    } else if (what === 1 && m.paused) {
        // start() returns at once for a paused track, so the flag has to fall first.
        m.paused = false;
        m.start(m);
    } else if (what >= 2) {
        // Stop keeps the decoded buffer, so playing the same path again needs no decoding. With
        // paused cleared, a later resume does nothing.
        m.active = false; m.paused = false; m.offset = 0;
        m.stopSource(m);
        if (what === 3) audio.music = null;
    }
});

EM_JS(int, hq_audio_music_playing, (), {
    const m = Module.hqAudio && Module.hqAudio.music;
    return m && m.active && !m.paused ? 1 : 0;
});
// clang-format on

}  // namespace

// The decoded sounds live on the JavaScript side. This holds what the C++ side answers from, and
// the requests, which are told of a call even while no audio is open.
struct SoundEngine::Impl {
    bool open = false;
    int sampleRate = 44100;
    int bufferFrames = 256;
    int nextId = 0;
    std::set<std::string> effects;
    SoundRequests requests;
};

SoundEngine::SoundEngine() : impl_(std::make_unique<Impl>()) {}
SoundEngine::~SoundEngine() = default;

SoundEngine& SoundEngine::instance() {
    static SoundEngine engine;
    return engine;
}

bool SoundEngine::open(int sampleRate, int bufferFrames) {
    Impl& d = *impl_;
    if (d.open)
        return true;
    const int rate = hq_audio_open();
    if (rate <= 0) {
        std::fprintf(stderr, "sound: this browser has no Web Audio; running silent\n");
        return false;
    }
    d.open = true;
    // The browser chooses the rate, so the context's own is reported and the caller's wish is
    // dropped.
    d.sampleRate = rate;
    d.bufferFrames = bufferFrames;
    (void)sampleRate;
    return true;
}

bool SoundEngine::isOpen() const {
    return impl_->open;
}

int SoundEngine::sampleRate() const {
    return impl_->sampleRate;
}

int SoundEngine::bufferFrames() const {
    return impl_->bufferFrames;
}

int SoundEngine::playEffect(const std::string& path, float pitch, float pan, float gain) {
    Impl& d = *impl_;
    d.requests.effect(path, pitch, pan, gain);
    if (!d.open)
        return -1;
    if (hq_audio_known(path.c_str())) {
        // Null data is fine here: the entry exists, so the branch that copies the bytes is not
        // entered.
        hq_audio_effect(path.c_str(), nullptr, 0, pan, gain, pitch);
        return d.nextId++;
    }
    bool ok = false;
    const std::vector<unsigned char> bytes = FileUtils::instance().getDataFromFile(path, &ok);
    if (!ok || bytes.empty()) {
        log("SoundEngine: effect %s not found", path.c_str());
        return -1;
    }
    d.effects.insert(path);
    hq_audio_effect(path.c_str(), bytes.data(), static_cast<int>(bytes.size()), pan, gain, pitch);
    return d.nextId++;
}

void SoundEngine::playBackgroundMusic(const std::string& path, bool loop) {
    Impl& d = *impl_;
    d.requests.music(path, loop);
    if (!d.open)
        return;
    bool ok = false;
    const std::vector<unsigned char> bytes = FileUtils::instance().getDataFromFile(path, &ok);
    if (!ok || bytes.empty()) {
        log("SoundEngine: music %s not found", path.c_str());
        return;
    }
    hq_audio_music(path.c_str(), bytes.data(), static_cast<int>(bytes.size()), loop ? 1 : 0);
}

void SoundEngine::pauseBackgroundMusic() {
    Impl& d = *impl_;
    d.requests.pause();
    if (d.open)
        hq_audio_music_control(0);
}

void SoundEngine::resumeBackgroundMusic() {
    Impl& d = *impl_;
    d.requests.resume();
    if (d.open)
        hq_audio_music_control(1);
}

void SoundEngine::stopBackgroundMusic() {
    Impl& d = *impl_;
    d.requests.stop();
    if (d.open)
        hq_audio_music_control(2);
}

bool SoundEngine::isBackgroundMusicPlaying() const {
    const Impl& d = *impl_;
    if (!d.open)
        return d.requests.musicWanted();
    return hq_audio_music_playing() != 0;
}

void SoundEngine::end() {
    Impl& d = *impl_;
    d.requests.end();
    if (d.open)
        hq_audio_music_control(3);
}

void SoundEngine::setPostMix(PostMix) {}

void SoundEngine::setObserver(std::function<void(const std::string& event)> observer) {
    impl_->requests.setObserver(std::move(observer));
}

int SoundEngine::cachedEffectCount() const {
    return static_cast<int>(impl_->effects.size());
}

void SoundEngine::unloadEffects() {
    // Both caches are emptied together, so the next play of a path reads and decodes its file
    // again. Sources already sounding hold their own buffer and play on.
    impl_->effects.clear();
    EM_ASM({
        if (Module.hqAudio)
            Module.hqAudio.effects.clear();
    });
}

}  // namespace engine
