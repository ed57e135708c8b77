/*
 * Keeps two saved on/off switches, one for background music and one for effects, and passes play
 * requests to the sound engine only when the matching switch allows it. The constructor loads both
 * switches from the settings, and each setter writes its value back, so a recreated instance
 * starts with the last choice. Clicks go a separate way: they ask GameData for permission and step
 * through a fixed tune.
 */
#include "songdata/Audio.h"

#include <array>
#include <cstdio>

#include "engine/Settings.h"
#include "engine/SingletonRegistry.h"
#include "engine/SoundEngine.h"
#include "songdata/GameData.h"

namespace {

constexpr const char* kMusicKey = "music";
constexpr const char* kSoundKey = "sound";

// One note per click, starting again after the last.
constexpr std::array<const char*, 11> kClickTune = {"e2", "e2", "g2", "a2", "c3", "c3",
                                                    "a2", "g2", "g2", "a2", "g2"};

Audio* s_audio = nullptr;

}  // namespace

Audio* Audio::getInstance() {
    if (s_audio == nullptr) {
        s_audio = new Audio();
        engine::registerSingleton(&s_audio, "Audio", engine::SingletonScope::Application,
                                  &Audio::releaseInstance);
    }
    return s_audio;
}

void Audio::releaseInstance() {
    Audio* old = s_audio;
    // Cleared before the delete, so the shared pointer never refers to a destroyed object.
    s_audio = nullptr;
    delete old;
}

Audio::Audio()
    : m_musicCanPlay(engine::Settings::instance().getBool(kMusicKey, true)),
      m_soundCanPlay(engine::Settings::instance().getBool(kSoundKey, true)) {}

void Audio::setMusicCanPlay(bool on) {
    m_musicCanPlay = on;
    if (!on) {
        engine::SoundEngine::instance().pauseBackgroundMusic();
    } else if (m_musicStarted) {
        engine::SoundEngine::instance().resumeBackgroundMusic();
    } else {
        m_musicStarted = true;
    }
    engine::Settings::instance().setBool(kMusicKey, on);
}

void Audio::setSoundCanPlay(bool on) {
    m_soundCanPlay = on;
    engine::Settings::instance().setBool(kSoundKey, on);
}

void Audio::playMusic(const std::string& path, bool loop) {
    // A request made while music is off is dropped and its path is not remembered.
    if (!m_musicCanPlay) {
        return;
    }
    m_musicStarted = true;
    engine::SoundEngine& sound = engine::SoundEngine::instance();
    sound.stopBackgroundMusic();
    sound.playBackgroundMusic(path, loop);
}

void Audio::pauseBackgroundMusic() {
    engine::SoundEngine::instance().pauseBackgroundMusic();
}

void Audio::resumeBackgroundMusic() {
    if (m_musicCanPlay) {
        engine::SoundEngine::instance().resumeBackgroundMusic();
    }
}

void Audio::playEffect(const std::string& path) {
    if (m_soundCanPlay) {
        engine::SoundEngine::instance().playEffect(path, 1.0f, 0.0f, 1.0f);
    }
}

void Audio::playClickEffect() {
    // The player's voice switch (menu dialog) governs the click, not the sound switch.
    if (!GameData::getInstance()->getIsVoiceEnable()) {
        return;
    }
    char path[32];
    // The remainder wraps the count into the tune: after 13 played clicks, 13 % 11 = 2 picks "g2"
    // and the path becomes music/g2.mp3.
    std::snprintf(path, sizeof path, "music/%s.mp3", kClickTune[m_clickCount % kClickTune.size()]);
    engine::SoundEngine::instance().playEffect(path, 1.0f, 0.0f, 4.0f);
    // Counted only when a note was sent, so clicks made with the voice off skip no notes.
    ++m_clickCount;
}
