/*
 * Turns melody pairs into tiles and scrolls them, with m_placementY as the shared cursor: it moves
 * down with the tiles each frame and up by the rest and height of each tile added, so new tiles
 * join the stack without a seam. Laying out must come first, since lane positions and block units
 * feed every placement; both start methods therefore ensure it. Scrolling runs only while
 * m_isStarted is set, and the touch callbacks advance the played index that decides which tile may
 * be touched next. A normal run refills as tiles leave and ends on a miss, while the guide plays
 * out its first tiles without refilling.
 */
#include "game/ChordLayer.h"

#include <cmath>
#include <cstdlib>

#include "engine/ActionInterval.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Sprite.h"
#include "game/ChordConnectNode.h"
#include "game/ChordNode.h"
#include "game/CountingDownLabel.h"
#include "game/GuideLayer.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/puxHelper.h"
#include "midi/MIDIEvent.h"
#include "midi/MidiSongsManager.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"

namespace {

constexpr const char* kGameOverKey = "ChordLayer.gameOver";
constexpr const char* kGuideKey = "ChordLayer.guide";
constexpr int kCountingDownZOrder = 2;
constexpr size_t kChordCapacity = 100;
constexpr float kMissBlinkDelay = 0.3f;
constexpr float kMissBlinkTime = 1.0f;
constexpr int kMissBlinks = 4;
constexpr float kRiseTime = 0.5f;
// The callback comes after the 0.5 s rise but during the blink, which runs from 0.3 s to 1.3 s
// after the miss.
constexpr float kGameOverDelay = 1.0f;
constexpr float kGuideDelay = 0.5f;
constexpr float kGuideRadius = 100.0f;
constexpr float kGuideRectHalfWidth = 50.0f;
constexpr float kGuideRectExtra = 20.0f;

MidiSongsManager* songs() {
    return CSingleton<MidiSongsManager>::getInstance();
}

}  // namespace

ChordLayer* ChordLayer::create() {
    auto* layer = new ChordLayer();
    return engine::autoreleaseIfInitialised(layer, layer->init());
}

bool ChordLayer::init() {
    return engine::Layer::init();
}

ChordLayer::~ChordLayer() {
    // The tile callbacks capture a raw pointer to this layer, while the tiles are reference
    // counted and may be held elsewhere after the layer is gone.
    for (const engine::RefPtr<ChordNode>& chord : m_chords) {
        chord->setTouchStartCallback(nullptr);
        chord->setTouchEndCallback(nullptr);
        chord->setTouchCheckCallback(nullptr);
    }
}

float ChordLayer::getWidth() {
    return m_width;
}
void ChordLayer::setWidth(float width) {
    m_width = width;
}
float ChordLayer::getHeight() {
    return m_height;
}
void ChordLayer::setHeight(float height) {
    m_height = height;
}
bool ChordLayer::getIsGameOver() {
    return m_isGameOver;
}
void ChordLayer::setIsGameOver(bool over) {
    m_isGameOver = over;
}
bool ChordLayer::getIsStarted() {
    return m_isStarted;
}
void ChordLayer::setIsStarted(bool started) {
    m_isStarted = started;
}
bool ChordLayer::getIsPaused() {
    return m_isPaused;
}
void ChordLayer::setIsPaused(bool paused) {
    // In this class the flag only makes onChordTouchCheck refuse touches; scrolling depends on
    // m_isStarted. startUpdate clears it.
    m_isPaused = paused;
}
int ChordLayer::getCurChordAddedIndex() {
    return m_curChordAddedIndex;
}
void ChordLayer::setCurChordAddedIndex(int index) {
    m_curChordAddedIndex = index;
}
int ChordLayer::getCurChordPlayedIndex() {
    return m_curChordPlayedIndex;
}
void ChordLayer::setCurChordPlayedIndex(int index) {
    m_curChordPlayedIndex = index;
}
int ChordLayer::getCurSongPlayedTimes() {
    return m_curSongPlayedTimes;
}
void ChordLayer::setCurSongPlayedTimes(int times) {
    m_curSongPlayedTimes = times;
}
bool ChordLayer::getIsInGuideMode() {
    return m_isInGuideMode;
}
void ChordLayer::setIsInGuideMode(bool guide) {
    m_isInGuideMode = guide;
}

