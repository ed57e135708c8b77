#pragma once
// A thin bar along the top of the play field: how far the current pass through the song has come (tiles
// played in this pass / the song's pair count). It starts again with each pass; from the second pass on the
// pass number shows under it, at the top centre between the score and the stars.

#include <string>

#include "engine/Node.h"

namespace engine {
class Label;
class Sprite;
}  // namespace engine

class ProgressBar : public engine::Node {
  public:
    static constexpr const char* kTrackFrame = "beat/progress_track.png";
    static constexpr const char* kFillFrame = "beat/progress_fill.png";
    /// The string table's text for the pass number, with "{pass}" standing for the number.
    static constexpr const char* kPassKey = "pass_number";

    /// Where a run stands: the pass being played (0 for the first) and the share of it played.
    struct Progress {
        int pass = 0;
        float fraction = 0.0f;
    };
    /// The progress after the tile with running number `playedIndex` (−1: none yet) of a song of
    /// `pairCount` tiles a pass. Tiles are numbered on across passes, so the last tile of a pass ends it
    /// and the bar is empty again, with the next pass's number. No pairs: nothing to show.
    static Progress progressOf(int playedIndex, int pairCount);

    /// A bar `width` points wide; its top edge is the node's position. Null on failure.
    static ProgressBar* create(float width);
    bool init() override;

    void setProgress(const Progress& progress);
    const Progress& getProgress() const { return m_progress; }
    engine::Sprite* getFill() const { return m_fill; }
    /// The pass number's label, null until the second pass.
    engine::Label* getPassLabel() const { return m_passLabel; }

  protected:
    ProgressBar() = default;

  private:
    float m_width = 0.0f;
    engine::Sprite* m_track = nullptr;
    engine::Sprite* m_fill = nullptr;
    engine::Label* m_passLabel = nullptr;
    Progress m_progress;
};
