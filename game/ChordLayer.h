#pragma once
// The play field and the play loop. The song's melody becomes chord tiles, one per note pair, on four lanes
// and stacked upwards in time order; every frame the tiles scroll down at GameData's block move speed while
// the accompaniment plays at the speed ratio; tiles may be touched only in order; the layer adds up the
// score, counts completed passes of the song and ends the run when a tile leaves the bottom untouched. In
// guide mode it stops at each tile under a guide overlay until the player touches it.
//
// U is the block unit height (a quarter of the layer's height) and P the lane pitch; the layer stores both
// in GameData when it lays itself out. One eighth note of melody is U points of height.

#include <array>
#include <functional>
#include <vector>

#include "engine/Layer.h"
#include "engine/Math.h"
#include "engine/RefPtr.h"

class ChordNode;
class CountingDownLabel;
class GuideLayer;

/// What decides whether a new tile is a port: a slide that continues the tile below it.
struct PortChance {
    bool belowIsLong = false;  ///< there is a tile below and it is a long tile
    float gap = 0.0f;          ///< rest before the new tile, in eighths
    int belowLane = -1;        ///< lane of the tile below; -1 when there is none
    int lane = 0;              ///< lane drawn for the new tile
    float toss = 1.0f;         ///< the new tile's coin, in [0, 1)
};

/// Whether the new tile becomes a port. It may after a long tile, with no rest between them, on a
/// neighbouring lane, when the coin falls below one half; of consecutive such chances every second one is
/// refused, so that slides do not come in long chains. `counter` carries that from tile to tile (0 for a
/// new field); a tile that is no chance leaves it as it is.
bool takePortChance(const PortChance& chance, int& counter);

class ChordLayer : public engine::Layer {
  public:
    using ScoredCallback = std::function<void(ChordLayer*, int)>;
    using PlayTimesCallback = std::function<void(ChordLayer*, int)>;
    using LayerCallback = std::function<void(ChordLayer*)>;

    /// Lanes of the field.
    static constexpr int kLaneCount = 4;
    /// Margin left and right of the outer lanes, as a fraction of the width.
    static constexpr float kMarginRatio = 0.268f;
    /// Live tiles kept: filling adds while the field holds at most this many (9 tiles), 1 in guide mode.
    static constexpr size_t kFillLimit = 8;
    static constexpr size_t kGuideFillLimit = 1;
    /// Name and z-order of the guide overlay in the layer's parent.
    static constexpr const char* kGuideLayerName = "guideLayer";
    static constexpr int kGuideLayerZOrder = 1001;

    /// A new layer; null on failure.
    static ChordLayer* create();
    bool init() override;
    /// Clears the callbacks of the tiles left, so that none reaches a layer being destroyed.
    ~ChordLayer() override;

    virtual float getWidth();
    virtual void setWidth(float width);
    virtual float getHeight();
    virtual void setHeight(float height);
    virtual bool getIsGameOver();
    virtual void setIsGameOver(bool over);
    virtual bool getIsStarted();
    virtual void setIsStarted(bool started);
    virtual bool getIsPaused();
    virtual void setIsPaused(bool paused);
    virtual int getCurChordAddedIndex();
    virtual void setCurChordAddedIndex(int index);
    virtual int getCurChordPlayedIndex();
    virtual void setCurChordPlayedIndex(int index);
    virtual int getCurSongPlayedTimes();
    virtual void setCurSongPlayedTimes(int times);
    virtual bool getIsInGuideMode();
    virtual void setIsInGuideMode(bool guide);

    void setScoredCallback(ScoredCallback callback);
    void setPlayTimesCallback(PlayTimesCallback callback);
    void setGameOverCallback(LayerCallback callback);
    /// Called in the frame a tile slips off and the run is lost, before the game-over callback (which
    /// comes a second later, once the missed tile is shown).
    void setMissCallback(LayerCallback callback);
    void setGuideFinishedCallback(LayerCallback callback);

    /// Lays the field out on the first entry.
    void onEnter() override;

    /// Starts a run (or continues a stopped one) with the start countdown; tiles stand still until it ends.
    void startGame();
    /// Starts the tutorial at once, with two tiles.
    void startNewGuide();
    /// Stops the frame update if it runs.
    void stopGame();

    /// Adds tiles until the field is full or the melody gives no more.
    void addChords();
    /// Creates the tile of the next melody pair; false when the melody gives none.
    bool addNextChord();
    /// A random lane other than the previous tile's.
    int getNextChordColIndex();

    // Tile callbacks
    bool onChordTouchCheck(ChordNode* chord);
    void onChordTouchStarted(ChordNode* chord);
    void onChordTouchEnded(ChordNode* chord);
    /// The countdown label's finish callback: starts scrolling.
    void onCountingDownFinished(CountingDownLabel* label);

    void update(float dt) override;

    /// Points of the run so far.
    int getScore() const { return m_score; }
    /// Live tiles, oldest first.
    const std::vector<engine::RefPtr<ChordNode>>& getChords() const { return m_chords; }
    /// Centre x of lane `index` (0 ... 3).
    float getLaneX(int index) const { return m_laneX[static_cast<size_t>(index)]; }
    /// Where the bottom of the next tile goes.
    float getPlacementY() const { return m_placementY; }
    CountingDownLabel* getCountingDownLabel() const { return m_countingDownLabel; }
    bool isGuideShown() const { return m_isGuideShown; }
    bool isGuideWaiting() const { return m_isGuideWaiting; }
    int getGuideStep() const { return m_guideStep; }

  protected:
    ChordLayer() = default;

  private:
    void layOut();
    void startUpdate();
    void updatePlaying(float step);
    void updateGuide(float step);
    void beginGameOver(float overshoot);
    void onGameOverStep();
    void showGuideLayer();

    float m_width = 0.0f;
    float m_height = 0.0f;
    bool m_isGameOver = false;
    bool m_isStarted = false;
    bool m_isPaused = false;
    int m_curChordAddedIndex = 0;
    int m_curChordPlayedIndex = -1;
    int m_curSongPlayedTimes = 0;
    bool m_isInGuideMode = false;

    bool m_laidOut = false;
    int m_score = 0;
    std::array<float, kLaneCount> m_laneX{};
    float m_placementY = 0.0f;
    int m_portCounter = 0;
    std::vector<engine::RefPtr<ChordNode>> m_chords;
    std::array<bool, kLaneCount> m_lastLane{};
    ScoredCallback m_scoredCallback;
    PlayTimesCallback m_playTimesCallback;
    LayerCallback m_gameOverCallback;
    LayerCallback m_missCallback;
    LayerCallback m_guideFinishedCallback;
    CountingDownLabel* m_countingDownLabel = nullptr;
    bool m_isGuideShown = false;
    engine::RefPtr<GuideLayer> m_guideLayer;
    engine::Vec2 m_guidePos;
    engine::Rect m_guideRect;
    bool m_isGuideLong = false;
    bool m_isGuideWaiting = false;
    int m_guideStep = 0;
};
