/*
 * Builds a column of centred text labels from values fixed at creation. create copies the figures
 * into the node before init runs, because init reads them to decide which lines exist. Each label
 * is made and attached through line, and the optional ones stay null when their condition fails,
 * so later code checks them before use.
 */
#include "game/ResultFigures.h"

#include <cstdlib>

#include "engine/ActionInterval.h"
#include "engine/Label.h"
#include "guilib/Classes/gui/CStrinCfg.h"

namespace {

constexpr float kLineGap = 44.0f;
// The timing lines stand below the results table, whose rim runs just under the best line.
constexpr float kTimingDrop = 135.0f;
constexpr engine::Color4B kCream{255, 236, 200, 255};
constexpr engine::Color4B kSoft{214, 226, 240, 235};
constexpr engine::Color4B kGold{255, 206, 96, 255};

}  // namespace

ResultFigures* ResultFigures::create(int score, int best, bool newBest, const TimingTally& tally) {
    auto* figures = new ResultFigures();
    figures->m_score = score;
    figures->m_bestScore = best;
    figures->m_isNewBest = newBest;
    figures->m_tally = tally;
    return engine::autoreleaseIfInitialised(figures, figures->init());
}

std::string ResultFigures::meanText(int meanMs) {
    // The limit is inclusive: 5 and -5 both read as on time, while 6 is late and -6 early.
    if (std::abs(meanMs) <= kOnTimeMs) {
        return getLocalString("timing_mean_on_time");
    }
    // The choice of key carries the sign, so the number itself is printed without one: -12 gives
    // the early text with 12.
    return getLocalStringWith(meanMs > 0 ? "timing_mean_late" : "timing_mean_early",
                              {{"ms", std::to_string(std::abs(meanMs))}});
}

engine::Label* ResultFigures::line(const std::string& text, float size, float y) {
    engine::Label* label = engine::Label::createWithSystemFont(text, "Verdana", size, engine::Size(),
                                                               engine::TextAlignment::Center);
    // A label that could not be made is passed back as null, so each caller tests the result
    // before styling it.
    if (label != nullptr) {
        label->setPosition(0.0f, y);
        addChild(label);
    }
    return label;
}

bool ResultFigures::init() {
    if (!engine::Node::init()) {
        return false;
    }
    m_best =
        line(getLocalStringWith("best_score", {{"score", std::to_string(m_bestScore)}}), kFontSize, 0.0f);
    if (m_best) {
        m_best->setTextColor(kCream);
    }
    if (m_isNewBest) {
        // This label starts at the best line's own height; setNewBestRise is what moves it up.
        m_newBest = line(getLocalString("new_best"), kNewBestFontSize, 0.0f);
        if (m_newBest) {
            m_newBest->setTextColor(kGold);
            // One swell to 1.08 and back takes a second and repeats for as long as the action
            // runs.
            m_newBest->runAction(engine::RepeatForever::create(engine::Sequence::create(
                engine::ScaleTo::create(0.5f, 1.08f), engine::ScaleTo::create(0.5f, 1.0f))));
        }
    }
    // Without touches the percentages and the mean would all come out as 0 and read like a real
    // result, so both labels stay null.
    if (m_tally.total() > 0) {
        // Early and late touches count in the total but get no share here, so the two need not add
        // up to 100: 6 Perfect, 3 Good and 1 late show 60 and 30.
        m_shares =
            line(getLocalStringWith("timing_shares",
                                    {{"perfect", std::to_string(m_tally.percent(TimingGrade::Perfect))},
                                     {"good", std::to_string(m_tally.percent(TimingGrade::Good))}}),
                 kFontSize, -kTimingDrop);
        m_mean = line(meanText(m_tally.meanOffsetMs()), kFontSize, -kTimingDrop - kLineGap);
        for (engine::Label* label : {m_shares, m_mean}) {
            if (label) {
                label->setTextColor(kSoft);
            }
        }
    }
    return true;
}

void ResultFigures::setNewBestRise(float rise) {
    if (m_newBest) {
        m_newBest->setPositionY(rise);
    }
}
