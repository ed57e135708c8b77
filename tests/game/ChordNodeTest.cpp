// Chord tiles on their own: size, hit area, press and release of short, long and port tiles, the notes they
// send and the points they earn.

#include <algorithm>
#include <memory>

#include "PlayFixture.h"
#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "game/ChordConnectNode.h"
#include "game/ChordLine.h"
#include "game/ChordNode.h"
#include "midi/MIDIEvent.h"
#include "midi/MidiSongsManager.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"

namespace {

constexpr float kUnit = 320.0f;
constexpr float kPitch = 111.36f;
constexpr float kSpeed = 640.0f;  // two units a second

class ChordNodeTest : public PlayFixture {
  protected:
    void SetUp() override {
        PlayFixture::SetUp();
        GameData* data = GameData::getInstance();
        data->setBlockUnitWidth(kPitch);
        data->setBlockUnitHeight(kUnit);
        setSpeed(kSpeed);
        makeSong({{0, 1}});  // any current song: tiles send through it
        scene_ = engine::Scene::create();
        field_ = engine::Layer::create();
        scene_->addChild(field_);
        runScene(scene_);
    }

    /// A tile of `length` eighths at (x, y) with its callbacks recorded.
    ChordNode* tile(float length, float x = 304.32f, float y = 200.0f, bool port = false, int key = 60) {
        MIDINote on(0.0, kStatusNoteOn, 0, static_cast<unsigned char>(key), 100, 40, 0, 0, 0.0f);
        MIDINote off(0.0, kStatusNoteOff, 0, static_cast<unsigned char>(key), 64, 40, 0, ticks(length),
                     length);
        ChordNode* chord = ChordNode::create(&on, &off, port, false);
        chord->setAnchorPoint({0.5f, 0.0f});
        chord->setPosition(x, y);
        chord->setTouchStartCallback([this](ChordNode* c) { log_.push_back("start " + name(c)); });
        chord->setTouchEndCallback(
            [this](ChordNode* c) { log_.push_back("end " + name(c) + " " + std::to_string(c->getScore())); });
        field_->addChild(chord);
        return chord;
    }
    static std::string name(ChordNode* c) { return std::to_string(c->getStartMIDINode()->note); }
    /// Ticks of `eighths` in the fixture's song (division 480).
    static int64_t ticks(float eighths) { return static_cast<int64_t>(eighths * 240.0f); }

    /// A long tile of `length` eighths with a port tile of `portLength` joined above it in the next lane.
    std::pair<ChordNode*, ChordNode*> longWithPort(float length, float portLength) {
        ChordNode* below = tile(length, 304.32f, 0.0f, false, 60);
        ChordNode* port = tile(portLength, 415.68f, below->getHeight(), true, 62);
        ChordConnectNode* connector = ChordConnectNode::create(kPitch);
        connector->setAnchorPoint({0.5f, 0.0f});
        connector->setPosition(below->getPositionX(), below->getHeight());
        connector->setRotation(90);
        field_->addChild(connector);
        port->setStartConnectNode(connector);
        below->setEndConnectNode(connector);
        below->setNextConnectChord(port);
        return {below, port};
    }

