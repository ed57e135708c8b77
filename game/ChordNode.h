#pragma once
// One playable tile of the play field. It carries one melody note as a note-on/note-off pair (its own
// clones), is as tall as the note is long (one block unit per eighth note), and reacts to the finger itself:
// touched, it sounds the note-on and shows its effects; a long tile grows a pressed bar while held and is
// finished when the bar reaches its top; when the press ends it sends the note-off and reports. The chord
// layer places the tiles, decides through the touch-check callback which one may be touched next and adds
// up the scores from the touch-start and touch-end callbacks.
//
// A short tile is at most one eighth note long. A port tile follows a long tile in the next lane with no
// rest between them, is joined to it by a connector and is played by sliding the finger from the finished
// long tile onto it (5 points more); it gets a touch listener of its own only once that chance has passed.
//
// Node space: (0, 0) is the tile's bottom-left corner; the chord layer anchors the tile at its middle-bottom
// point. U is the block unit height of GameData.

#include <functional>

#include "engine/EventListenerTouchOneByOne.h"
#include "engine/RefPtr.h"
#include "engine/Sprite.h"
#include "game/EffectsAni.h"

class ChordConnectNode;
class ChordLine;
class ChordPortNode;
class ChordStartNode;
class MIDINote;

class ChordNode : public engine::Sprite {
  public:
    using TouchCallback = std::function<void(ChordNode*)>;
    using TouchCheckCallback = std::function<bool(ChordNode*)>;

    /// Height of the pressed bar above the finger.
    static constexpr float kPressAhead = 160.0f;
    /// Delay of a long tile's note-off after its press ends.
    static constexpr float kLongNoteOffDelay = 0.1f;
    /// Points a port tile earns for being slid onto.
    static constexpr int kPortBonus = 5;

    /// A tile for the pair (both cloned); null if either note is null.
    static ChordNode* create(MIDINote* noteOn, MIDINote* noteOff, bool isPortNode, bool isPortNodeFlipX);
    bool initWithNotes(MIDINote* noteOn, MIDINote* noteOff, bool isPortNode, bool isPortNodeFlipX);
    /// A touched tile whose note-off has not gone out sends it now; no callback is called (the layer and
    /// scene may be going away together with the tile).
    ~ChordNode() override;

    virtual float getWidth();
    virtual void setWidth(float width);
    virtual float getHeight();
    virtual void setHeight(float height);
    virtual float getTileLength();
    virtual void setTileLength(float length);
    virtual bool getIsPortNode();
    virtual void setIsPortNode(bool isPortNode);
    virtual bool getIsPortNodeFlipX();
    virtual void setIsPortNodeFlipX(bool flipX);
    virtual MIDINote* getStartMIDINode();
    /// Takes ownership of `note`, deleting the note held before.
    virtual void setStartMIDINode(MIDINote* note);
    virtual MIDINote* getEndMIDINote();
    /// Takes ownership of `note`, deleting the note held before.
    virtual void setEndMIDINote(MIDINote* note);
    virtual int getColIndex();
    virtual void setColIndex(int index);
    virtual bool getIsPlayStarted();
    virtual void setIsPlayStarted(bool started);
    virtual bool getIsPlayEnded();
    virtual void setIsPlayEnded(bool ended);
    virtual bool getIsLongTileFinished();
    virtual void setIsLongTileFinished(bool finished);
    virtual int getScore();
    virtual void setScore(int score);
    virtual bool getIsLongTile();
    virtual void setIsLongTile(bool isLong);
    virtual ChordConnectNode* getStartConnectNode();
    /// The connector below this port tile (retained).
    virtual void setStartConnectNode(ChordConnectNode* connector);
    virtual ChordConnectNode* getEndConnectNode();
    /// The connector above this long tile (retained); it moves with the tile and goes when the tile goes.
    virtual void setEndConnectNode(ChordConnectNode* connector);
    virtual ChordNode* getNextConnectChord();
    /// The port tile joined above (retained).
    virtual void setNextConnectChord(ChordNode* next);
    virtual int getChordIndex();
    virtual void setChordIndex(int index);
    virtual bool getIsLastChord();
    virtual void setIsLastChord(bool last);

    void setTouchStartCallback(TouchCallback callback);
    void setTouchEndCallback(TouchCallback callback);
    /// Asked before a touch may start the tile; without one every touch may.
    void setTouchCheckCallback(TouchCheckCallback callback);

    /// Moves the tile to `y`, and its EndConnectNode to y + Height.
    void setPositionY(float y);
    /// Ends a press still running (note-off and callbacks), removes the EndConnectNode, then the tile.
    void removeFromParent();

    // Touch handling; the listener calls these, and a sliding finger reaches a port tile through them.
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onTouchCancelled(engine::Touch* touch, engine::Event* event);

    /// Whether a point in node space is in the tile's touch band (bottom edge, twice the tile's width).
    bool isInHitArea(const engine::Vec2& point);
    /// Whether a point in node space still counts as on the tile while pressing it.
    bool isInTouching(const engine::Vec2& point);
    /// Ends the press: stops the long-note update, reports, and sends the note-off (long tiles 0.1 s later).
    void endChordPress();
    /// Sends the note-off (once).
    void onPlayOffNote();
    /// Installs the tile's own touch listener (once).
    void installTouchListener();
    bool hasTouchListener() const { return m_touchListener != nullptr; }
    /// A finger presses the tile now.
    bool isHeld() const { return m_held; }
    /// The pressed bar of a long tile (null for a short tile).
    ChordLine* getPressedLine() const { return m_pressedLine; }

  protected:
    ChordNode() = default;

  private:
    bool beginAt(const engine::Vec2& point);
    void moveTo(engine::Touch* touch);
    void endTouch();
    void updateLongNote(float dt);
    void sendNoteOff();

    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_tileLength = 0.0f;
    bool m_isPortNode = false;
    bool m_isPortNodeFlipX = false;
    MIDINote* m_startMIDINote = nullptr;
    MIDINote* m_endMIDINote = nullptr;
    int m_colIndex = 0;
    bool m_isPlayStarted = false;
    bool m_isPlayEnded = false;
    bool m_isLongTileFinished = false;
    int m_score = 0;
    bool m_isLongTile = false;
    engine::RefPtr<ChordConnectNode> m_startConnectNode;
    engine::RefPtr<ChordConnectNode> m_endConnectNode;
    engine::RefPtr<ChordNode> m_nextConnectChord;
    int m_chordIndex = 0;
    bool m_isLastChord = false;

    engine::RefPtr<engine::EventListenerTouchOneByOne> m_touchListener;
    TouchCallback m_touchStartCallback;
    TouchCallback m_touchEndCallback;
    TouchCheckCallback m_touchCheckCallback;
    bool m_held = false;
    bool m_ending = false;
    bool m_noteOffSent = false;
    ChordStartNode* m_startNode = nullptr;  // exactly one of the two markers exists
    ChordPortNode* m_portNode = nullptr;
    ChordLine* m_bodyLine = nullptr;
    ChordLine* m_pressedLine = nullptr;
    engine::Sprite* m_pressEffect = nullptr;
    engine::Sprite* m_explosion = nullptr;
};
