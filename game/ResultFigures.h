#pragma once
// The figures under the results' score: the song's best score beside this run's, "New best!" when this run
// raised it, and how the run's touches sat on the beat (the shares of Perfect and Good touches and the mean
// offset, so a player knows which way to correct). Texts come from the string table of the device language.

#include <string>

#include "engine/Node.h"
#include "game/TimingJudge.h"

namespace engine {
class Label;
}

class ResultFigures : public engine::Node {
  public:
    static constexpr float kFontSize = 30.0f;
    static constexpr float kNewBestFontSize = 40.0f;
    /// A mean offset this close to the beat (ms) reads as "on the beat".
    static constexpr int kOnTimeMs = 5;

    /// Figures for a run of `score` on a song whose best is now `best`; `newBest` when this run raised it.
    /// `tally` may hold no touches: the timing lines are then left out. Null on failure.
    static ResultFigures* create(int score, int best, bool newBest, const TimingTally& tally);
    bool init() override;

    /// The line with the best score, the "New best!" label (null unless raised), the shares line and the
    /// mean-offset line (null without touches). Positions are relative to the node: the best line at its
    /// origin, the shares and the mean further down, "New best!" `newBestRise` above it.
    engine::Label* getBestLabel() const { return m_best; }
    engine::Label* getNewBestLabel() const { return m_newBest; }
    engine::Label* getSharesLabel() const { return m_shares; }
    engine::Label* getMeanLabel() const { return m_mean; }
    void setNewBestRise(float rise);

    /// The text of the mean-offset line for `meanMs`.
    static std::string meanText(int meanMs);

  protected:
    ResultFigures() = default;

  private:
    engine::Label* line(const std::string& text, float size, float y);

    int m_score = 0;
    int m_bestScore = 0;
    bool m_isNewBest = false;
    TimingTally m_tally;
    engine::Label* m_best = nullptr;
    engine::Label* m_newBest = nullptr;
    engine::Label* m_shares = nullptr;
    engine::Label* m_mean = nullptr;
};