    engine::Layer* field_ = nullptr;
    std::vector<std::string> log_;
};

TEST_F(ChordNodeTest, LengthDecidesShortOrLongAndTheSize) {
    struct Case {
        float onEighths, offEighths;
        float length;
        bool isLong;
    };
    // The length runs from the note-on's tick to the note-off's: a rest before the note (the note-on's
    // eighths) and events inside it (a note-off delta shorter than the note) do not count.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, false},  // exactly one eighth is short
        {0.0f, 0.5f, 0.5f, false}, {0.0f, 1.125f, 1.125f, true},
        {0.0f, 3.5f, 3.5f, true},  {4.0f, 1.0f, 1.0f, false},  // an eighth after a rest of four
        {0.0f, 0.25f, 3.0f, true},  // a controller a quarter of an eighth before the note-off
    };
    for (const Case& c : cases) {
        const int64_t onTick = ticks(c.onEighths);
        MIDINote on(0.0, kStatusNoteOn, 0, 60, 100, 40, onTick, onTick, c.onEighths);
        MIDINote off(0.0, kStatusNoteOff, 0, 60, 64, 40, ticks(c.offEighths), onTick + ticks(c.length),
                     c.offEighths);
        ChordNode* chord = ChordNode::create(&on, &off, false, false);
        ASSERT_NE(chord, nullptr);
        EXPECT_FLOAT_EQ(chord->getTileLength(), c.length) << c.offEighths;
        EXPECT_EQ(chord->getIsLongTile(), c.isLong) << c.offEighths;
        EXPECT_FLOAT_EQ(chord->getWidth(), kPitch);
        EXPECT_FLOAT_EQ(chord->getHeight(), kUnit * c.length);
        EXPECT_EQ(chord->getContentSize(), engine::Size(kPitch, kUnit * c.length));
        EXPECT_EQ(chord->getPressedLine() != nullptr, c.isLong);
        EXPECT_TRUE(chord->hasTouchListener());
        EXPECT_NE(chord->getStartMIDINode(), &on);  // clones
    }
    MIDINote note;
    EXPECT_EQ(ChordNode::create(nullptr, &note, false, false), nullptr);
    EXPECT_EQ(ChordNode::create(&note, nullptr, false, false), nullptr);
    MIDINote on(0.0, kStatusNoteOn, 0, 60, 100, 40, 0, 0, 0.0f);
    MIDINote off(0.0, kStatusNoteOff, 0, 60, 64, 40, 0, 0, 2.0f);
    EXPECT_FALSE(ChordNode::create(&on, &off, true, false)->hasTouchListener());
}

TEST_F(ChordNodeTest, HitAreaIsABandAroundTheBottomEdgeTwiceTheTileWide) {
    struct Case {
        float dx, dy;  // from the middle of the bottom edge
        bool starts;
    };
    const Case cases[] = {
        {0, 0, true},
        {-kPitch, 0, true},  // half a tile width beside the tile: the next lane's centre
        {kPitch, 0, true},
        {-kPitch + 0.5f, 0, true},
        {kPitch - 0.5f, 0, true},
        {-kPitch - 1, 0, false},
        {kPitch + 1, 0, false},
        {0, -kUnit / 2, true},  // half a unit below
        {0, -kUnit / 2 - 1, false},
        {0, kUnit, true},
        {0, kUnit * 1.5f, false},  // one and a half units up a long tile
    };
    for (const Case& c : cases) {
        ChordNode* chord = tile(3.0f, 304.32f, 400.0f);
        tap(engine::Vec2(304.32f + c.dx, 400.0f + c.dy));
        EXPECT_EQ(chord->getIsPlayStarted(), c.starts) << c.dx << "," << c.dy;
        chord->removeFromParent();
    }
}

TEST_F(ChordNodeTest, ShortTileSoundsForOneUnitOfScrolling) {
    ChordNode* chord = tile(1.0f);
    touchBegan(0, touchPoint(chord));
    EXPECT_TRUE(chord->getIsPlayStarted());
    EXPECT_EQ(chord->getScore(), 1);
    EXPECT_EQ(noteMessages(), (std::vector<std::string>{"on 0,60,100"}));
    EXPECT_EQ(log_, (std::vector<std::string>{"start 60"}));
    touchEnded(0, touchPoint(chord));  // lifting early changes nothing for a short tile
    EXPECT_FALSE(chord->getIsPlayEnded());

    step(kUnit / kSpeed - 2.0 / 60);
    EXPECT_FALSE(chord->getIsPlayEnded());
    step(3.0 / 60);
    EXPECT_TRUE(chord->getIsPlayEnded());
    EXPECT_EQ(noteMessages(), (std::vector<std::string>{"on 0,60,100", "off 0,60,64"}));
    EXPECT_EQ(log_, (std::vector<std::string>{"start 60", "end 60 1"}));
}

