#pragma once
// The scene in which a song is played: a random background, the chord layer, the score and the row of stars
// and crowns. It sets the scroll speeds from the song's catalogue entry, turns scores into stars, raises the
// speed with every star (and at the end of every pass once the graded passes are over), and hands the result
// to the results scene when the run is lost. In guide mode it plays the tutorial and then the first song of
// the catalogue in the same scene. "pause" stops the run and "resume" continues it after a countdown.
//
// Star grades: pass t offers grade t stars, one every NotesCount / grade notes into the pass and the last on
// its final note. A song without grades, or a grade of 0, offers no stars in those passes: the star interval
// of such a pass is 0 and no star is ever due in it.

#include <functional>

#include "app/CSceneEx.h"

namespace engine {
class LabelAtlas;
class Ref;
}  // namespace engine

class BeatLine;
class ChordLayer;
class PlayFeedback;
class SongRecord;
class StarsView;

class GameOverScene;

class GameScene : public CSceneEx {
  public:
    /// Points per second of the tutorial.
    static constexpr float kGuideSpeed = 500.0f;

    /// A new scene observing "pause" and "resume"; the creator sets SongRecord or IsInGuideMode, then
    /// pushes it. Null on failure.
    static GameScene* create();
    /// Starts loading, on the loader threads, the pictures the next scene is built from: the background
    /// the next random draw will pick (the draw itself stays where the scene makes it), the lanes and the
    /// score digits. The scene then finds them decoded instead of decoding them in its first frame.
    /// `done`, when given, runs once they are all in (at once when there is nothing to load).
    static void preloadImages(std::function<void()> done = {});
    bool init() override;
    ~GameScene() override;

    virtual SongRecord* getSongRecord();
    virtual void setSongRecord(SongRecord* record);
    virtual bool getIsInGuideMode();
    virtual void setIsInGuideMode(bool guide);

    /// Hides the banner, may ask for a full-screen advertisement, builds the view (once) and starts the run.
    void onEnter() override;
    /// Stops any song preview, then leaves.
    void onExit() override;
    /// The back key is ignored while playing.
    void onkeyBack() override;

    // Chord layer callbacks
    void onGameOver(ChordLayer* layer);
    void onScoreIncreasing(ChordLayer* layer, int score);
    void onPlayTimesChanging(ChordLayer* layer, int times);
    void onGuideFinished(ChordLayer* layer);

    // Notifications
    void onGamePauseNotified(engine::Ref* object);
    void onGameResumeNotified(engine::Ref* object);

    /// Awards the star due at played index `playedIndex` of pass `passIndex`, or raises the speed at the end
    /// of a pass after the graded ones.
    void updateStarsAndSpeed(int passIndex, int playedIndex);
    /// Adds the level's grow-up speed to the block move speed.
    void increaseMoveSpeed();
    /// Sets the speeds and starts the chord layer (the tutorial without a countdown).
    void onGameStart();
    /// Builds the results scene now and shows it in place of this one on the next frame.
    void afterGameOver();
    /// One second after the tutorial: the first catalogue song in normal mode. The tutorial counts as seen
    /// either way; without a playable first song the player is told why and goes home.
    void onGuideDelayFinished();

    ChordLayer* getChordLayer() const { return m_chordLayer; }
    StarsView* getStarsView() const { return m_starsView; }
    /// The beat line under the tiles and the timing and progress feedback over them.
    BeatLine* getBeatLine() const { return m_beatLine; }
    PlayFeedback* getPlayFeedback() const { return m_playFeedback; }
    engine::LabelAtlas* getScoreLabel() const { return m_scoreLabel; }
    int getScore() const { return m_score; }
    int getStars() const { return m_stars; }
    int getStarsInterval() const { return m_starsInterval; }

  protected:
    GameScene() = default;

  private:
    void buildView();
    /// Replaces this scene with a new home scene.
    void leaveForHome();
    /// Puts `results` in this scene's place, unless the scene has left the stage meanwhile.
    void showResults(GameOverScene* results);
    /// NotesCount / grade of pass `pass`, 0 when the pass has no stars.
    int starsIntervalFor(int pass);

    SongRecord* m_songRecord = nullptr;
    bool m_isInGuideMode = false;
    int m_score = 0;
    int m_stars = 0;
    ChordLayer* m_chordLayer = nullptr;
    engine::LabelAtlas* m_scoreLabel = nullptr;
    StarsView* m_starsView = nullptr;
    BeatLine* m_beatLine = nullptr;
    PlayFeedback* m_playFeedback = nullptr;
    int m_starsBeforePass = 0;
    int m_starsInterval = 0;
    int m_passSpedUp = -1;  // the ungraded pass whose end has raised the speed
    bool m_viewBuilt = false;
};