void ChordLayer::setScoredCallback(ScoredCallback callback) {
    m_scoredCallback = std::move(callback);
}
void ChordLayer::setPlayTimesCallback(PlayTimesCallback callback) {
    m_playTimesCallback = std::move(callback);
}
void ChordLayer::setGameOverCallback(LayerCallback callback) {
    m_gameOverCallback = std::move(callback);
}

void ChordLayer::setMissCallback(LayerCallback callback) {
    m_missCallback = std::move(callback);
}
void ChordLayer::setGuideFinishedCallback(LayerCallback callback) {
    m_guideFinishedCallback = std::move(callback);
}

void ChordLayer::onEnter() {
    engine::Layer::onEnter();
    layOut();
}

void ChordLayer::layOut() {
    // Reached from onEnter and from both start methods, whichever comes first. Later calls do
    // nothing, so a size set after the first one no longer moves the lanes.
    if (m_laidOut) {
        return;
    }
    m_laidOut = true;
    // A layer nobody sized fills the window.
    const engine::Size win = engine::Director::instance().getWinSize();
    if (m_width <= 0.0f) {
        m_width = win.width;
    }
    if (m_height <= 0.0f) {
        m_height = win.height;
    }
    setContentSize(engine::Size(m_width, m_height));
    m_chords.reserve(kChordCapacity);

    // For a width of 720 the margin is 192.96 and the pitch (720 - 385.92) / 3 = 111.36, which
    // puts the lane centres at 192.96, 304.32, 415.68 and 527.04.
    const float margin = kMarginRatio * m_width;
    const float pitch = (m_width - 2 * margin) / 3;
    GameData* data = GameData::getInstance();
    data->setBlockUnitWidth(pitch);
    data->setBlockUnitHeight(m_height * 0.25f);
    for (int i = 0; i < kLaneCount; ++i) {
        m_laneX[static_cast<size_t>(i)] = margin + pitch * static_cast<float>(i);
        engine::Sprite* lane = pux_CreateSprite("img/game_chord.png");
        lane->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        lane->setPosition(m_laneX[static_cast<size_t>(i)], m_height / 2);
        addChild(lane);
    }

    m_countingDownLabel = CountingDownLabel::create();
    m_countingDownLabel->setPosition(m_width / 2, m_height / 2);
    m_countingDownLabel->setCountingFinishCallback(
        [this](CountingDownLabel* label) { onCountingDownFinished(label); });
    addChild(m_countingDownLabel, kCountingDownZOrder);
}

void ChordLayer::startGame() {
    layOut();
    // Only an empty field resets the cursor, and zero tells addNextChord to choose the starting
    // height. With tiles left from a stopped run the cursor must stay, or new tiles would land on
    // top of them.
    if (m_chords.empty()) {
        m_placementY = 0.0f;
    }
    addChords();
    m_countingDownLabel->setCountingDownType(COUNTING_DOWN_TYPE_START);
    m_countingDownLabel->startCountingDown();
}

void ChordLayer::startNewGuide() {
    layOut();
    m_isGuideWaiting = false;
    // A nonzero cursor bypasses the starting height of addNextChord. If the layer is as high as
    // the window this is one block unit, so a first tile without a rest before it reaches the
    // guide's stopping height in the first frame.
    m_placementY = engine::Director::instance().getWinSize().height * 0.25f;
    addChords();
    if (!m_isStarted) {
        startUpdate();
    }
}

void ChordLayer::stopGame() {
    // Tiles, score and cursor are left as they are, which is what lets startGame continue the run.
    if (m_isStarted) {
        unscheduleUpdate();
        m_isStarted = false;
    }
}

void ChordLayer::startUpdate() {
    m_isPaused = false;
    m_isStarted = true;
    scheduleUpdate();
}

void ChordLayer::onCountingDownFinished(CountingDownLabel* label) {
    // The guard keeps the update from being scheduled a second time when the run is already going.
    if (!m_isStarted) {
        startUpdate();
    }
}

void ChordLayer::addChords() {
    const size_t limit = m_isInGuideMode ? kGuideFillLimit : kFillLimit;
    // The test runs before each addition, so filling ends with one tile more than the limit. It
    // also ends when addNextChord fails, otherwise an exhausted melody would loop forever.
    while (m_chords.size() <= limit && addNextChord()) {
    }
}

