#pragma once
// Starts one catalogue song as soon as the game has loaded (the --song option): once the loading scene has
// heard back from all its sprite sheets, the song's MIDI file is loaded through the catalogue and a game
// scene for it is pushed over whatever runs.

namespace desktop {

class SongStarter {
  public:
    explicit SongStarter(int songId) : songId_(songId) {}

    /// Call before every frame; does its work once, when the sheets are in.
    void advance();
    /// The game scene has been pushed.
    bool started() const { return started_; }
    /// The catalogue has no such song, or its file does not load (reported on stderr).
    bool failed() const { return failed_; }

  private:
    int songId_;
    bool done_ = false;
    bool started_ = false;
    bool failed_ = false;
};

}  // namespace desktop