TEST_F(ChordNodeTest, ASecondFingerOrACheckThatRefusesDoesNothing) {
    ChordNode* held = tile(3.0f, 304.32f, 200.0f);
    touchBegan(0, touchPoint(held));
    touchBegan(1, touchPoint(held, 20));
    EXPECT_EQ(noteMessages().size(), 1u);
    EXPECT_EQ(log_.size(), 1u);

    ChordNode* refused = tile(1.0f, 527.04f, 200.0f, false, 64);
    refused->setTouchCheckCallback([](ChordNode*) { return false; });
    tap(touchPoint(refused), 2);
    EXPECT_FALSE(refused->getIsPlayStarted());
    refused->setTouchCheckCallback(nullptr);
    tap(touchPoint(refused), 3);
    EXPECT_TRUE(refused->getIsPlayStarted());
}

TEST_F(ChordNodeTest, LongTileHeldToItsEndScoresItsLengthPlusOne) {
    ChordNode* chord = tile(3.5f, 304.32f, 0.0f);
    touchBegan(0, touchPoint(chord, 10));
    ASSERT_TRUE(chord->isHeld());
    EXPECT_FLOAT_EQ(chord->getPressedLine()->getHeight(), 170.0f);
    EXPECT_TRUE(chord->getPressedLine()->isVisible());
    // The bar grows at the scroll speed from 170 to the tile's 1120 points.
    const double toTop = (3.5 * kUnit - 170) / kSpeed;
    step(toTop - 2.0 / 60);
    EXPECT_FALSE(chord->getIsLongTileFinished());
    step(3.0 / 60);
    EXPECT_TRUE(chord->getIsLongTileFinished());
    EXPECT_TRUE(chord->getIsPlayEnded());
    EXPECT_FALSE(chord->isHeld());
    EXPECT_EQ(chord->getScore(), 4);
    EXPECT_FLOAT_EQ(chord->getPressedLine()->getHeight(), 3.5f * kUnit);
    EXPECT_EQ(log_, (std::vector<std::string>{"start 60", "end 60 4"}));
    EXPECT_EQ(noteMessages().size(), 1u);  // the note-off follows 0.1 s later
    step(0.05);
    EXPECT_EQ(noteMessages().size(), 1u);
    step(0.07);
    EXPECT_EQ(noteMessages(), (std::vector<std::string>{"on 0,60,100", "off 0,60,64"}));
    touchEnded(0, touchPoint(chord, 10));
    EXPECT_EQ(noteMessages().size(), 2u);
}

TEST_F(ChordNodeTest, LongTileReleasedEarlyScoresOneAndEndsItsNoteAfterATenth) {
    ChordNode* chord = tile(3.5f, 304.32f, 0.0f);
    touchBegan(0, touchPoint(chord, 10));
    step(0.5);
    touchEnded(0, touchPoint(chord, 10));
    EXPECT_TRUE(chord->getIsPlayEnded());
    EXPECT_FALSE(chord->getIsLongTileFinished());
    EXPECT_EQ(chord->getScore(), 1);
    const float bar = chord->getPressedLine()->getHeight();
    step(0.05);
    EXPECT_EQ(noteMessages().size(), 1u);
    step(0.07);
    EXPECT_EQ(noteMessages().size(), 2u);
    step(1.0);
    EXPECT_FLOAT_EQ(chord->getPressedLine()->getHeight(), bar);  // the bar stops with the press
}