bool takePortChance(const PortChance& chance, int& counter) {
    // Cases that do not qualify return before the counter is touched. A coin of 0.5 or more counts
    // among them, so it does not use up the refusal that follows an accepted port.
    if (!chance.belowIsLong || chance.gap != 0.0f || chance.belowLane < 0 ||
        std::abs(chance.lane - chance.belowLane) != 1 || chance.toss >= 0.5f) {
        return false;
    }
    // From 0, the first qualifying tile is accepted and sets the counter to 1; the next is refused
    // and sets it back to 0; the third is accepted again.
    if (counter <= 0) {
        ++counter;
        return true;
    }
    counter = 0;
    return false;
}

// Starts at a random lane and walks right, wrapping round, to the first lane not marked as the
// previous one. With lane 2 marked, starts 0 and 1 keep their lane while 2 and 3 both give 3, so
// the lane after the previous one is drawn for two of the four starts. The marks are cleared on
// the way out; the caller marks the lane it finally uses.
int ChordLayer::getNextChordColIndex() {
    const int start = engine::randomInt31() % kLaneCount;
    int lane = start;
    for (int k = 0; k < kLaneCount; ++k) {
        const int candidate = (start + k) % kLaneCount;
        if (!m_lastLane[static_cast<size_t>(candidate)]) {
            lane = candidate;
            break;
        }
    }
    m_lastLane.fill(false);
    return lane;
}

bool ChordLayer::addNextChord() {
    MIDINote noteOn;
    MIDINote noteOff;
    float gap = 0.0f;
    bool finished = false;
    // This call takes the pair from the song, so it comes first and a failure leaves the field and
    // the lane marks unchanged.
    if (songs()->nextVoilinNote(noteOn, noteOff, gap, finished) != 1) {
        return false;
    }

    // The previous lane has to be read before getNextChordColIndex, which clears the marks.
    int previous = -1;
    for (int i = 0; i < kLaneCount; ++i) {
        if (m_lastLane[static_cast<size_t>(i)]) {
            previous = i;
            break;
        }
    }
    int lane = getNextChordColIndex();
    ChordNode* last = m_chords.empty() ? nullptr : m_chords.back().get();
    const float toss = engine::random01();

    const bool isPort =
        takePortChance({last && last->getIsLongTile(), gap, previous, lane, toss}, m_portCounter);
    const bool flipX = isPort && lane > previous;
    ChordNode* chord = ChordNode::create(&noteOn, &noteOff, isPort, flipX);
    if (!chord) {
        return false;
    }

    const float unit = GameData::getInstance()->getBlockUnitHeight();
    // Zero stands for a field not yet started: the first tile then begins two units up, half the
    // height of the layer, before its own rest is added.
    if (m_placementY == 0.0f) {
        m_placementY = 2 * unit;
    }
    // Runs of short notes stay on one lane.
    if (last && !last->getIsLongTile() && !chord->getIsLongTile()) {
        lane = last->getColIndex();
    }
    // The rest is in eighths, one unit each. With a unit of 200 and the cursor at 400, a rest of
    // 0.5 puts the tile at 500, and a height of 200 then moves the cursor to 700.
    m_placementY += gap * unit;

    chord->setTouchStartCallback([this](ChordNode* c) { onChordTouchStarted(c); });
    chord->setTouchCheckCallback([this](ChordNode* c) { return onChordTouchCheck(c); });
    chord->setTouchEndCallback([this](ChordNode* c) { onChordTouchEnded(c); });
    chord->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
    chord->setPositionX(m_laneX[static_cast<size_t>(lane)]);
    chord->setPositionY(m_placementY);
    chord->setColIndex(lane);
    // Indices count up from 0 in melody order; onChordTouchCheck relies on this to allow one tile
    // at a time.
    chord->setChordIndex(m_curChordAddedIndex);
    chord->setIsLastChord(finished);

    if (isPort) {
        const float pitch = GameData::getInstance()->getBlockUnitWidth();
        ChordConnectNode* connector = ChordConnectNode::create(pitch);
        connector->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
        // The connector starts at the top centre of the long tile. Its anchor is its foot, so the
        // turn swings it sideways: 90 degrees points to the lane on the right, 270 to the one on
        // the left.
        connector->setPosition(last->getPositionX(), last->getPositionY() + last->getHeight());
        connector->setRotation(lane - previous == 1 ? 90.0f : 270.0f);
        // The connector is shared: it is the start of the new tile and the end of the long one. It
        // is a child of the layer, not of either tile.
        chord->setStartConnectNode(connector);
        last->setEndConnectNode(connector);
        last->setNextConnectChord(chord);
        addChild(connector);
    }

    addChild(chord);
    m_chords.emplace_back(chord);
    m_placementY += chord->getHeight();
    m_lastLane[static_cast<size_t>(lane)] = true;
    ++m_curChordAddedIndex;
    return true;
}

