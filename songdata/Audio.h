#pragma once
// The music and sound-effect switches around the engine's sound playback, and the button click, which plays
// a little tune one note per click.

#include <string>

class Audio {
  public:
    /// The instance; the first call reads the "music" and "sound" switches (both on by default).
    static Audio* getInstance();
    /// Destroys the instance (process end, and tests that simulate a restart); the next call rereads the
    /// keys.
    static void releaseInstance();

    bool getMusicCanPlay() const { return m_musicCanPlay; }
    /// Whether sound effects and the game's note stream may sound.
    bool getSoundCanPlay() const { return m_soundCanPlay; }
    /// Switches the background music: off pauses it, on resumes music that was started. Saves "music".
    void setMusicCanPlay(bool on);
    /// Switches the sound effects and the note stream. Saves "sound".
    void setSoundCanPlay(bool on);

    /// When music can play: replaces the background music with `path`, looping when `loop`.
    void playMusic(const std::string& path, bool loop);
    void pauseBackgroundMusic();
    /// Resumes the background music only while music can play.
    void resumeBackgroundMusic();
    /// When sound can play: plays the effect once at pitch 1, pan 0, gain 1.
    void playEffect(const std::string& path);
    /// The button click: the next note of the click tune, while the player's voice switch is on.
    void playClickEffect();

    /// Clicks played since start (not saved); the next click plays note getClickCount() % 11.
    int getClickCount() const { return m_clickCount; }
    bool getMusicStarted() const { return m_musicStarted; }

  private:
    Audio();

    bool m_musicCanPlay;
    bool m_soundCanPlay;
    bool m_musicStarted = false;
    int m_clickCount = 0;
};
