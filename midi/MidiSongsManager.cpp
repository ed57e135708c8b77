/*
 * Keeps a borrowed pointer to one current song and passes play requests on to it; calls made
 * without a song do nothing or return 0, false or null. Loading makes the song current, parses it
 * and starts it. The preview rewinds that song and lets the engine scheduler call previewStep,
 * which advances it until it ends and then calls stopSong.
 */
#include "midi/MidiSongsManager.h"

#include <vector>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/NotificationCenter.h"
#include "engine/Scheduler.h"
#include "songdata/Audio.h"

MidiSongsManager::MidiSongsManager() = default;

MidiSongsManager::~MidiSongsManager() {
    // The scheduled callback captures `this`, so it must be gone before the object is.
    engine::Director::instance().getScheduler().unschedule(kPreviewKey, this);
}

MIDISong* MidiSongsManager::getCurrentSong() {
    return m_currentSong;
}

void MidiSongsManager::setCurrentSong(MIDISong* song) {
    m_currentSong = song;
}

bool MidiSongsManager::getIsSongPlaying() {
    return m_isSongPlaying;
}

void MidiSongsManager::setIsSongPlaying(bool playing) {
    m_isSongPlaying = playing;
}

MIDISong* MidiSongsManager::loadSong(const std::string& path) {
    // Cleared before the file check, so a missing file leaves no current song rather than the
    // previous one.
    setCurrentSong(nullptr);
    engine::FileUtils& files = engine::FileUtils::instance();
    if (!files.isFileExist(path)) {
        return nullptr;
    }
    return loadSongBytes(files.getDataFromFile(path));
}

MIDISong* MidiSongsManager::loadSongBytes(const std::vector<unsigned char>& bytes) {
    auto* song = new MIDISong();
    setCurrentSong(song);
    song->Parse(bytes.data(), bytes.size());
    song->Play();
    return song;
}

void MidiSongsManager::reset() {
    if (m_currentSong != nullptr) {
        m_currentSong->Ready();
    }
}

void MidiSongsManager::resetBGMusic() {
    if (m_currentSong != nullptr) {
        m_currentSong->ReadyBGMusic();
    }
}

int MidiSongsManager::nextVoilinNote(MIDINote& noteOn, MIDINote& noteOff, float& gapEighths, bool& finished) {
    if (m_currentSong == nullptr) {
        return 0;
    }
    return m_currentSong->nextVoilinNote(noteOn, noteOff, gapEighths, finished);
}

void MidiSongsManager::playNote(MIDINote* note) {
    // Returning here skips the marking too, so a note that wasn't sent is never recorded as
    // sounding.
    if (!Audio::getInstance()->getSoundCanPlay() || m_currentSong == nullptr || note == nullptr) {
        return;
    }
    note->SendMSG(m_currentSong->getSendBuffer());
    if (note->isNoteOn() || note->isNoteOff()) {
        m_currentSong->markNoteOn(note->Channel(), note->note, note->isNoteOn());
    }
}

bool MidiSongsManager::PlayUpdate(double dt, bool playMelody) {
    if (m_currentSong == nullptr) {
        return false;
    }
    return m_currentSong->PlayUpdate(dt, playMelody, Audio::getInstance()->getSoundCanPlay());
}

int MidiSongsManager::playSong() {
    if (m_currentSong == nullptr) {
        return 0;
    }
    m_currentSong->Ready();
    engine::Scheduler& scheduler = engine::Director::instance().getScheduler();
    // Removes a preview that is already running, so calling this again restarts from the beginning
    // with one callback under the key.
    scheduler.unschedule(kPreviewKey, this);
    scheduler.schedule([this](float dt) { previewStep(dt); }, this, kPreviewInterval, false, kPreviewKey);
    setIsSongPlaying(true);
    return 1;
}

// Also stops when the current song was set to null during a preview, so the callback doesn't keep
// running without a song.
void MidiSongsManager::previewStep(float dt) {
    // The whole song, melody included, whatever the sound switch says.
    if (m_currentSong == nullptr || m_currentSong->PlayUpdate(dt, true, true)) {
        stopSong();
    }
}

void MidiSongsManager::stopSong() {
    engine::Director::instance().getScheduler().unschedule(kPreviewKey, this);
    if (m_currentSong != nullptr) {
        m_currentSong->StopAllTracks();
    }
    // Cleared before the post, so an observer that calls getIsSongPlaying while handling "listen"
    // reads false.
    setIsSongPlaying(false);
    engine::Director::instance().getNotificationCenter().postNotification("listen");
}