void ChordLayer::update(float dt) {
    if (m_isGameOver || !m_isStarted || (m_isInGuideMode && m_isGuideWaiting)) {
        return;
    }
    // The callbacks called further down may drop the last outside reference to the layer; this one
    // keeps it alive until the frame is finished.
    engine::RefPtr<ChordLayer> self(this);
    GameData* data = GameData::getInstance();
    const float step = data->getBlockMoveSpeed() * dt;
    // The cursor moves before the tiles do, so that a tile added later in this frame lines up with
    // tiles that have already taken the step.
    m_placementY -= step;
    // The melody is not played by the clock: only touched tiles sound it.
    songs()->PlayUpdate(static_cast<double>(data->getBlockMoveSpeedScaled() * dt), false);
    if (m_isInGuideMode) {
        updateGuide(step);
    } else {
        updatePlaying(step);
    }
}

void ChordLayer::updatePlaying(float step) {
    const float unit = GameData::getInstance()->getBlockUnitHeight();
    bool removed = false;
    float overshoot = 0.0f;
    // Runs from newest to oldest, so erasing a tile does not shift those still to be visited.
    for (size_t i = m_chords.size(); i-- > 0;) {
        engine::RefPtr<ChordNode> chord = m_chords[i];
        const float y = chord->getPositionY() - step;
        // An untouched tile is missed once it is a full unit below the bottom edge, or its own
        // height if that is less. With a unit of 200, a tile 600 high is lost at y = -200 although
        // 400 of it still shows.
        if (!chord->getIsPlayStarted() && (y <= -chord->getHeight() || y <= -unit)) {
            chord->runAction(engine::Sequence::create(engine::DelayTime::create(kMissBlinkDelay),
                                                      engine::Blink::create(kMissBlinkTime, kMissBlinks)));
            // The loop goes on after a miss so that the remaining tiles take the same step. Should
            // several tiles be missed in one frame, the oldest is visited last and sets the
            // overshoot.
            m_isGameOver = true;
            chord->setPositionY(y);
            overshoot = std::fabs(y);
        } else if (y <= -chord->getContentSize().height) {
            m_chords.erase(m_chords.begin() + static_cast<std::ptrdiff_t>(i));
            chord->removeFromParent();
            removed = true;
        } else {
            chord->setPositionY(y);
        }
    }
    // The refill waits until the loop is over because it appends to the vector being walked.
    if (removed) {
        addNextChord();
    }
    if (m_isGameOver) {
        beginGameOver(overshoot);
    }
}

void ChordLayer::beginGameOver(float overshoot) {
    // Scrolling must stop before the rise, since the update would otherwise keep setting the
    // positions that the move actions change.
    unscheduleUpdate();
    m_isStarted = false;
    // The missed tile comes back fully on screen, its bottom on the bottom edge.
    const engine::Vec2 rise(0.0f, overshoot);
    // Each tile moves its end connector only. A connector is also the start of the next tile, and
    // moving it from both sides would lift it twice.
    for (const engine::RefPtr<ChordNode>& chord : m_chords) {
        chord->runAction(engine::MoveBy::create(kRiseTime, rise));
        if (ChordConnectNode* connector = chord->getEndConnectNode()) {
            connector->runAction(engine::MoveBy::create(kRiseTime, rise));
        }
    }
    // The cursor rises with the stack, so it still marks the top of the last tile.
    m_placementY += overshoot;
    scheduleOnce([this](float) { onGameOverStep(); }, kGameOverDelay, kGameOverKey);
    Audio::getInstance()->playEffect("music/error_piano.mp3");
    if (m_missCallback) {
        m_missCallback(this);
    }
}

void ChordLayer::onGameOverStep() {
    engine::log("Game Over!");
    m_isStarted = false;
    m_isGameOver = true;
    if (m_gameOverCallback) {
        m_gameOverCallback(this);
    }
}

