#pragma once
// What every sound backend (SDL on the desktop, Web Audio in the browser) keeps of the game's requests: an
// observer's line for each, and the music's state as the requests leave it (asked to play, paused,
// stopped), which holds whether or not a device plays it.

#include <functional>
#include <string>

namespace engine {

class SoundRequests {
  public:
    using Observer = std::function<void(const std::string& event)>;

    /// Every request as a line (see SoundEngine::setObserver); empty to stop observing.
    void setObserver(Observer observer) { observer_ = std::move(observer); }

    void effect(const std::string& path, float pitch, float pan, float gain) const;
    void music(const std::string& path, bool loop);
    void pause();
    void resume();
    void stop();
    void end();

    /// Asked to play, and neither paused nor stopped since.
    bool musicWanted() const { return musicActive_ && !musicPaused_; }

  private:
    void report(const std::string& event) const;

    Observer observer_;
    bool musicActive_ = false;
    bool musicPaused_ = false;
};

}  // namespace engine
