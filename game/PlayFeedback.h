#pragma once
// What the game scene shows a player about their timing and progress, over the chord layer: it places the
// beat line, judges every touched tile against it (TimingJudge), shows the timing word over the touched
// tile and flashes the line on a touch on the beat, keeps the run's tally for the results, and moves the
// progress bar along the top.
//
// It watches the field rather than being called by it: its update runs before the chord layer's in every
// frame, when the tiles still stand where the frame's touches found them, and it judges each tile whose
// running number is past the last one judged. Tutorial touches are not judged (the tiles wait for the
// player there); the tutorial's line stands where its tiles stop.

#include <vector>

#include "engine/Node.h"
#include "engine/RefPtr.h"
#include "game/TimingJudge.h"

class BeatLine;
class ChordLayer;
class ChordNode;
class GameScene;
class ProgressBar;
namespace engine {
class Sprite;
}

class PlayFeedback : public engine::Node {
  public:
    /// Update priority: before the chord layer's (0).
    static constexpr int kUpdatePriority = -1;
    /// A word pops up, stays and fades: seconds of each step.
    static constexpr float kWordPop = 0.08f;
    static constexpr float kWordSettle = 0.07f;
    static constexpr float kWordHold = 0.15f;
    static constexpr float kWordFade = 0.15f;
    /// Gap between the top of the field and the progress bar's top edge.
    static constexpr float kProgressTopGap = 2.0f;

    /// The feedback of `scene`'s run, placing `line` (which the scene adds under the chord layer). The
    /// player's saved audio offset is read now. Null on failure.
    static PlayFeedback* create(GameScene* scene, BeatLine* line);
    bool init() override;

    void onEnter() override;
    void update(float dt) override;

    /// The frame name of a timing word (in the language sheet).
    static const char* wordFrame(TimingGrade grade);
    /// How far above a touched tile's bottom its word stands: inside the tile, so it covers neither the
    /// next tile (whose bottom is at or above this one's top) nor the note head at the bottom.
    static float wordHeightOn(float tileHeight, float unit);

    const TimingTally& getTally() const { return m_tally; }
    ProgressBar* getProgressBar() const { return m_progressBar; }
    /// The words on screen, oldest first.
    std::vector<engine::Sprite*> getWords() const;
    float getAudioOffset() const { return m_audioOffset; }

  protected:
    PlayFeedback() = default;

  private:
    struct Word {
        engine::RefPtr<engine::Sprite> sprite;
        engine::RefPtr<ChordNode> tile;
        float above = 0.0f;
    };

    void judgeNewTouches(ChordLayer* field, bool guide);
    void showWord(ChordLayer* field, ChordNode* tile, TimingGrade grade);
    void followWords();
    void updateProgress(ChordLayer* field, bool guide);

    GameScene* m_scene = nullptr;  // the parent scene; not retained
    engine::RefPtr<BeatLine> m_line;
    ProgressBar* m_progressBar = nullptr;
    float m_audioOffset = 0.0f;  // seconds
    int m_lastJudged = -1;       // running number of the tile judged last
    float m_lastSpeed = 0.0f;    // the field's speed and line at the previous update
    float m_lastLineY = 0.0f;
    bool m_seenFrame = false;
    TimingTally m_tally;
    std::vector<Word> m_words;
};
