/*
 * Runs a tile from touch to note-off as a small state machine. A touch reaches beginAt, which sets
 * the started and held flags, sounds the note and starts either a timer (short tile) or a
 * per-frame update (long tile). Release, leaving the band, the timer or a full bar lead to
 * endChordPress, which reports the score and arranges the note-off. After a long tile has ended,
 * its listener still receives the finger's moves, and moveTo passes them on to the joined port
 * tile. Callbacks may drop the tile, so the methods that go on using it afterwards hold a
 * reference to it.
 */
#include "game/ChordNode.h"

#include <algorithm>

#include "engine/ActionInterval.h"
#include "engine/Animate.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/SpriteFrameCache.h"
#include "game/ChordConnectNode.h"
#include "game/ChordLine.h"
#include "game/ChordPortNode.h"
#include "game/ChordStartNode.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "midi/MIDIEvent.h"
#include "midi/MIDISong.h"
#include "midi/MidiSongsManager.h"
#include "songdata/GameData.h"

namespace {

// Names for the scheduled functions. endChordPress cancels the first two by key, so a press that
// ends early leaves neither its timer nor its frame update running.
constexpr const char* kPressEndKey = "ChordNode.pressEnd";
constexpr const char* kLongNoteKey = "ChordNode.longNote";
constexpr const char* kNoteOffKey = "ChordNode.noteOff";
constexpr float kMarkerFade = 0.01f;
constexpr float kPressEffectScale = 1.5f;

float unitHeight() {
    return GameData::getInstance()->getBlockUnitHeight();
}

float moveSpeed() {
    return GameData::getInstance()->getBlockMoveSpeed();
}

void playNote(MIDINote* note) {
    CSingleton<MidiSongsManager>::getInstance()->playNote(note);
}

/// Edges are inclusive: the band of a tile reaches the centres of the neighbouring lanes exactly, and a
/// finger there must not fall in or out by the rounding of the lane positions.
constexpr float kEdgeSlack = 0.01f;

/// x from -width/2 to 1.5 x width (twice the tile, centred on it), y from `bottom` to `top`.
bool inBand(const engine::Vec2& point, float width, float bottom, float top) {
    // For a tile 100 wide the band runs from x -50 to 150: 200 wide around the centre at 50, plus
    // the slack on both sides.
    return point.x >= -width / 2 - kEdgeSlack && point.x <= 1.5f * width + kEdgeSlack &&
           point.y >= bottom - kEdgeSlack && point.y <= top + kEdgeSlack;
}

/// The note's own length in eighths, from its note-on's tick to its note-off's in the current song (the
/// song the pair came from). The time before the note-on is the pair's gap, which the layer lays out as
/// space, and events inside the note do not split it. A pair without ticks (clones, notes made by hand)
/// falls back to the note-off's eighths, the note's length when the note-off follows its note-on.
float tileLengthOf(const MIDINote& noteOn, const MIDINote& noteOff) {
    const MIDISong* song = CSingleton<MidiSongsManager>::getInstance()->getCurrentSong();
    // Without a current song the length is set to -1, so it takes the same fallback as a negative
    // answer from the song.
    const float eighths = song ? song->noteEighths(noteOn, noteOff) : -1.0f;
    return eighths >= 0.0f ? eighths : noteOff.eighths;
}

engine::Sprite* frameSprite(const char* name) {
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(name);
    return sprite ? sprite : engine::Sprite::create();
}

}  // namespace

ChordNode* ChordNode::create(MIDINote* noteOn, MIDINote* noteOff, bool isPortNode, bool isPortNodeFlipX) {
    if (!noteOn || !noteOff) {
        return nullptr;
    }
    auto* tile = new ChordNode();
    return engine::autoreleaseIfInitialised(
        tile, tile->initWithNotes(noteOn, noteOff, isPortNode, isPortNodeFlipX));
}