TEST_F(ChordNodeTest, SlidingOffALongTileEndsItsPressAndSlidingBackDoesNotRestartIt) {
    ChordNode* chord = tile(3.0f, 304.32f, 0.0f);
    touchBegan(0, touchPoint(chord, 10));
    touchMoved(0, touchPoint(chord, 300));  // up the tile: the bar follows the finger
    EXPECT_FLOAT_EQ(chord->getPressedLine()->getHeight(), 460.0f);
    touchMoved(0, touchPoint(chord, 100));  // back down: the bar never shrinks
    EXPECT_FLOAT_EQ(chord->getPressedLine()->getHeight(), 460.0f);
    EXPECT_TRUE(chord->isHeld());

    touchMoved(0, touchPoint(chord, 100) + engine::Vec2(kPitch + 5, 0));
    EXPECT_TRUE(chord->getIsPlayEnded());
    EXPECT_EQ(log_, (std::vector<std::string>{"start 60", "end 60 1"}));
    touchMoved(0, touchPoint(chord, 100));
    touchEnded(0, touchPoint(chord, 100));
    EXPECT_FALSE(chord->isHeld());
    EXPECT_EQ(log_.size(), 2u);
    step(0.2);
    EXPECT_EQ(noteMessages().size(), 2u);
}

TEST_F(ChordNodeTest, SlidingFromAFinishedLongTileOntoAShortPortEarnsFiveMore) {
    auto [below, port] = longWithPort(2.0f, 1.0f);
    EXPECT_FALSE(port->hasTouchListener());
    touchBegan(0, touchPoint(below, 10));
    step(1.0);  // the bar reaches the top: 640 - 170 points at 640 a second
    ASSERT_TRUE(below->getIsLongTileFinished());
    EXPECT_EQ(below->getScore(), 3);

    // Still on the long tile: nothing is passed on.
    touchMoved(0, touchPoint(below, 2 * kUnit - 20));
    EXPECT_FALSE(port->getIsPlayStarted());
    // Over its top and into the next lane: the port tile plays.
    touchMoved(0, touchPoint(port, 20));
    EXPECT_TRUE(port->getIsPlayStarted());
    EXPECT_TRUE(below->getEndConnectNode()->getIsPressed());
    touchEnded(0, touchPoint(port, 20));
    step(kUnit / kSpeed + 0.05);
    EXPECT_TRUE(port->getIsPlayEnded());
    EXPECT_EQ(port->getScore(), 6);
    EXPECT_FALSE(port->hasTouchListener());
    EXPECT_EQ(log_, (std::vector<std::string>{"start 60", "end 60 3", "start 62", "end 62 6"}));
}

TEST_F(ChordNodeTest, AFingerMovingStraightUpOverTheTopReachesThePort) {
    // The port's band ends exactly at the long tile's lane centre, where this finger stays.
    auto [below, port] = longWithPort(2.0f, 1.0f);
    touchBegan(0, touchPoint(below, 10));
    step(1.0);
    ASSERT_TRUE(below->getIsLongTileFinished());
    touchMoved(0, touchPoint(below, 2 * kUnit + 20));
    EXPECT_TRUE(port->getIsPlayStarted());
}

TEST_F(ChordNodeTest, PortTileNotSlidOntoGetsItsOwnListenerAndNoBonus) {
    auto [below, port] = longWithPort(2.0f, 1.0f);
    touchBegan(0, touchPoint(below, 10));
    touchEnded(0, touchPoint(below, 10));  // released early
    EXPECT_TRUE(port->hasTouchListener());
    tap(touchPoint(port, 10), 1);
    EXPECT_TRUE(port->getIsPlayStarted());
    step(kUnit / kSpeed + 0.05);
    EXPECT_EQ(port->getScore(), 1);
}

TEST_F(ChordNodeTest, LiftingAfterSlidingOntoALongPortDoesNotEndIt) {
    auto [below, port] = longWithPort(2.0f, 2.0f);
    touchBegan(0, touchPoint(below, 10));
    step(1.0);
    ASSERT_TRUE(below->getIsPlayEnded());
    touchMoved(0, touchPoint(port, 20));
    ASSERT_TRUE(port->isHeld());
    touchEnded(0, touchPoint(port, 20));
    EXPECT_TRUE(port->isHeld());
    EXPECT_FALSE(port->getIsPlayEnded());
    step(1.0);  // its bar reaches the top by itself
    EXPECT_TRUE(port->getIsLongTileFinished());
    EXPECT_EQ(port->getScore(), 3 + 5);
}

