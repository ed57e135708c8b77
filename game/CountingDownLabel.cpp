/*
 * Runs a two-picture countdown as a chain of actions on one sprite. Starting it queues a delay,
 * then the ready step; that step's last action starts the go step, whose last action hides the
 * label and calls the finish callback. Because each step is queued by the one before, stopping the
 * label's actions breaks the whole chain.
 */
#include "game/CountingDownLabel.h"

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Director.h"
#include "engine/SpriteFrameCache.h"

namespace {

// Total time: 0.5 for the delay plus two steps of 0.2 + 0.1 + 0.5 = 0.8 each, so 2.1 s.
constexpr float kStartDelay = 0.5f;
constexpr float kPopScale = 1.2f;
constexpr float kPopUp = 0.2f;
constexpr float kPopDown = 0.1f;
constexpr float kStand = 0.5f;
constexpr float kHiddenScale = 0.01f;

}  // namespace

CountingDownLabel* CountingDownLabel::create() {
    auto* label = new CountingDownLabel();
    return engine::autoreleaseIfInitialised(label, label->init());
}

bool CountingDownLabel::init() {
    if (!engine::Sprite::init()) {
        return false;
    }
    const engine::Size win = engine::Director::instance().getWinSize();
    setContentSize(engine::Size(win.width * 0.2f, win.height * 0.2f));
    setVisible(false);
    setScale(kHiddenScale);
    return true;
}

COUNTING_DOWN_TYPE CountingDownLabel::getCountingDownType() {
    return m_countingDownType;
}

void CountingDownLabel::setCountingDownType(COUNTING_DOWN_TYPE type) {
    m_countingDownType = type;
}

void CountingDownLabel::setCountingFinishCallback(FinishCallback callback) {
    m_finishCallback = std::move(callback);
}

void CountingDownLabel::startCountingDown() {
    // Drops any pending step first; otherwise two chains would run at once and the callback would
    // come twice.
    stopAllActions();
    runAction(engine::Sequence::create(
        engine::DelayTime::create(kStartDelay),
        engine::CallFunc::create([this] { showStep("counting_ready.png", false); })));
}

void CountingDownLabel::showStep(const char* frameName, bool last) {
    if (engine::SpriteFrame* frame = engine::SpriteFrameCache::instance().getSpriteFrameByName(frameName)) {
        setSpriteFrame(frame);
    }
    setVisible(true);
    setScale(1.0f);
    // The last flag ends the chain: false leads to the go picture, true to the finish.
    engine::CallFunc* next = last ? engine::CallFunc::create([this] { finishCounting(); })
                                  : engine::CallFunc::create([this] { showStep("counting_go.png", true); });
    runAction(engine::Sequence::create(engine::ScaleTo::create(kPopUp, kPopScale),
                                       engine::ScaleTo::create(kPopDown, 1.0f),
                                       engine::DelayTime::create(kStand), next));
}

void CountingDownLabel::finishCounting() {
    // Hidden and shrunk before the callback, so a callback that restarts the countdown finds the
    // label in its resting state.
    setVisible(false);
    setScale(kHiddenScale);
    if (m_finishCallback) {
        m_finishCallback(this);
    }
}