bool ChordNode::initWithNotes(MIDINote* noteOn, MIDINote* noteOff, bool isPortNode, bool isPortNodeFlipX) {
    if (!noteOn || !noteOff || !engine::Sprite::init()) {
        return false;
    }
    // The tile owns these copies and deletes them in its destructor; the caller's notes stay the
    // caller's.
    m_startMIDINote = noteOn->clone();
    m_endMIDINote = noteOff->clone();
    m_isPortNode = isPortNode;
    m_isPortNodeFlipX = isPortNodeFlipX;

    // Measured on the notes passed in, not on the copies just made, because clones carry no ticks
    // and would force the fallback length.
    m_tileLength = tileLengthOf(*noteOn, *noteOff);
    // Exactly one eighth is still a short tile; 1.5 is long. With a unit height of 200, a length
    // of 3 gives a tile 600 tall.
    m_isLongTile = m_tileLength > 1.0f;
    m_width = GameData::getInstance()->getBlockUnitWidth();
    m_height = unitHeight() * m_tileLength;
    setContentSize(engine::Size(m_width, m_height));

    const engine::Vec2 foot(m_width / 2, 0.0f);
    engine::Sprite* marker = nullptr;
    if (m_isPortNode) {
        m_portNode = ChordPortNode::create(m_isLongTile ? 0 : 1);
        m_portNode->setFlippedX(m_isPortNodeFlipX);
        marker = m_portNode;
    } else {
        m_startNode = ChordStartNode::create();
        marker = m_startNode;
    }
    marker->setPosition(foot);
    addChild(marker, 1);

    // The pieces below exist for long tiles only. Code that uses m_pressedLine, m_pressEffect or
    // m_explosion therefore has to know that the tile is long, since the pointers stay null on a
    // short one.
    if (m_isLongTile) {
        const engine::Vec2 middleBottom(0.5f, 0.0f);
        m_bodyLine = ChordLine::create(CHORD_LINE_TYPE_NORMAL);
        m_bodyLine->setAnchorPoint(middleBottom);
        m_bodyLine->setPosition(foot);
        m_bodyLine->setHeight(m_height);
        addChild(m_bodyLine);

        m_pressedLine = ChordLine::create(CHORD_LINE_TYPE_PRESSED);
        m_pressedLine->setAnchorPoint(middleBottom);
        m_pressedLine->setPosition(foot);
        m_pressedLine->setVisible(false);
        addChild(m_pressedLine);

        m_pressEffect = frameSprite("press_effects/1.png");
        m_pressEffect->setPosition(foot);
        m_pressEffect->setBlendFunc(engine::BlendFunc::screen());
        m_pressEffect->setScale(kPressEffectScale);
        m_pressEffect->setVisible(false);
        addChild(m_pressEffect);

        m_explosion = frameSprite("chord/chord_explosion.png");
        m_explosion->setPosition(foot);
        m_explosion->setVisible(false);
        addChild(m_explosion);
    }

    // A port tile starts without a listener: the tile below forwards the sliding finger to it
    // through moveTo, and endTouch installs a listener if the finger lifts before reaching it.
    if (!m_isPortNode) {
        installTouchListener();
    }
    return true;
}

ChordNode::~ChordNode() {
    // This has to come before the deletes, because sendNoteOff plays m_endMIDINote.
    if (m_isPlayStarted && !m_noteOffSent) {
        sendNoteOff();
    }
    delete m_startMIDINote;
    delete m_endMIDINote;
}

