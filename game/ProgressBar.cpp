/*
 * Turns a running tile index into a pass number and a fraction, and shows them by stretching one
 * fill sprite over a track sprite. progressOf works out the Progress and setProgress stores it,
 * rescales the fill and updates the label. init ends with setProgress, so a new bar already
 * matches its stored value. The label is made when first needed and then reused.
 */
#include "game/ProgressBar.h"

#include <algorithm>

#include "engine/Label.h"
#include "engine/Sprite.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "guilib/Classes/gui/puxHelper.h"

namespace {

constexpr float kPassLabelSize = 24.0f;
constexpr float kPassLabelBelow = 30.0f;  // from the bar's top edge to the label's centre

}  // namespace

ProgressBar::Progress ProgressBar::progressOf(int playedIndex, int pairCount) {
    if (pairCount <= 0 || playedIndex < 0) {
        return {};
    }
    // With 4 pairs, index 2 gives 3 played, so pass 0 and 0.75; index 3 gives 4 played, so pass 1
    // and 0.
    const int played = playedIndex + 1;
    return {played / pairCount, static_cast<float>(played % pairCount) / static_cast<float>(pairCount)};
}

ProgressBar* ProgressBar::create(float width) {
    auto* bar = new ProgressBar();
    bar->m_width = width;
    return engine::autoreleaseIfInitialised(bar, bar->init());
}

bool ProgressBar::init() {
    if (!engine::Node::init()) {
        return false;
    }
    m_track = pux_CreateSprite(kTrackFrame);
    m_fill = pux_CreateSprite(kFillFrame);
    for (engine::Sprite* piece : {m_track, m_fill}) {
        // Anchored at the top left, a piece grows to the right when scaled and its left and top
        // edges stay put.
        piece->setAnchorPoint(engine::Vec2(0.0f, 1.0f));
        addChild(piece);
    }
    const float pieceWidth = m_track->getContentSize().width;
    if (pieceWidth > 0.0f) {
        m_track->setScaleX(m_width / pieceWidth);
    }
    setProgress(m_progress);
    return true;
}

void ProgressBar::setProgress(const Progress& progress) {
    m_progress = progress;
    const float pieceWidth = m_fill->getContentSize().width;
    // Only the drawn width is clamped; m_progress keeps the value as it was passed in.
    const float fraction = std::clamp(progress.fraction, 0.0f, 1.0f);
    m_fill->setVisible(fraction > 0.0f && pieceWidth > 0.0f);
    if (pieceWidth > 0.0f) {
        // The scale is relative to the frame's own width: a 50-point frame in a 200-point bar at
        // 0.5 gets scale 2 and covers 100 points.
        m_fill->setScaleX(fraction * m_width / pieceWidth);
    }
    if (progress.pass < 1) {
        if (m_passLabel) {
            m_passLabel->setVisible(false);
        }
        return;
    }
    // Passes count from 0 but are shown from 1, so pass 1 reads as 2.
    const std::string text = getLocalStringWith(kPassKey, {{"pass", std::to_string(progress.pass + 1)}});
    if (m_passLabel == nullptr) {
        m_passLabel = engine::Label::createWithSystemFont(text, "Verdana", kPassLabelSize);
        if (m_passLabel == nullptr) {
            return;
        }
        m_passLabel->setTextColor(engine::Color4B{255, 226, 170, 230});
        m_passLabel->setPosition(m_width / 2, -kPassLabelBelow);
        addChild(m_passLabel);
    } else if (m_passLabel->getString() != text) {
        m_passLabel->setString(text);
    }
    m_passLabel->setVisible(true);
}
