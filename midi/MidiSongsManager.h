#pragma once
// The current song: loads Standard MIDI Files from the resources, forwards the play loop's requests to the
// current song, and runs the listen preview (the whole song, melody included, on the engine scheduler),
// posting "listen" when it stops.

#include <string>
#include <vector>

#include "engine/Ref.h"
#include "midi/MIDISong.h"

class MidiSongsManager : public engine::Ref {
  public:
    /// Made by CSingleton<MidiSongsManager>::getInstance().
    MidiSongsManager();
    ~MidiSongsManager() override;

    virtual MIDISong* getCurrentSong();
    /// Makes `song` current (not retained: a song belongs to whoever loaded it).
    virtual void setCurrentSong(MIDISong* song);
    virtual bool getIsSongPlaying();
    virtual void setIsSongPlaying(bool playing);

    /// Reads and parses the file and makes the song current, also when it does not parse (it then plays
    /// nothing). Returns the song, whose one reference the caller keeps, or null (and no current song)
    /// when the file does not exist.
    MIDISong* loadSong(const std::string& path);
    /// The same for a file already read (a player's own song, prepared for play).
    MIDISong* loadSongBytes(const std::vector<unsigned char>& bytes);
    /// Full rewind of the current song.
    void reset();
    /// Rewinds the current song's accompaniment only.
    void resetBGMusic();
    /// The current song's next melody pair; 0 without a current song.
    int nextVoilinNote(MIDINote& noteOn, MIDINote& noteOff, float& gapEighths, bool& finished);
    /// Sends one tile's note while the sound switch is on, and records it as sounding (or not).
    void playNote(MIDINote* note);
    /// Advances the current song's clock by dt (notes only while the sound switch is on); true when the
    /// song has ended, false also without a current song.
    bool PlayUpdate(double dt, bool playMelody);
    /// Starts the listen preview from the beginning of the current song; 1, or 0 without one.
    int playSong();
    /// Stops the preview (also when none runs): every sounding note off, then posts "listen".
    void stopSong();

    /// Scheduler key of the preview callback.
    static constexpr const char* kPreviewKey = "MidiSongsManager.preview";
    /// Seconds between preview steps.
    static constexpr float kPreviewInterval = 0.01f;

  private:
    void previewStep(float dt);

    MIDISong* m_currentSong = nullptr;
    bool m_isSongPlaying = false;
};