float ChordNode::getWidth() {
    return m_width;
}
void ChordNode::setWidth(float width) {
    m_width = width;
}
float ChordNode::getHeight() {
    return m_height;
}
void ChordNode::setHeight(float height) {
    m_height = height;
}
float ChordNode::getTileLength() {
    return m_tileLength;
}
void ChordNode::setTileLength(float length) {
    m_tileLength = length;
}
bool ChordNode::getIsPortNode() {
    return m_isPortNode;
}
void ChordNode::setIsPortNode(bool isPortNode) {
    m_isPortNode = isPortNode;
}
bool ChordNode::getIsPortNodeFlipX() {
    return m_isPortNodeFlipX;
}
void ChordNode::setIsPortNodeFlipX(bool flipX) {
    m_isPortNodeFlipX = flipX;
}
MIDINote* ChordNode::getStartMIDINode() {
    return m_startMIDINote;
}
void ChordNode::setStartMIDINode(MIDINote* note) {
    // Setting the note already held must do nothing; otherwise it would be deleted and then kept
    // as a dangling pointer.
    if (note != m_startMIDINote) {
        delete m_startMIDINote;
        m_startMIDINote = note;
    }
}
MIDINote* ChordNode::getEndMIDINote() {
    return m_endMIDINote;
}
void ChordNode::setEndMIDINote(MIDINote* note) {
    if (note != m_endMIDINote) {
        delete m_endMIDINote;
        m_endMIDINote = note;
    }
}
int ChordNode::getColIndex() {
    return m_colIndex;
}
void ChordNode::setColIndex(int index) {
    m_colIndex = index;
}
bool ChordNode::getIsPlayStarted() {
    return m_isPlayStarted;
}
void ChordNode::setIsPlayStarted(bool started) {
    m_isPlayStarted = started;
}
bool ChordNode::getIsPlayEnded() {
    return m_isPlayEnded;
}
void ChordNode::setIsPlayEnded(bool ended) {
    m_isPlayEnded = ended;
}
bool ChordNode::getIsLongTileFinished() {
    return m_isLongTileFinished;
}
void ChordNode::setIsLongTileFinished(bool finished) {
    m_isLongTileFinished = finished;
}
int ChordNode::getScore() {
    return m_score;
}
void ChordNode::setScore(int score) {
    m_score = score;
}
bool ChordNode::getIsLongTile() {
    return m_isLongTile;
}
void ChordNode::setIsLongTile(bool isLong) {
    m_isLongTile = isLong;
}
ChordConnectNode* ChordNode::getStartConnectNode() {
    return m_startConnectNode.get();
}
void ChordNode::setStartConnectNode(ChordConnectNode* connector) {
    m_startConnectNode = connector;
}
ChordConnectNode* ChordNode::getEndConnectNode() {
    return m_endConnectNode.get();
}
void ChordNode::setEndConnectNode(ChordConnectNode* connector) {
    m_endConnectNode = connector;
}
ChordNode* ChordNode::getNextConnectChord() {
    return m_nextConnectChord.get();
}
void ChordNode::setNextConnectChord(ChordNode* next) {
    m_nextConnectChord = next;
}
int ChordNode::getChordIndex() {
    return m_chordIndex;
}
void ChordNode::setChordIndex(int index) {
    m_chordIndex = index;
}
bool ChordNode::getIsLastChord() {
    return m_isLastChord;
}
void ChordNode::setIsLastChord(bool last) {
    m_isLastChord = last;
}

// Callbacks may be left empty; each is tested before it is called.
void ChordNode::setTouchStartCallback(TouchCallback callback) {
    m_touchStartCallback = std::move(callback);
}
void ChordNode::setTouchEndCallback(TouchCallback callback) {
    m_touchEndCallback = std::move(callback);
}
void ChordNode::setTouchCheckCallback(TouchCheckCallback callback) {
    m_touchCheckCallback = std::move(callback);
}

void ChordNode::setPositionY(float y) {
    engine::Node::setPositionY(y);
    if (m_endConnectNode) {
        // The connector's position is counted in the same coordinates as the tile's: a tile 600
        // tall moved to y 300 puts its connector at 900.
        m_endConnectNode->setPositionY(y + m_height);
    }
}

void ChordNode::removeFromParent() {
    // Leaving the parent may release the last other reference, and the members are still read
    // after that.
    engine::RefPtr<ChordNode> self(this);
    // The press ends while the tile is still attached, so the end callback sees it in its place in
    // the scene.
    if (m_isPlayStarted && !m_isPlayEnded) {
        endChordPress();
    }
    if (m_endConnectNode) {
        m_endConnectNode->removeFromParent();
        m_endConnectNode = nullptr;
    }
    engine::Node::removeFromParent();
    // Removal cancelled the delayed note-off of a long tile; it must not keep sounding.
    if (m_isPlayStarted && !m_noteOffSent) {
        sendNoteOff();
    }
}

void ChordNode::installTouchListener() {
    // The listener also serves as a marker: endChordPress takes a port tile without one to have
    // been slid onto.
    if (m_touchListener) {
        return;
    }
    m_touchListener = engine::EventListenerTouchOneByOne::create();
    // Touches are not swallowed, so neighbouring tiles whose bands overlap this one get to see the
    // same touch.
    m_touchListener->setSwallowTouches(false);
    m_touchListener->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) {
        return onTouchBegan(touch, event);
    };
    m_touchListener->onTouchMoved = [this](engine::Touch* touch, engine::Event* event) {
        onTouchMoved(touch, event);
    };
    m_touchListener->onTouchEnded = [this](engine::Touch* touch, engine::Event* event) {
        onTouchEnded(touch, event);
    };
    m_touchListener->onTouchCancelled = [this](engine::Touch* touch, engine::Event* event) {
        onTouchCancelled(touch, event);
    };
    engine::Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(
        m_touchListener.get(), this);
}

// A press must start near the foot, even on a long tile: with a unit of 200, y may run from -100
// to 200 whatever the tile's height.
bool ChordNode::isInHitArea(const engine::Vec2& point) {
    const float unit = unitHeight();
    return inBand(point, m_width, -unit / 2, unit);
}

