/*
 * Turns the field's played index into timing words, line flashes, a tally and a progress bar. Each
 * update first judges the tiles touched since the last one, using the line height and speed
 * remembered from the previous update, and then moves the line and remembers the new values. Words
 * live in a list that pairs each sprite with its tile; a separate scheduled callback moves them
 * with their tiles and drops those whose sprite has removed itself.
 */
#include "game/PlayFeedback.h"

#include <algorithm>

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Director.h"
#include "engine/Sprite.h"
#include "game/BeatLine.h"
#include "game/ChordLayer.h"
#include "game/ChordNode.h"
#include "game/GameScene.h"
#include "game/ProgressBar.h"
#include "guilib/Classes/gui/puxHelper.h"
#include "songdata/GameData.h"
#include "songdata/PlayTiming.h"
#include "songdata/SongRecord.h"

namespace {

constexpr const char* kFollowKey = "PlayFeedback.follow";
constexpr float kWordStartScale = 0.7f;
constexpr float kWordPopScale = 1.12f;
constexpr int kProgressZOrder = 1;

}  // namespace

PlayFeedback* PlayFeedback::create(GameScene* scene, BeatLine* line) {
    auto* feedback = new PlayFeedback();
    // Both pointers are set before init, which fails when either is null.
    feedback->m_scene = scene;
    feedback->m_line = line;
    return engine::autoreleaseIfInitialised(feedback, feedback->init());
}

bool PlayFeedback::init() {
    if (!engine::Node::init() || m_scene == nullptr || !m_line) {
        return false;
    }
    // Milliseconds to seconds: 50 becomes 0.05. Read once, so a change to the saved offset does
    // not reach a feedback that already exists.
    m_audioOffset = static_cast<float>(PlayTiming::getAudioOffsetMs()) / 1000.0f;
    const engine::Size win = engine::Director::instance().getWinSize();
    m_progressBar = ProgressBar::create(win.width);
    if (m_progressBar == nullptr) {
        return false;
    }
    m_progressBar->setPosition(0.0f, win.height - kProgressTopGap);
    m_progressBar->setVisible(false);
    addChild(m_progressBar, kProgressZOrder);
    return true;
}

void PlayFeedback::onEnter() {
    engine::Node::onEnter();
    scheduleUpdateWithPriority(kUpdatePriority);
    // Words follow their tiles after the field has moved them (interval callbacks run after every update).
    schedule([this](float) { followWords(); }, 0.0f, kFollowKey);
}

const char* PlayFeedback::wordFrame(TimingGrade grade) {
    switch (grade) {
        case TimingGrade::Perfect:
            return "timing_perfect.png";
        case TimingGrade::Good:
            return "timing_good.png";
        case TimingGrade::Early:
            return "timing_early.png";
        case TimingGrade::Late:
            return "timing_late.png";
    }
    // Reached only by a value outside the enumeration.
    return "timing_good.png";
}

// Half a unit up, or the middle of a tile shorter than a unit. With a unit of 200, a tile 600 high
// gives 100 and one 120 high gives 60.
float PlayFeedback::wordHeightOn(float tileHeight, float unit) {
    return std::min(0.5f * unit, 0.5f * tileHeight);
}

void PlayFeedback::update(float dt) {
    ChordLayer* field = m_scene->getChordLayer();
    if (field == nullptr) {
        return;
    }
    // Keeps this node alive until update returns, even if a call below drops the last other
    // reference to it.
    engine::RefPtr<PlayFeedback> self(this);
    GameData* data = GameData::getInstance();
    const bool guide = field->getIsInGuideMode();
    const float speed = data->getBlockMoveSpeed();
    const float lineY =
        TimingJudge::beatLineY(data->getBlockUnitHeight(), guide, speed, guide ? 0.0f : m_audioOffset);
    // Seeds the remembered values, so that a touch judged in the very first update is not measured
    // against a speed and line of zero.
    if (!m_seenFrame) {
        m_seenFrame = true;
        m_lastSpeed = speed;
        m_lastLineY = lineY;
    }
    // Must come before the remembered speed and line are overwritten below, since the touches
    // belong to the previous frame's values.
    judgeNewTouches(field, guide);
    m_line->setLineY(lineY);
    updateProgress(field, guide);
    m_lastSpeed = speed;
    m_lastLineY = lineY;
}

