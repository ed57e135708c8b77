#pragma once
// The results of a run: saves the song's best score and stars, shows the score large on a stage with
// swinging lights, plays a burst of star effects with a fanfare, then lights the earned stars one after
// another, and offers "home" and "replay" on a tab bar that stays clear of the advertising banner.
//
// The game scene creates it, sets SongRecord, Score and StarsCount, builds its view (`prepareView`) and shows
// it on the next frame, so that the frame that first shows the results only draws them; a view not built
// yet is built when the scene first enters the stage.

#include "app/CSceneEx.h"
#include "game/TimingJudge.h"

namespace engine {
class Label;
class Sprite;
}  // namespace engine
class ResultFigures;
class SongRecord;
class StarsView;
class TabUiControl;

class GameOverScene : public CSceneEx {
  public:
    /// Tab indices of the bar.
    static constexpr int kTabHome = 0;
    static constexpr int kTabShare = 1;  // laid out but hidden and disabled
    static constexpr int kTabReplay = 2;
    /// Height above the bottom edge where the tab bar stands unless a taller banner lifts it.
    static constexpr float kTabBarY = 75.0f;
    /// Seconds from entering to the star effect.
    static constexpr float kStarEffectDelay = 0.2f;

    /// A results scene (autoreleased) observing "BannerShow", or null.
    static GameOverScene* create();
    /// Starts loading the results' own images on the texture loader thread (those not cached yet), so
    /// that the frame that builds the results neither decodes nor uploads them.
    static void preloadImages();
    ~GameOverScene() override;

    virtual SongRecord* getSongRecord() { return m_songRecord; }
    virtual void setSongRecord(SongRecord* record) { m_songRecord = record; }
    virtual int getScore() { return m_score; }
    virtual void setScore(int score) { m_score = score; }
    virtual int getStarsCount() { return m_starsCount; }
    virtual void setStarsCount(int count) { m_starsCount = count; }
    /// The run's timing words and offsets (set by the game scene with the score); shown under the score and
    /// saved with the song's best run.
    void setTimingTally(const TimingTally& tally) { m_tally = tally; }
    const TimingTally& getTimingTally() const { return m_tally; }

    /// Builds the view (once) and saves the run's best score: before the scene is shown, or on its entry.
    void prepareView();
    /// Builds the view if it is not built yet; on the first entry also starts the star effect's delay and
    /// shows the banner.
    void onEnter() override;
    /// The tab bar's callback: 0 goes home, 2 plays the song again; other tabs do nothing.
    void onTabActived(int index);
    /// Measures the banner unless its height is known (host pixels to design points) and lifts the tab bar
    /// above a banner that would cover it. Runs on entry; every "BannerShow" measures again.
    void onBannerShow(engine::Ref* sender);

    TabUiControl* getTabBar() const { return m_tabBar; }
    StarsView* getStarsView() const { return m_starsView; }
    /// The song's name on the title banner (null without a song) and the figures under the score.
    engine::Label* getTitleLabel() const { return m_title; }
    ResultFigures* getFigures() const { return m_figures; }
    /// The widest a title may be to stay on its banner, clear of the lamps at its ends.
    static constexpr float kTitleMaxWidth = 400.0f;
    engine::Sprite* getStarEffect() const { return m_starEffect; }
    engine::Sprite* getLight(int index) const {
        return index == 0 ? m_light1 : index == 1 ? m_light2 : nullptr;
    }

  protected:
    GameOverScene() = default;
    bool init() override;
    void initView();
    void startStarEffect();

  private:
    void addStage(const engine::Size& win);
    void addTabBar(const engine::Size& win);
    void measureBanner(bool reported);

    SongRecord* m_songRecord = nullptr;  // not owned: the catalogue keeps its records for the process
    int m_score = 0;
    int m_starsCount = 0;
    bool m_viewBuilt = false;
    bool m_entered = false;
    bool m_leaving = false;  // a tab has started leaving the scene; further taps are ignored
    TabUiControl* m_tabBar = nullptr;
    engine::Sprite* m_light1 = nullptr;
    engine::Sprite* m_light2 = nullptr;
    engine::Sprite* m_starEffect = nullptr;
    StarsView* m_starsView = nullptr;
    TimingTally m_tally;
    engine::Label* m_title = nullptr;
    ResultFigures* m_figures = nullptr;
};