void ChordLayer::updateGuide(float step) {
    const float unit = GameData::getInstance()->getBlockUnitHeight();
    for (size_t i = m_chords.size(); i-- > 0;) {
        engine::RefPtr<ChordNode> chord = m_chords[i];
        const float y = chord->getPositionY() - step;
        // The tile stops where it is, without this frame's step, once its bottom would reach one
        // unit above the bottom edge. The waiting flag then halts update until the tile is
        // touched.
        if (!chord->getIsPlayStarted() && y <= unit) {
            m_isGuideWaiting = true;
            m_isGuideLong = chord->getIsLongTile();
            m_guidePos = chord->getPosition();
            // The tile is anchored at its bottom centre, so the rect reaches 50 points to either
            // side of the lane and from the tile's bottom to 20 points above its top.
            m_guideRect = engine::Rect(m_guidePos.x - kGuideRectHalfWidth, m_guidePos.y,
                                       2 * kGuideRectHalfWidth, chord->getHeight() + kGuideRectExtra);
            scheduleOnce([this](float) { showGuideLayer(); }, kGuideDelay, kGuideKey);
        } else if (y <= -chord->getContentSize().height) {
            m_chords.erase(m_chords.begin() + static_cast<std::ptrdiff_t>(i));
            chord->removeFromParent();
            // The list can only become empty when the erased tile was at index 0, so the loop ends
            // after this callback even if the callback adds new tiles.
            if (m_chords.empty() && m_guideFinishedCallback) {
                m_guideFinishedCallback(this);
            }
        } else {
            chord->setPositionY(y);
        }
    }
}

void ChordLayer::showGuideLayer() {
    GuideLayer* guide = GuideLayer::create();
    guide->setGuideType(m_isGuideLong ? GUIDE_TYPE_HOLD : GUIDE_TYPE_TAP);
    guide->setClipPos(m_guidePos);
    guide->setClipRect(m_guideRect);
    guide->setClipRadius(kGuideRadius);
    guide->setName(kGuideLayerName);
    // The overlay becomes a sibling of the layer when there is a parent, so its z-order is
    // compared with the parent's other children. Without a parent it goes into the layer itself.
    engine::Node* host = getParent() ? getParent() : this;
    host->addChild(guide, kGuideLayerZOrder);
    m_guideLayer = guide;
    m_isGuideShown = true;
}

bool ChordLayer::onChordTouchCheck(ChordNode* chord) {
    // The played index starts at -1, which makes tile 0 the first one allowed. In the guide a
    // touch also has to wait for the overlay, which appears half a second after the tiles stop.
    return (!m_isInGuideMode || m_isGuideShown) && m_isStarted && !m_isGameOver && !m_isPaused &&
           chord->getChordIndex() == m_curChordPlayedIndex + 1;
}

void ChordLayer::onChordTouchStarted(ChordNode* chord) {
    if (m_isInGuideMode) {
        ++m_guideStep;
        // Clearing the waiting flag lets update scroll again; clearing the shown flag blocks the
        // next tile until its own overlay is up.
        m_isGuideWaiting = false;
        m_isGuideShown = false;
        if (engine::Node* parent = getParent()) {
            parent->removeChildByName(kGuideLayerName);
        }
        // The lookup by name covers only the parent. The kept reference also removes an overlay
        // that was added to the layer itself, and dropping it releases the overlay.
        if (m_guideLayer) {
            m_guideLayer->removeFromParent();
            m_guideLayer = nullptr;
        }
    }
    m_curChordPlayedIndex = chord->getChordIndex();
    engine::log("Play the note index: %d", m_curChordPlayedIndex);
    // A long tile earns its points while it is held, so its score is added in onChordTouchEnded.
    if (!m_isInGuideMode && !chord->getIsLongTile()) {
        m_score += chord->getScore();
        if (m_scoredCallback) {
            m_scoredCallback(this, m_score);
        }
    }
}

void ChordLayer::onChordTouchEnded(ChordNode* chord) {
    if (m_isInGuideMode) {
        return;
    }
    // A short tile was counted when touched; what it earned since (the slide bonus) is counted now.
    const int earned = chord->getIsLongTile() ? chord->getScore() : chord->getScore() - 1;
    // A short tile whose score is still 1 gives 0 here, so the score callback is not called again
    // for it; one that has risen to 3 adds the other 2.
    if (earned > 0) {
        m_score += earned;
        if (m_scoredCallback) {
            m_scoredCallback(this, m_score);
        }
    }
    // The pass counts when the last tile's touch ends, not when that tile leaves the field.
    if (chord->getIsLastChord()) {
        songs()->resetBGMusic();
        ++m_curSongPlayedTimes;
        if (m_playTimesCallback) {
            m_playTimesCallback(this, m_curSongPlayedTimes);
        }
    }
}