void PlayFeedback::judgeNewTouches(ChordLayer* field, bool guide) {
    const int played = field->getCurChordPlayedIndex();
    // A new run in the same field (after the tutorial) numbers its tiles from 0 again.
    if (played < m_lastJudged || guide) {
        // In the tutorial the mark just follows the played index, so its touches are not judged
        // once normal play begins.
        m_lastJudged = played;
        return;
    }
    if (played == m_lastJudged) {
        return;
    }
    // The tiles stand where the touches found them; the line and the speed are those they moved by.
    for (const engine::RefPtr<ChordNode>& tile : field->getChords()) {
        const int index = tile->getChordIndex();
        // Takes the tiles after the mark up to the played index: with the mark at 4 and 6 played,
        // tiles 5 and 6. Several touches within one frame are thus all judged, each with its own
        // word.
        if (index <= m_lastJudged || index > played || !tile->getIsPlayStarted()) {
            continue;
        }
        const float offset = TimingJudge::offsetFor(tile->getPositionY(), m_lastLineY, m_lastSpeed);
        m_tally.add(offset);
        const TimingGrade grade = TimingJudge::gradeFor(offset);
        showWord(field, tile.get(), grade);
        if (grade == TimingGrade::Perfect) {
            m_line->glow(tile->getColIndex());
        }
    }
    // Moved only after the loop, which compares every tile with the old mark.
    m_lastJudged = played;
}

void PlayFeedback::showWord(ChordLayer* field, ChordNode* tile, TimingGrade grade) {
    engine::Sprite* sprite = pux_CreateSprite(wordFrame(grade));
    sprite->setScale(kWordStartScale);
    // The steps add up to 0.08 + 0.07 + 0.15 + 0.15 = 0.45 seconds, after which the sprite leaves
    // its parent.
    sprite->runAction(engine::Sequence::create(
        engine::ScaleTo::create(kWordPop, kWordPopScale), engine::ScaleTo::create(kWordSettle, 1.0f),
        engine::DelayTime::create(kWordHold), engine::FadeOut::create(kWordFade),
        engine::RemoveSelf::create()));
    // Has to precede followWords, which drops any word whose sprite has no parent.
    addChild(sprite);
    const float unit = GameData::getInstance()->getBlockUnitHeight();
    // The word holds a reference to its tile, so the tile's position can still be read if the
    // field lets go of it first.
    m_words.push_back(Word{engine::RefPtr<engine::Sprite>(sprite), engine::RefPtr<ChordNode>(tile),
                           wordHeightOn(tile->getHeight(), unit)});
    followWords();
}

void PlayFeedback::followWords() {
    ChordLayer* field = m_scene->getChordLayer();
    // Done before the field check, so finished words release their sprite and tile even when there
    // is no field.
    std::erase_if(m_words, [](const Word& word) { return word.sprite->getParent() == nullptr; });
    if (field == nullptr) {
        return;
    }
    for (const Word& word : m_words) {
        // The tile's position is in the field's coordinates; going through world space keeps the
        // word on it wherever the field and this node stand.
        const engine::Vec2 bottom = convertToNodeSpace(field->convertToWorldSpace(word.tile->getPosition()));
        word.sprite->setPosition(bottom.x, bottom.y + word.above);
    }
}

void PlayFeedback::updateProgress(ChordLayer* field, bool guide) {
    SongRecord* record = m_scene->getSongRecord();
    // Without a positive note count there is no total to measure against, so the bar is hidden.
    if (guide || record == nullptr || record->getNotesCount() <= 0) {
        m_progressBar->setVisible(false);
        return;
    }
    m_progressBar->setVisible(true);
    m_progressBar->setProgress(
        ProgressBar::progressOf(field->getCurChordPlayedIndex(), record->getNotesCount()));
}

std::vector<engine::Sprite*> PlayFeedback::getWords() const {
    std::vector<engine::Sprite*> words;
    for (const Word& word : m_words) {
        // A word that has just faded stays in the list until the next followWords, so it is
        // skipped here.
        if (word.sprite->getParent() != nullptr) {
            words.push_back(word.sprite.get());
        }
    }
    return words;
}