TEST_F(ChordNodeTest, RemovalEndsARunningPressWithItsCallbacks) {
    ChordNode* chord = tile(3.0f);
    ChordNode* other = tile(1.0f, 527.04f, 900.0f, false, 64);
    touchBegan(0, touchPoint(chord));
    chord->removeFromParent();
    EXPECT_EQ(log_, (std::vector<std::string>{"start 60", "end 60 1"}));
    EXPECT_EQ(noteMessages(), (std::vector<std::string>{"on 0,60,100", "off 0,60,64"}));
    other->removeFromParent();  // untouched: nothing to end, nothing to send
    EXPECT_EQ(log_.size(), 2u);
    EXPECT_EQ(noteMessages().size(), 2u);
}

TEST_F(ChordNodeTest, TileDestroyedWithItsSceneSendsItsNoteOffOnly) {
    ChordNode* held = tile(3.0f);
    ChordNode* released = tile(3.0f, 527.04f, 200.0f, false, 64);  // its note-off still 0.1 s away
    ChordNode* untouched = tile(1.0f, 192.96f, 900.0f, false, 67);
    touchBegan(0, touchPoint(held));
    touchBegan(1, touchPoint(released));
    touchEnded(1, touchPoint(released));
    ASSERT_EQ(noteMessages().size(), 2u);
    bool called = false;
    for (ChordNode* c : {held, released, untouched}) {
        c->setTouchEndCallback([&called](ChordNode*) { called = true; });
    }
    runScene(engine::Scene::create());
    frames(2);
    EXPECT_FALSE(called);
    std::vector<std::string> offs = noteMessages();
    offs.erase(offs.begin(), offs.begin() + 2);
    std::sort(offs.begin(), offs.end());
    EXPECT_EQ(offs, (std::vector<std::string>{"off 0,60,64", "off 0,64,64"}));
}

TEST_F(ChordNodeTest, RemovingALongTileWhoseNoteOffIsPendingSendsItAtOnce) {
    ChordNode* chord = tile(3.0f);
    touchBegan(0, touchPoint(chord));
    touchEnded(0, touchPoint(chord));
    ASSERT_EQ(noteMessages().size(), 1u);
    chord->removeFromParent();
    EXPECT_EQ(noteMessages(), (std::vector<std::string>{"on 0,60,100", "off 0,60,64"}));
    step(0.2);
    EXPECT_EQ(noteMessages().size(), 2u);
}

TEST_F(ChordNodeTest, SoundSwitchOffSendsNothing) {
    Audio::getInstance()->setSoundCanPlay(false);
    ChordNode* chord = tile(1.0f);
    tap(touchPoint(chord));
    step(1.0);
    EXPECT_TRUE(chord->getIsPlayEnded());
    EXPECT_TRUE(noteMessages().empty());
}

TEST_F(ChordNodeTest, ConnectorLightsOnceAndTheBarStretchesItsCentre) {
    loadSheets();
    ChordConnectNode* connector = ChordConnectNode::create(kPitch);
    EXPECT_FLOAT_EQ(connector->getContentSize().height, kPitch);
    EXPECT_FALSE(connector->getIsPressed());
    connector->setIsPressed(true);
    connector->setIsPressed(false);
    EXPECT_TRUE(connector->getIsPressed());

    ChordLine* line = ChordLine::create(CHORD_LINE_TYPE_NORMAL);
    const float smallest = line->getHeight();
    EXPECT_GT(smallest, 0.0f);
    line->setHeight(smallest + 500);
    EXPECT_FLOAT_EQ(line->getContentSize().height, smallest + 500);
    float top = 0;
    for (engine::Node* piece : line->getChildren()) {
        top = std::max(top, piece->getPositionY() + piece->getContentSize().height * piece->getScaleY());
    }
    EXPECT_NEAR(top, smallest + 500, 0.01);
    line->setHeight(10);  // below bottom + top: the centre collapses
    EXPECT_FLOAT_EQ(line->getContentSize().height, 10);
}

}  // namespace
