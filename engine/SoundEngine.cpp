#include "engine/SoundEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SingletonRegistry.h"
#include "engine/SoundRequests.h"

namespace engine {

namespace {

// Enough for the click tune played quickly over the fanfare and the error sound.
constexpr int kMixChannels = 32;

}  // namespace

struct SoundEngine::Impl {
    bool open = false;
    bool openTried = false;
    bool silentNoticeGiven = false;
    int sampleRate = 44100;
    int requestedFrames = 256;
    // Frames of the last buffer the device asked the mixer for (0 until the first): what it really takes,
    // which need not be what was requested.
    std::atomic<int> obtainedFrames{0};
    SDL_AudioFormat deviceFormat = AUDIO_F32SYS;
    int deviceChannels = 2;

    std::unordered_map<std::string, Mix_Chunk*> effects;

    Mix_Music* music = nullptr;
    std::vector<unsigned char> musicData;  // Mix_Music streams from this buffer while it plays
    std::string musicPath;

    PostMix postMix;
    std::vector<float> scratch;  // conversion buffer for devices that are not float

    SoundRequests requests;
    std::function<void()> endHook;

    void noticeSilent(const char* why) {
        if (silentNoticeGiven)
            return;
        silentNoticeGiven = true;
        if (openTried) {
            std::fprintf(stderr, "sound: no audio device (%s); running silent\n", why);
        } else {
            std::fprintf(stderr, "sound: the audio device was not opened; running silent\n");
        }
        log("SoundEngine: silent (%s)", why);
    }

    void freeMusic() {
        if (music) {
            Mix_HaltMusic();
            Mix_FreeMusic(music);
            music = nullptr;
        }
        musicData.clear();
        musicData.shrink_to_fit();
        musicPath.clear();
    }

    void freeEffects() {
        for (auto& [path, chunk] : effects)
            Mix_FreeChunk(chunk);
        effects.clear();
    }

    Mix_Chunk* effect(const std::string& path) {
        if (auto it = effects.find(path); it != effects.end())
            return it->second;
        bool ok = false;
        std::vector<unsigned char> data = FileUtils::instance().getDataFromFile(path, &ok);
        if (!ok || data.empty()) {
            log("SoundEngine: effect %s not found", path.c_str());
            return nullptr;
        }
        SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
        // The mixer leaks the stream on some failure paths when asked to free it; close it here instead.
        Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 0) : nullptr;
        if (rw) {
            SDL_RWclose(rw);
        }
        if (!chunk) {
            log("SoundEngine: cannot decode %s: %s", path.c_str(), Mix_GetError());
            return nullptr;
        }
        effects.emplace(path, chunk);
        return chunk;
    }

    static void postMixTrampoline(void* user, Uint8* stream, int bytes) {
        static_cast<Impl*>(user)->mixInto(stream, bytes);
    }

    // Runs on the audio thread, with the mixer's lock held (setPostMix takes the same lock).
    void mixInto(Uint8* stream, int bytes) {
        const int frameBytes = deviceChannels * static_cast<int>(SDL_AUDIO_BITSIZE(deviceFormat) / 8);
        if (frameBytes > 0)
            obtainedFrames.store(bytes / frameBytes, std::memory_order_relaxed);
        if (!postMix || deviceChannels != 2)
            return;
        if (deviceFormat == AUDIO_F32SYS) {
            postMix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
            return;
        }
        if (deviceFormat != AUDIO_S16SYS)
            return;
        const int samples = bytes / static_cast<int>(sizeof(int16_t));
        if (static_cast<int>(scratch.size()) < samples)
            return;  // sized in open(); never allocate here
        auto* pcm = reinterpret_cast<int16_t*>(stream);
        for (int i = 0; i < samples; ++i)
            scratch[i] = pcm[i] * (1.0f / 32768.0f);
        postMix(scratch.data(), samples / 2);
        for (int i = 0; i < samples; ++i) {
            const float v = std::clamp(scratch[i], -1.0f, 1.0f);
            pcm[i] = static_cast<int16_t>(v * 32767.0f);
        }
    }
};

SoundEngine& SoundEngine::instance() {
    static SoundEngine engine;
    // Back to silence with nobody listening; the device stays as it is (opening it is the host's call).
    static const bool registered = (registerSingleton(&engine, "SoundEngine", SingletonScope::Engine,
                                                      [] {
                                                          engine.setObserver(nullptr);
                                                          engine.stopBackgroundMusic();
                                                          engine.unloadEffects();
                                                      }),
                                    true);
    (void)registered;
    return engine;
}

SoundEngine::SoundEngine() : impl_(std::make_unique<Impl>()) {}

SoundEngine::~SoundEngine() {
    impl_->requests.setObserver(nullptr);  // whatever observed is gone by now
    end();
}