// Once pressed, a long tile accepts the finger up to its full height, so a 600 tall tile that had
// to be touched below 200 can be held up to 600.
bool ChordNode::isInTouching(const engine::Vec2& point) {
    const float unit = unitHeight();
    return inBand(point, m_width, -unit / 2, m_isLongTile ? m_height : unit);
}

bool ChordNode::onTouchBegan(engine::Touch* touch, engine::Event* event) {
    return beginAt(convertTouchToNodeSpace(touch));
}

void ChordNode::onTouchMoved(engine::Touch* touch, engine::Event* event) {
    moveTo(touch);
}

void ChordNode::onTouchEnded(engine::Touch* touch, engine::Event* event) {
    endTouch();
}

void ChordNode::onTouchCancelled(engine::Touch* touch, engine::Event* event) {
    endTouch();
}

// Returns true only when a long tile starts, which makes the listener follow the finger. A short
// tile returns false even though it was played, since its timer ends the press and no further
// touch events are needed.
bool ChordNode::beginAt(const engine::Vec2& point) {
    if (!isInHitArea(point) || m_held || m_isPlayStarted) {
        return false;
    }
    // Asked last, so the layer is consulted only about a touch that would otherwise start the
    // tile.
    if (m_touchCheckCallback && !m_touchCheckCallback(this)) {
        return false;
    }
    engine::RefPtr<ChordNode> self(this);
    // These are set before any sound or callback, so a second attempt to start the tile from
    // within one is refused.
    m_isPlayStarted = true;
    m_held = true;
    // One point for the touch. A finished long tile adds its length and a port tile reached by
    // sliding adds kPortBonus, both before the end callback reads the score.
    m_score = 1;

    if (!m_isLongTile) {
        playNote(m_startMIDINote);
        // The note lasts as long as the tile takes to scroll one unit.
        const float speed = moveSpeed();
        // At a speed of 400 and a unit of 200 the note is held for 0.5 s; a speed of zero gives no
        // hold rather than a division by zero.
        const float hold = speed > 0.0f ? unitHeight() / speed : 0.0f;
        scheduleOnce([this](float) { endChordPress(); }, hold, kPressEndKey);
        if (m_portNode) {
            m_portNode->startAni();
        } else if (m_startNode) {
            m_startNode->startAni();
        }
        if (m_touchStartCallback) {
            m_touchStartCallback(this);
        }
        return false;
    }

    // The bar starts kPressAhead above the finger: y 50 gives 210, cut to the tile's height if
    // that is less, and a touch below the foot gives 160.
    const float barHeight = point.y < 0.0f ? kPressAhead : std::min(point.y + kPressAhead, m_height);
    m_pressedLine->setVisible(true);
    m_pressedLine->setHeight(barHeight);
    m_explosion->setVisible(true);
    m_explosion->setPositionY(barHeight);
    m_pressEffect->setVisible(true);
    m_pressEffect->setPositionY(point.y);
    m_pressEffect->stopAllActions();
    if (engine::Animation* loop = getEffectsAni("port_effects", "press_effects/%d.png", 16, 0.05f, 1)) {
        m_pressEffect->runAction(engine::RepeatForever::create(engine::Animate::create(loop)));
    }
    engine::Sprite* marker = m_portNode ? static_cast<engine::Sprite*>(m_portNode) : m_startNode;
    if (marker) {
        marker->runAction(engine::FadeOut::create(kMarkerFade));
    }
    playNote(m_startMIDINote);
    // With an interval of 0 the update runs every frame, raising the bar even while the finger
    // rests.
    schedule([this](float dt) { updateLongNote(dt); }, 0.0f, kLongNoteKey);
    if (m_touchStartCallback) {
        m_touchStartCallback(this);
    }
    return true;
}

