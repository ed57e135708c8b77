#pragma once
// One row of the home scene's song list: number and name, level, best result as stars or crowns, the
// favourite heart, a play button and a listen (preview) button, and a sparkle that runs along one edge of
// the row at random moments. Rows are reused by the list: updateView repaints a row for another record.
// The row reports play and listen requests through its functions; the heart saves the liked state itself.

#include <functional>

#include "engine/Sprite.h"

namespace engine {
class Label;
class LabelAtlas;
class Ref;
}  // namespace engine
class LikeButton;
class MySprite;
class SongRecord;

class SongSelectItem : public engine::Sprite {
  public:
    using RowCallback = std::function<void(SongSelectItem* row, SongRecord* record)>;
    using CheckCallback = std::function<bool(engine::Ref* sender)>;

    /// Seconds a sparkle waits before it shows: a whole number from kSparkleMinWait to kSparkleMaxWait.
    static constexpr int kSparkleMinWait = 1;
    static constexpr int kSparkleMaxWait = 20;
    /// Z-order of the sparkle (above everything else on the row).
    static constexpr int kSparkleZOrder = 10;
    /// Points kept free between the end of the title and the heart; longer titles are scaled down.
    static constexpr float kTitleGap = 8.0f;
    /// Font size of the best score, two lines between the stars and the listen button (shrunk to fit there).
    static constexpr float kBestScoreSize = 20.0f;

    /// The row for `record` (may be null: an empty row), its play button taking touches only when `check`
    /// allows (always when empty), autoreleased; null when the row's frames are not cached.
    static SongSelectItem* create(SongRecord* record, CheckCallback check);
    ~SongSelectItem() override;

    virtual SongRecord* getRecord() { return m_record; }
    /// Stores only; updateView also repaints.
    virtual void setRecord(SongRecord* record) { m_record = record; }

    /// Called by the play button with the row and its record.
    void setSongSelectCallback(RowCallback callback) { m_selectCallback = std::move(callback); }
    /// Called by the listen button with the row and its record.
    void setSongListenCallback(RowCallback callback) { m_listenCallback = std::move(callback); }

    /// Shows `record` in this row: icon, title, heart, level, stars, a fresh sparkle cycle and the listen
    /// button. Null only clears the stored record; the row keeps its picture and its buttons do nothing.
    void updateView(SongRecord* record);
    /// From now on the row repaints its listen button whenever "listen" is posted.
    void addListenNotification();
    /// Animates the listen button while this row's song is previewed, otherwise shows it still.
    void onListenNotified(engine::Ref* sender);

    // The row's parts (tests and the owner's layout checks).
    engine::Sprite* getIcon() const { return m_icon; }
    LikeButton* getLikeButton() const { return m_likeButton; }
    engine::Label* getTitle() const { return m_title; }
    engine::LabelAtlas* getLevelNumber() const { return m_levelNumber; }
    engine::Sprite* getStarsHolder() const { return m_starsHolder; }
    /// The best score's label; null until the row shows a song with a best score above 0.
    engine::Label* getBestScoreLabel() const { return m_bestScore; }
    engine::Sprite* getSparkle() const { return m_sparkle; }
    MySprite* getPlayButton() const { return m_playButton; }
    MySprite* getListenButton() const { return m_listenButton; }
    int getSparkleEdge() const { return m_sparkleEdge; }

  protected:
    SongSelectItem() = default;
    bool initWithRecord(SongRecord* record, CheckCallback check);

  private:
    void initView();
    void initStarsView();
    void fitTitle();
    void showBestScore();
    void onSparkingAniStarted();
    void updateListenButton();
    void onStartClick(engine::Ref* sender);
    void onListenClick(engine::Ref* sender);
    void onLikeUpdated(LikeButton* button, bool liked);

    SongRecord* m_record = nullptr;
    engine::Sprite* m_icon = nullptr;
    LikeButton* m_likeButton = nullptr;
    engine::Label* m_title = nullptr;
    engine::LabelAtlas* m_levelNumber = nullptr;
    engine::Sprite* m_starsHolder = nullptr;
    engine::Label* m_bestScore = nullptr;
    engine::Sprite* m_sparkle = nullptr;
    MySprite* m_playButton = nullptr;
    MySprite* m_listenButton = nullptr;
    int m_sparkleEdge = 0;
    RowCallback m_selectCallback;
    CheckCallback m_checkCallback;
    RowCallback m_listenCallback;
    bool m_observingListen = false;
};