bool SoundEngine::open(int sampleRate, int bufferFrames) {
    Impl& d = *impl_;
    if (d.open)
        return true;
    d.openTried = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        d.noticeSilent(SDL_GetError());
        return false;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    // Float stereo with no format changes allowed: SDL converts to whatever the hardware takes, and the
    // synthesizer renders floats straight into the mix buffer. The buffer size may change: otherwise SDL
    // re-buffers between the device's size and ours behind our back, which adds latency nobody sees.
    if (Mix_OpenAudioDevice(sampleRate, AUDIO_F32SYS, 2, bufferFrames, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE) != 0) {
        d.noticeSilent(Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    d.sampleRate = frequency;
    d.requestedFrames = bufferFrames;
    d.obtainedFrames.store(0);
    d.deviceFormat = format;
    d.deviceChannels = channels;
    d.scratch.assign(static_cast<size_t>(std::max(bufferFrames, 4096)) * 2 * 4, 0.0f);
    Mix_AllocateChannels(kMixChannels);
    d.open = true;
    d.silentNoticeGiven = false;
    // The hook stays on while the device is open: it also measures the buffers the device asks for.
    Mix_SetPostMix(&Impl::postMixTrampoline, &d);
    // The device asks for its first buffer at once; a few milliseconds tell its real size.
    for (int waited = 0; waited < 40 && d.obtainedFrames.load() == 0; ++waited)
        SDL_Delay(1);
    log("SoundEngine: %d Hz, %d channels, %d-frame buffer (%d asked for)", frequency, channels,
        this->bufferFrames(), bufferFrames);
    return true;
}

bool SoundEngine::isOpen() const {
    return impl_->open;
}
int SoundEngine::sampleRate() const {
    return impl_->sampleRate;
}
int SoundEngine::bufferFrames() const {
    const int obtained = impl_->obtainedFrames.load(std::memory_order_relaxed);
    return obtained > 0 ? obtained : impl_->requestedFrames;
}

int SoundEngine::playEffect(const std::string& path, float pitch, float pan, float gain) {
    Impl& d = *impl_;
    d.requests.effect(path, pitch, pan, gain);
    if (!d.open) {
        d.noticeSilent("no device");
        return -1;
    }
    Mix_Chunk* chunk = d.effect(path);
    if (!chunk)
        return -1;
    const int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0)
        return -1;
    Mix_Volume(channel, static_cast<int>(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
    const float balance = std::clamp(pan, -1.0f, 1.0f);
    const auto left = static_cast<Uint8>(255.0f * std::min(1.0f, 1.0f - balance));
    const auto right = static_cast<Uint8>(255.0f * std::min(1.0f, 1.0f + balance));
    Mix_SetPanning(channel, left, right);  // 255/255 unregisters the effect, so pan 0 costs nothing
    return channel;
}

void SoundEngine::playBackgroundMusic(const std::string& path, bool loop) {
    Impl& d = *impl_;
    d.requests.music(path, loop);
    if (!d.open) {
        d.noticeSilent("no device");
        return;
    }
    if (d.music && d.musicPath == path) {
        Mix_PlayMusic(d.music, loop ? -1 : 1);
        return;
    }
    d.freeMusic();
    bool ok = false;
    d.musicData = FileUtils::instance().getDataFromFile(path, &ok);
    if (!ok || d.musicData.empty()) {
        log("SoundEngine: music %s not found", path.c_str());
        d.musicData.clear();
        return;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(d.musicData.data(), static_cast<int>(d.musicData.size()));
    d.music = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
    if (!d.music) {
        log("SoundEngine: cannot decode %s: %s", path.c_str(), Mix_GetError());
        d.musicData.clear();
        return;
    }
    d.musicPath = path;
    Mix_PlayMusic(d.music, loop ? -1 : 1);
}

void SoundEngine::pauseBackgroundMusic() {
    Impl& d = *impl_;
    d.requests.pause();
    if (d.open)
        Mix_PauseMusic();
}

void SoundEngine::resumeBackgroundMusic() {
    Impl& d = *impl_;
    d.requests.resume();
    if (d.open)
        Mix_ResumeMusic();
}

void SoundEngine::stopBackgroundMusic() {
    Impl& d = *impl_;
    d.requests.stop();
    if (d.open)
        Mix_HaltMusic();
}

bool SoundEngine::isBackgroundMusicPlaying() const {
    const Impl& d = *impl_;
    if (!d.open || !d.music)
        return d.requests.musicWanted();
    return Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
}

void SoundEngine::end() {
    Impl& d = *impl_;
    if (std::function<void()> hook = std::exchange(d.endHook, nullptr)) {
        hook();
    }
    d.requests.end();
    if (!d.open)
        return;
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    d.freeMusic();
    d.freeEffects();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    d.open = false;
}

void SoundEngine::setPostMix(PostMix mix) {
    Impl& d = *impl_;
    // Unhooking takes the mixer's lock, so the audio thread is not inside the old function while it is
    // replaced.
    if (d.open)
        Mix_SetPostMix(nullptr, nullptr);
    d.postMix = std::move(mix);
    if (d.open)
        Mix_SetPostMix(&Impl::postMixTrampoline, &d);
}

void SoundEngine::setEndHook(std::function<void()> hook) {
    impl_->endHook = std::move(hook);
}

void SoundEngine::setObserver(std::function<void(const std::string& event)> observer) {
    impl_->requests.setObserver(std::move(observer));
}

int SoundEngine::cachedEffectCount() const {
    return static_cast<int>(impl_->effects.size());
}

void SoundEngine::unloadEffects() {
    Impl& d = *impl_;
    for (auto it = d.effects.begin(); it != d.effects.end();) {
        bool playing = false;
        for (int ch = 0; ch < kMixChannels && !playing; ++ch)
            playing = Mix_Playing(ch) != 0 && Mix_GetChunk(ch) == it->second;
        if (playing) {
            ++it;
        } else {
            Mix_FreeChunk(it->second);
            it = d.effects.erase(it);
        }
    }
}

}  // namespace engine