// Takes the touch rather than a point, because each tile along the chain has to convert it into
// its own node space.
void ChordNode::moveTo(engine::Touch* touch) {
    if (m_isPortNode && !m_isPlayStarted) {
        // A finger sliding on from the tile below plays the port tile.
        beginAt(convertTouchToNodeSpace(touch));
        return;
    }
    if (!m_isPlayStarted) {
        return;
    }
    const engine::Vec2 point = convertTouchToNodeSpace(touch);
    if (!m_isPlayEnded) {
        if (!isInTouching(point)) {
            endChordPress();
            return;
        }
        if (m_isLongTile && !m_isLongTileFinished) {
            const float top = m_pressedLine->getHeight();
            // A finger moving up pulls the bar with it: on a 600 tall tile with the bar at 210, y
            // 100 raises it to 260, while y 30 changes nothing. From y 440 on the finger no longer
            // pulls, so sliding alone cannot finish the tile; the last stretch is left to
            // updateLongNote.
            if (point.y > top - kPressAhead && point.y < m_height - kPressAhead) {
                m_pressedLine->setHeight(point.y + kPressAhead);
            }
            m_pressEffect->setPositionY(point.y);
            m_explosion->setPositionY(m_pressedLine->getHeight());
        }
        return;
    }
    // The press is over but the finger is still down. Once it leaves this tile, the move goes on
    // to the port tile, unless this is a long tile that was let go before its bar was full.
    if (!isInTouching(point) && (!m_isLongTile || m_isLongTileFinished) && m_endConnectNode &&
        m_nextConnectChord) {
        m_endConnectNode->setIsPressed(true);
        engine::RefPtr<ChordNode> next = m_nextConnectChord;
        next->moveTo(touch);
    }
}

void ChordNode::endTouch() {
    engine::RefPtr<ChordNode> tile(this);
    ChordNode* reached = nullptr;
    while (tile) {
        ChordNode* next = tile->m_endConnectNode ? tile->m_nextConnectChord.get() : nullptr;
        if (tile->m_held) {
            // Lifting the finger does not cut a short tile off; the timer set in beginAt ends it.
            if (!tile->m_isLongTile) {
                return;
            }
            tile->endChordPress();
            if (next && next->m_isPlayStarted) {
                tile = next;
                continue;
            }
            reached = next;
            break;
        }
        // The usual case after a full bar: the tile ended by itself under the finger, which then
        // lifted without reaching the port tile.
        if (tile->m_isPlayEnded && next && !next->m_isPlayStarted) {
            reached = next;
            break;
        }
        return;
    }
    // A port tile that was not slid onto can now be tapped on its own.
    if (reached) {
        reached->installTouchListener();
    }
}

void ChordNode::updateLongNote(float dt) {
    engine::RefPtr<ChordNode> self(this);
    const float step = moveSpeed() * dt;
    float barHeight = m_pressedLine->getHeight() + step;
    // The bar has to pass the top, not just reach it. The finished flag and the score are set
    // before endChordPress because its callback reads them. The fraction is dropped: a length of
    // 2.5 plus the 1 for the touch gives 3.
    if (barHeight > m_height) {
        barHeight = m_height;
        m_isLongTileFinished = true;
        m_score = static_cast<int>(m_tileLength + static_cast<float>(m_score));
        endChordPress();
    }
    m_pressedLine->setHeight(barHeight);
    // The effect stays under the finger while the tile scrolls down.
    m_pressEffect->setPositionY(m_pressEffect->getPositionY() + step);
    m_explosion->setPositionY(barHeight);
}

void ChordNode::endChordPress() {
    // Cleared before the early return, so that the tile never stays held after its press has
    // ended.
    m_held = false;
    if (m_isPlayEnded || !m_isPlayStarted || m_ending) {
        return;
    }
    engine::RefPtr<ChordNode> self(this);
    // m_isPlayEnded is set only after the callback, so this flag stops a callback that removes the
    // tile from ending the press and reporting it a second time.
    m_ending = true;
    unschedule(kLongNoteKey);
    unschedule(kPressEndKey);
    // No listener means that the finger slid here from the tile below: a short port tile then
    // scores 1 + 5 = 6. One tapped through its own listener gets no bonus.
    if (m_isPortNode && !m_touchListener) {
        m_score += kPortBonus;
    }
    if (m_touchEndCallback) {
        m_touchEndCallback(this);
    }
    m_isPlayEnded = true;
    m_ending = false;
    if (m_isLongTile) {
        m_pressEffect->stopAllActions();
        m_pressEffect->setVisible(false);
        m_explosion->setVisible(false);
        scheduleOnce([this](float) { onPlayOffNote(); }, kLongNoteOffDelay, kNoteOffKey);
    } else {
        sendNoteOff();
    }
}

void ChordNode::onPlayOffNote() {
    // The note-off may already have gone out through removeFromParent before this delayed call.
    if (!m_noteOffSent) {
        sendNoteOff();
    }
}

// The flag is what onPlayOffNote, removeFromParent and the destructor test to avoid sending the
// note-off twice.
void ChordNode::sendNoteOff() {
    m_noteOffSent = true;
    playNote(m_endMIDINote);
}
