// The play field: layout, tile creation and placement, the frame update with its miss and game-over
// sequence, the order of play, scoring, passes, the accompaniment clock and the tutorial mode.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "PlayFixture.h"
#include "desktop/Autoplay.h"
#include "engine/Director.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "game/ChordConnectNode.h"
#include "game/ChordLayer.h"
#include "game/ChordNode.h"
#include "game/CountingDownLabel.h"
#include "game/GuideLayer.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "midi/MidiSongsManager.h"
#include "songdata/GameData.h"
#include "songdata/SongsFolderReader.h"
#include "support/SmfWriter.h"

namespace {

// The height of a tile of length 1, a quarter of the 1280-point field. Positions and rests below
// are given in this unit.
constexpr float kU = 320.0f;
// Points per second: two units, or about 10.7 points in a frame at 60 a second.
constexpr float kSpeed = 640.0f;
// Seconds from startGame until the tiles move. Tests that look inside the countdown step 2.0, and
// those that wait for its end go slightly beyond this.
constexpr double kCountdown = 2.1;

// Notes with no rest and a length of one unit, so the tiles stack without gaps. The keys repeat
// after twelve, from 60 to 71.
std::vector<MelodyNote> shortNotes(int count) {
    std::vector<MelodyNote> notes;
    for (int i = 0; i < count; ++i) {
        notes.push_back({0.0f, 1.0f, 60 + i % 12});
    }
    return notes;
}

// Builds a song and a play field from a list of notes given as rest, length and key, and collects
// what the field's callbacks report. The helpers find tiles by their index in play and touch them
// the way a player would, so tests can state expectations in tiles and not in frames.
class ChordLayerTest : public PlayFixture {
  protected:
    void SetUp() override {
        PlayFixture::SetUp();
        setSpeed(kSpeed);
    }
    ChordLayer* field(const std::vector<MelodyNote>& melody, bool guide = false) {
        // The song has to exist before the field is made. The callbacks are attached before any
        // test starts a run, so the lists hold its reports from the first one.
        makeSong(melody);
        layer_ = makeField(guide);
        layer_->setScoredCallback([this](ChordLayer*, int score) { scores_.push_back(score); });
        layer_->setPlayTimesCallback([this](ChordLayer*, int times) { passes_.push_back(times); });
        layer_->setGameOverCallback([this](ChordLayer*) {
            gameOverAt_.push_back(static_cast<double>(engine::Director::instance().getTotalFrames()));
        });
        layer_->setGuideFinishedCallback([this](ChordLayer*) { ++guideFinished_; });
        return layer_;
    }
    /// Starts a run and waits for the countdown.
    void startAndCountDown() {
        layer_->startGame();
        // The extra 0.05 seconds means the tiles have already scrolled a few frames when this
        // returns. A failed assertion leaves only this helper, not the calling test.
        step(kCountdown + 0.05);
        ASSERT_TRUE(layer_->getIsStarted());
    }
    // Searches by chord index, because a tile's place in the list shifts whenever one leaves at
    // the front. Gives null for a tile that has scrolled out or is not yet added; the pointer is
    // not owned and is good only while the field keeps the tile.
    ChordNode* chord(int index) {
        for (const auto& c : layer_->getChords()) {
            if (c->getChordIndex() == index) {
                return c.get();
            }
        }
        return nullptr;
    }
    /// Taps a short tile or holds a long one to its end, as soon as it is in reach.
    void play(int index) {
        ChordNode* c = chord(index);
        ASSERT_NE(c, nullptr) << index;
        // Positions are bottom edges. A first tile without a rest stands at 640, so it comes in
        // reach after 40 points, about four frames of scrolling.
        ASSERT_TRUE(runGameUntil([&] { return c->getPositionY() < 600; }));
        if (!c->getIsLongTile()) {
            // The tile's index doubles as the touch id, so the touches of different tiles are
            // never taken for one finger.
            tap(touchPoint(c), index);
            ASSERT_TRUE(c->getIsPlayStarted()) << index;
            return;
        }
        touchBegan(index, touchPoint(c));
        ASSERT_TRUE(c->isHeld()) << index;
        // The field scrolls on while the finger is down; the touch is released only after the tile
        // reports its end, so it is never cut short.
        ASSERT_TRUE(runGameUntil([&] { return c->getIsPlayEnded(); }));
        touchEnded(index, touchPoint(c));
    }

    ChordLayer* layer_ = nullptr;
    std::vector<int> scores_;
    std::vector<int> passes_;
    std::vector<double> gameOverAt_;
    int guideFinished_ = 0;
};

TEST_F(ChordLayerTest, LaysOutFourLanesOnA720WideField) {
    field(shortNotes(4));
    // The lanes lie 111.36 apart, one block width, and are centred on the field: the outer two
    // average to 360.
    const float lanes[] = {192.96f, 304.32f, 415.68f, 527.04f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(layer_->getLaneX(i), lanes[i], 0.001) << i;
    }
    EXPECT_NEAR(GameData::getInstance()->getBlockUnitWidth(), 111.36, 0.001);
    EXPECT_FLOAT_EQ(GameData::getInstance()->getBlockUnitHeight(), kU);
    EXPECT_EQ(layer_->getContentSize(), engine::Size(720, 1280));
    CountingDownLabel* label = layer_->getCountingDownLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getPosition(), engine::Vec2(360, 640));
    EXPECT_EQ(label->getLocalZOrder(), 2);
    EXPECT_EQ(layer_->getChildrenCount(), 5u);  // four lanes and the countdown
}

TEST_F(ChordLayerTest, FirstTileStandsAtTwoUnitsPlusItsRestAndTheOthersStackOnIt) {
    field({{2.0f, 1.0f, 60}, {0.0f, 3.0f, 62}, {1.0f, 1.0f, 64}});
    layer_->startGame();
    const auto& chords = layer_->getChords();
    ASSERT_EQ(chords.size(), 9u);  // the melody gives three pairs, then loops
    // Traced in units: the first tile stands at 2 plus its rest of 2, so 4. Its length of 1 puts
    // the second at 5, and that one's length of 3 plus a rest of 1 puts the third at 9.
    EXPECT_FLOAT_EQ(chords[0]->getPositionY(), 2 * kU + 2 * kU);
    EXPECT_FLOAT_EQ(chords[1]->getPositionY(), 5 * kU);
    EXPECT_FLOAT_EQ(chords[2]->getPositionY(), 8 * kU + 1 * kU);
    EXPECT_TRUE(chords[2]->getIsLastChord());
    EXPECT_FALSE(chords[1]->getIsLastChord());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chords[static_cast<size_t>(i)]->getChordIndex(), i);
        // Anchored at the middle of the bottom edge: x is the centre of the lane and y the lower
        // end of the tile, which the position checks throughout rely on.
        EXPECT_EQ(chords[static_cast<size_t>(i)]->getAnchorPoint(), engine::Vec2(0.5f, 0.0f));
    }
    // The second pass starts with the first note's rest again.
    EXPECT_FLOAT_EQ(chords[3]->getPositionY(), 10 * kU + 2 * kU);
    // This is the index of the next tile to add; the nine present are 0 to 8.
    EXPECT_EQ(layer_->getCurChordAddedIndex(), 9);
    // The cursor is the top edge of the newest tile. The rest of the next note is added only when
    // that note is placed.
    EXPECT_FLOAT_EQ(layer_->getPlacementY(), chords[8]->getPositionY() + chords[8]->getHeight());
}

TEST_F(ChordLayerTest, FillsNineTilesAndAddsOneForEachTileThatScrollsOut) {
    field(shortNotes(40));
    startAndCountDown();
    EXPECT_EQ(layer_->getChords().size(), 9u);
    // When tile 5 drops below 600, tile 2 is 960 lower, past -320, and has scrolled out. Tile 6 is
    // still high up then, so leaving it unplayed can't end the run.
    for (int i = 0; i < 6; ++i) {
        play(i);
    }
    ASSERT_TRUE(runGameUntil([&] { return layer_->getChords().front()->getChordIndex() >= 3; }));
    EXPECT_EQ(layer_->getChords().size(), 9u);
    // Nine tiles without a gap in their indices: each one that left was replaced by exactly one at
    // the top.
    EXPECT_EQ(layer_->getChords().back()->getChordIndex(), layer_->getChords().front()->getChordIndex() + 8);
    EXPECT_FALSE(layer_->getIsGameOver());
}

TEST_F(ChordLayerTest, ShortNotesShareALaneAndALongNoteMovesToAnother) {
    std::vector<MelodyNote> melody;
    for (int i = 0; i < 60; ++i) {
        // Every third note is long, and every seventh carries a rest to show that rests play no
        // part in the lane rule.
        melody.push_back({i % 7 == 0 ? 1.0f : 0.0f, (i % 3 == 0) ? 2.0f : 1.0f, 60});
    }
    // A fixed seed makes the lanes the same in each run.
    engine::seedRandom(7);
    field(melody);
    // Tiles are added directly, without a run, so far more than the usual nine can be examined at
    // once.
    for (int i = 0; i < 59; ++i) {
        ASSERT_TRUE(layer_->addNextChord());
    }
    const auto& chords = layer_->getChords();
    int laneChanges = 0;
    for (size_t i = 1; i < chords.size(); ++i) {
        const ChordNode* before = chords[i - 1].get();
        ChordNode* now = chords[i].get();
        // Only two short neighbours share a lane. As soon as either of them is long, the lane has
        // to change.
        if (!const_cast<ChordNode*>(before)->getIsLongTile() && !now->getIsLongTile()) {
            EXPECT_EQ(now->getColIndex(), const_cast<ChordNode*>(before)->getColIndex()) << i;
        } else {
            EXPECT_NE(now->getColIndex(), const_cast<ChordNode*>(before)->getColIndex()) << i;
            ++laneChanges;
        }
        EXPECT_FLOAT_EQ(now->getPositionX(), layer_->getLaneX(now->getColIndex()));
    }
    // Lengths go long, short, short, so 39 of the 58 neighbouring pairs change lanes. The bound
    // makes sure that this branch was really exercised.
    EXPECT_GT(laneChanges, 20);
}

TEST(PortChanceTest, APortNeedsALongTileBelowNoRestANeighbouringLaneAndTheCoinAndEverySecondIsRefused) {
    struct Case {
        const char* what;
        // In order: whether the tile below is long, the rest between the two, the lane below (-1
        // for none), the new lane, and the coin from 0 to 1, which wins below one half.
        PortChance chance;
        // At 0 the next chance that wins its coin becomes a port and sets the counter to 1. At 1
        // the next winner is refused and sets it back to 0. A lost coin or an unsuitable pair
        // leaves it alone.
        int counterBefore;
        bool port;
        int counterAfter;
    };
    const Case cases[] = {
        {"slide right", {true, 0.0f, 1, 2, 0.2f}, 0, true, 1},
        {"slide left", {true, 0.0f, 2, 1, 0.49f}, 0, true, 1},
        {"second chance in a row refused", {true, 0.0f, 1, 0, 0.1f}, 1, false, 0},
        {"third chance taken again", {true, 0.0f, 0, 1, 0.1f}, 0, true, 1},
        {"coin at one half", {true, 0.0f, 1, 2, 0.5f}, 0, false, 0},
        {"a lost coin keeps the count", {true, 0.0f, 1, 2, 0.9f}, 1, false, 1},
        {"short tile below", {false, 0.0f, 1, 2, 0.1f}, 0, false, 0},
        {"a rest between", {true, 0.5f, 1, 2, 0.1f}, 0, false, 0},
        {"two lanes apart", {true, 0.0f, 1, 3, 0.1f}, 0, false, 0},
        {"the same lane", {true, 0.0f, 2, 2, 0.1f}, 0, false, 0},
        {"no tile below", {true, 0.0f, -1, 0, 0.1f}, 0, false, 0},
        {"not a chance keeps a refusal pending", {false, 0.0f, 1, 2, 0.1f}, 1, false, 1},
    };
    for (const Case& c : cases) {
        // The counter is changed through a reference, so each case works on its own copy and does
        // not depend on the one before.
        int counter = c.counterBefore;
        EXPECT_EQ(takePortChance(c.chance, counter), c.port) << c.what;
        EXPECT_EQ(counter, c.counterAfter) << c.what;
    }
}

TEST_F(ChordLayerTest, APortIsJoinedToTheLongTileBelowAndHasNoTouchOfItsOwn) {
    // Long notes without rests make every neighbouring pair suitable, leaving only the lanes, the
    // coin and the refusals to decide.
    std::vector<MelodyNote> melody(80, MelodyNote{0.0f, 2.0f, 60});
    engine::seedRandom(1234);
    field(melody);
    for (int i = 0; i < 79; ++i) {
        ASSERT_TRUE(layer_->addNextChord());
    }
    const auto& chords = layer_->getChords();
    int ports = 0;
    int neighboursWithoutPort = 0;
    for (size_t i = 1; i < chords.size(); ++i) {
        ChordNode* before = chords[i - 1].get();
        ChordNode* now = chords[i].get();
        const int delta = now->getColIndex() - before->getColIndex();
        // A port is reached by sliding from the tile below, so it must not listen for touches
        // itself.
        EXPECT_EQ(now->hasTouchListener(), !now->getIsPortNode()) << i;
        if (!now->getIsPortNode()) {
            EXPECT_EQ(before->getEndConnectNode(), nullptr) << i;
            // Adds one when the lanes are neighbours and there is still no port, which shows that
            // adjacency alone is not enough.
            neighboursWithoutPort += std::abs(delta) == 1;
            continue;
        }
        ++ports;
        ASSERT_EQ(std::abs(delta), 1) << i;
        // A port leaves the counter at 1, so the next winning chance is refused; the tile right
        // after a port can therefore never be another one.
        EXPECT_FALSE(before->getIsPortNode()) << i << ": two ports in a row";
        ChordConnectNode* connector = before->getEndConnectNode();
        ASSERT_NE(connector, nullptr) << i;
        EXPECT_EQ(now->getStartConnectNode(), connector);
        EXPECT_EQ(before->getNextConnectChord(), now);
        // The connector points towards the port: 90 degrees when it lies to the right, 270 when it
        // lies to the left.
        EXPECT_EQ(connector->getRotation(), delta == 1 ? 90.0f : 270.0f);
        EXPECT_EQ(now->getIsPortNodeFlipX(), delta == 1);
        // It sits at the middle of the long tile's top edge, which is where the port's bottom edge
        // begins when there is no rest.
        EXPECT_EQ(connector->getPosition(),
                  engine::Vec2(before->getPositionX(), before->getPositionY() + before->getHeight()));
    }
    EXPECT_FALSE(chords.front()->getIsPortNode());
    // Both counts have lower bounds, so the checks in the loop can't pass merely because one kind
    // never turned up.
    EXPECT_GT(ports, 3);
    EXPECT_GT(neighboursWithoutPort, 3);  // lost coins and refusals
}

TEST_F(ChordLayerTest, NoPortAfterARestOrAfterAShortNote) {
    std::vector<MelodyNote> melody;
    for (int i = 0; i < 60; ++i) {
        // Going up the field, each pair fails for one of two reasons: a short tile follows a long
        // one after a rest, or a long tile follows a short one.
        melody.push_back(i % 2 == 0 ? MelodyNote{0.0f, 2.0f, 60} : MelodyNote{0.5f, 1.0f, 62});
    }
    melody.push_back({0.0f, 1.0f, 60});
    melody.push_back({0.0f, 2.0f, 60});
    field(melody);
    for (int i = 0; i < 60; ++i) {
        layer_->addNextChord();
    }
    for (const auto& c : layer_->getChords()) {
        EXPECT_FALSE(c->getIsPortNode()) << c->getChordIndex();
    }
}

TEST_F(ChordLayerTest, TouchesOutOfTurnDuringTheCountdownOrWhilePausedAreIgnored) {
    field(shortNotes(20));
    layer_->startGame();
    tap(touchPoint(chord(0)));  // countdown running
    EXPECT_FALSE(chord(0)->getIsPlayStarted());
    step(kCountdown + 0.05);
    tap(touchPoint(chord(1)));  // out of turn (a lane of its own? the same lane: first tile is lower)
    EXPECT_FALSE(chord(1)->getIsPlayStarted());
    // No time passes between pausing and resuming, so the tile is in the same place for both taps
    // and only the pause can explain the difference.
    layer_->setIsPaused(true);
    tap(touchPoint(chord(0)));
    EXPECT_FALSE(chord(0)->getIsPlayStarted());
    layer_->setIsPaused(false);
    tap(touchPoint(chord(0)));
    EXPECT_TRUE(chord(0)->getIsPlayStarted());
    EXPECT_EQ(layer_->getCurChordPlayedIndex(), 0);
    EXPECT_TRUE(logContains("Play the note index: 0"));
    tap(engine::Vec2(20, 20));  // empty space
    EXPECT_EQ(layer_->getCurChordPlayedIndex(), 0);
    // Of the five taps above only the accepted one sounded a note.
    EXPECT_EQ(noteMessages().size(), 1u);
}

TEST_F(ChordLayerTest, ScoresAreRunningTotalsAndALongTileCountsWhenItsPressEnds) {
    field({{0, 1, 60}, {0, 2, 62}, {0, 1, 64}, {0, 1, 65}});
    startAndCountDown();
    play(0);
    EXPECT_EQ(scores_, (std::vector<int>{1}));
    // Held by hand and not with play(), so the score can be looked at while the finger is still
    // down.
    ChordNode* longTile = chord(1);
    ASSERT_TRUE(runGameUntil([&] { return longTile->getPositionY() < 600; }));
    touchBegan(1, touchPoint(longTile));
    EXPECT_EQ(scores_, (std::vector<int>{1}));
    ASSERT_TRUE(runGameUntil([&] { return longTile->getIsPlayEnded(); }));
    // A short tile gives 1 and this one of length 2 gives 3, so the callback reports the total of
    // 4.
    EXPECT_EQ(scores_, (std::vector<int>{1, 4}));
    touchEnded(1, touchPoint(longTile));
    play(2);
    EXPECT_EQ(scores_, (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(layer_->getScore(), 5);
}

TEST_F(ChordLayerTest, SlideOntoAPortCountsItsBonusInTheTotal) {
    // Seeds until the second tile is a short port.
    std::vector<MelodyNote> melody{{0, 2, 60}, {0, 1, 62}, {0, 1, 64}, {0, 1, 65}};
    uint64_t seed = 1;
    // Whether tile 1 becomes a port depends on random lanes and a coin, so seeds are tried on
    // throwaway fields of the same size. The limit of 200 turns an endless search into a failure.
    for (;; ++seed) {
        engine::seedRandom(seed);
        makeSong(melody);
        ChordLayer* probe = ChordLayer::create();
        probe->setWidth(720);
        probe->setHeight(1280);
        probe->startGame();
        if (probe->getChords()[1]->getIsPortNode()) {
            break;
        }
        ASSERT_LT(seed, 200u);
    }
    // Seeding again right before field() repeats the order used in the search: seed, make the
    // song, fill the field. A random draw added to only one of the two paths would break the
    // match.
    engine::seedRandom(seed);
    field(melody);
    startAndCountDown();
    ChordNode* below = chord(0);
    ChordNode* port = chord(1);
    ASSERT_TRUE(port->getIsPortNode());
    ASSERT_TRUE(runGameUntil([&] { return below->getPositionY() < 200; }));
    const engine::Vec2 finger = touchPoint(below);
    touchBegan(0, finger);
    // The condition also acts: it repeats the move at the same point each frame. The port is
    // entered by a move of the held finger, not by scrolling alone, so without this it would never
    // start.
    ASSERT_TRUE(runGameUntil([&] {
        touchMoved(0, finger);  // the finger stays; the tiles scroll under it
        return port->getIsPlayStarted();
    }));
    touchEnded(0, finger);
    ASSERT_TRUE(runGameUntil([&] { return port->getIsPlayEnded(); }));
    // The long tile gives 3, the port's own tile 1 more and the slide a bonus of 5, each reported
    // as a new total.
    EXPECT_EQ(scores_, (std::vector<int>{3, 4, 9}));
}

TEST_F(ChordLayerTest, AMissFreezesTheFieldRaisesTheTilesAndEndsTheRunASecondLater) {
    field(shortNotes(20));
    startAndCountDown();
    ChordNode* first = chord(0);
    ASSERT_TRUE(runGameUntil([&] { return layer_->getIsGameOver(); }));
    const auto missFrame = static_cast<double>(engine::Director::instance().getTotalFrames());
    EXPECT_FALSE(layer_->getIsStarted());
    const float overshoot = -first->getPositionY();
    // A tile is missed once it lies fully below the field, at -320 or lower. The check comes once
    // a frame, so it can be further down by at most one frame's travel.
    EXPECT_GE(overshoot, kU);
    EXPECT_LT(overshoot, kU + kSpeed / 60 + 0.01f);
    EXPECT_EQ(effects(), (std::vector<std::string>{"music/error_piano.mp3"}));
    // Kept to show that the whole stack is raised by the same distance as the missed tile and not
    // pulled apart.
    const float secondY = chord(1)->getPositionY();

    step(0.55);
    EXPECT_NEAR(first->getPositionY(), 0.0f, 0.01);  // back on screen, its bottom on the bottom edge
    EXPECT_NEAR(chord(1)->getPositionY(), secondY + overshoot, 0.01);
    ChordNode* newest = layer_->getChords().back().get();
    // The placement cursor has to rise with the tiles, or the next one added would overlap the
    // newest.
    EXPECT_NEAR(layer_->getPlacementY(), newest->getPositionY() + newest->getHeight(), 0.01);
    EXPECT_TRUE(gameOverAt_.empty());
    EXPECT_FALSE(logContains("Game Over!"));

    step(0.5);
    ASSERT_EQ(gameOverAt_.size(), 1u);
    // A second of frames, counting the miss frame; the callback sees the count before its own frame.
    EXPECT_NEAR(gameOverAt_[0] - missFrame, 59, 1);
    EXPECT_TRUE(logContains("Game Over!"));
    EXPECT_TRUE(layer_->getIsGameOver());
    tap(touchPoint(first));
    EXPECT_FALSE(first->getIsPlayStarted());
    // Two more seconds bring neither a second callback nor any movement: the sequence runs once
    // and then rests.
    step(2.0);
    EXPECT_EQ(gameOverAt_.size(), 1u);
    EXPECT_NEAR(first->getPositionY(), 0.0f, 0.01);
}

TEST_F(ChordLayerTest, AMissInTheFrameOfARemovalStillAddsTheReplacement) {
    // A 0.5-eighth tile must be played; the tile after it is missed just when the played one leaves.
    field({{0, 0.5f, 60},
           {0, 0.5f, 62},
           {0, 1, 64},
           {0, 1, 65},
           {0, 1, 67},
           {0, 1, 69},
           {0, 1, 71},
           {0, 1, 72},
           {0, 1, 74},
           {0, 1, 76},
           {0, 1, 77}});
    startAndCountDown();
    play(0);
    // Tile 0 (160 high at 640) leaves at y <= -160; tile 1 at 800 misses at y <= -160 as well: same frame.
    ASSERT_TRUE(runGameUntil([&] { return layer_->getIsGameOver(); }));
    EXPECT_EQ(chord(0), nullptr);
    EXPECT_EQ(layer_->getChords().size(), 9u);
    // Tile 0 has gone and tile 9 stands behind tiles 1 to 8, which makes nine again.
    EXPECT_EQ(layer_->getChords().back()->getChordIndex(), 9);
}

TEST_F(ChordLayerTest, TheLastNoteOfAPassRestartsTheAccompanimentAndCountsThePass) {
    makeSong({{0, 1, 60}, {0, 1, 62}, {0, 1, 64}}, 40);
    // Made without field(), which would build its own song in place of this one, so the one
    // callback needed is attached by hand.
    layer_ = makeField();
    layer_->setPlayTimesCallback([this](ChordLayer*, int times) { passes_.push_back(times); });
    MIDISong* song = CSingleton<MidiSongsManager>::getInstance()->getCurrentSong();
    startAndCountDown();
    EXPECT_TRUE(chord(2)->getIsLastChord());
    EXPECT_TRUE(chord(5)->getIsLastChord());
    EXPECT_EQ(chord(3)->getStartMIDINode()->note, 60);  // the melody loops
    play(0);
    play(1);
    play(2);
    // The tile may already have scrolled out and been dropped, so null is tested before it is
    // asked whether it has ended.
    ASSERT_TRUE(runGameUntil([&] { return chord(2) == nullptr || chord(2)->getIsPlayEnded(); }));
    EXPECT_EQ(passes_, (std::vector<int>{1}));
    EXPECT_EQ(layer_->getCurSongPlayedTimes(), 1);
    // Over a second of play has passed since the countdown, so such a low clock is possible only
    // if the pass restarted it.
    EXPECT_LT(song->getSongClock(), 0.1);
}

TEST_F(ChordLayerTest, AccompanimentFollowsTheSpeedRatioAndStandsStillDuringTheCountdown) {
    makeSong(shortNotes(20), 40);
    // The second value is the pace of the accompaniment: at 2, half a second of play moves the
    // song's clock by a full second, as checked below.
    setSpeed(kSpeed, 2.0f);
    layer_ = makeField();
    MIDISong* song = CSingleton<MidiSongsManager>::getInstance()->getCurrentSong();
    layer_->startGame();
    step(2.0);
    EXPECT_EQ(song->getSongClock(), 0.0);
    // Crosses the end of the countdown at 2.1. The clock is read only now, so the next measurement
    // covers pure playing time.
    step(0.15);
    const double at = song->getSongClock();
    step(0.5);
    EXPECT_NEAR(song->getSongClock() - at, 1.0, 0.02);
    int accompaniment = 0;
    for (const auto& call : host().callsTo("sendNoteOn")) {
        // The first argument is the channel. The accompaniment is on channel 1, and only its notes
        // are counted.
        accompaniment += std::get<int>(call.args[0]) == 1;
    }
    EXPECT_GE(accompaniment, 2);
    layer_->stopGame();
    const double stopped = song->getSongClock();
    step(1.0);
    // Compared exactly, since a stopped clock must not move at all.
    EXPECT_EQ(song->getSongClock(), stopped);
}

TEST_F(ChordLayerTest, EachTileIsAsLongAsItsNoteAndMeetsTheBeatLineWithItsAccompaniment) {
    // A melody that opens with a rest, then a note after a four-eighth rest, a note with a controller
    // inside it, and a note after a pitch bend; the rests ride on the note-ons' own deltas. The
    // accompaniment (channel 1) strikes key 40 + i at the moment melody note i starts.
    constexpr uint32_t kEighth = 240;
    hqtest::smf::Track conductor;
    conductor.tempo(0, 500000).end();
    hqtest::smf::Track melody;
    melody.program(0, 0, 40);
    melody.on(2 * kEighth, 0, 60).off(kEighth, 0, 60);                                   // rest 2, length 1
    melody.on(4 * kEighth, 0, 62).off(kEighth, 0, 62);                                   // rest 4, length 1
    melody.on(0, 0, 64).control(kEighth / 2, 0, 11, 90).off(kEighth / 2, 0, 64);         // controller inside
    melody.raw(kEighth, {0xE0, 0x00, 0x50}).on(kEighth, 0, 65).off(kEighth / 2, 0, 65);  // after a bend
    melody.end();
    // Start of each melody note in eighths: rest 2; then 2 + 1 + 4 = 7; the third follows at once
    // at 8; it ends at 9, the bend comes at 10 and the last note at 11.
    const uint32_t starts[] = {2 * kEighth, 7 * kEighth, 8 * kEighth, 11 * kEighth};
    hqtest::smf::Track band;
    band.program(0, 1, 0);
    uint32_t at = 0;
    for (int i = 0; i < 4; ++i) {
        // Event times count from the event before, so the end of the previous strike is subtracted
        // from each start.
        band.on(starts[i] - at, 1, 40 + i).off(kEighth / 4, 1, 40 + i);
        at = starts[i] + kEighth / 4;
    }
    band.end();
    useSong(hqtest::smf::file(1, 480, {conductor, melody, band}));

    const float speed = 4 * kU;  // the song's own pace: 120 bpm is four eighths a second
    setSpeed(speed);
    layer_ = makeField();
    MIDISong* song = CSingleton<MidiSongsManager>::getInstance()->getCurrentSong();
    startAndCountDown();
    // Rests do not lengthen a tile, and the controller in the middle of the third note does not
    // split it: its two halves still make one eighth.
    const float lengths[] = {1.0f, 1.0f, 1.0f, 0.5f};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(chord(i), nullptr);
        EXPECT_FLOAT_EQ(chord(i)->getTileLength(), lengths[i]) << i;
    }

    // Frame by frame: every tile of the first pass stands as far above the beat line (half the field, where
    // placement starts) as its note-on lies ahead of the accompaniment's clock, and each accompaniment
    // note-on goes out in the frame in which its tile's bottom edge reaches the line.
    const float beatLine = 2 * kU;
    const double frame = 1.0 / 60;
    size_t struck = 0;
    bool tapped[4] = {};
    // At most 300 frames, or five seconds; the last note starts after 11 eighths, at 2.75 seconds.
    for (int f = 0; f < 300 && !tapped[3]; ++f) {
        step(frame);
        ASSERT_FALSE(layer_->getIsGameOver()) << f;
        for (int i = 0; i < 4; ++i) {
            ChordNode* c = chord(i);
            if (c == nullptr || c->getIsPlayStarted()) {
                continue;
            }
            // Seconds until the note starts, by the song's clock. Tile 1 starts at 1.75 seconds,
            // so when the clock shows 0.75 it must stand 1280 points above the line.
            const double ahead = c->getStartMIDINode()->time - song->getSongClock();
            EXPECT_NEAR(c->getPositionY() - beatLine, speed * ahead, 0.05) << "tile " << i << " frame " << f;
        }
        std::vector<int> keys;
        for (const auto& call : host().callsTo("sendNoteOn")) {
            if (std::get<int>(call.args[0]) == 1) {
                keys.push_back(std::get<int>(call.args[1]));
            }
        }
        // The recorded calls are gathered anew each frame, and struck remembers how many were
        // handled before, so every note-on is examined once, in the frame it went out.
        for (; struck < keys.size(); ++struck) {
            const int i = keys[struck] - 40;
            ASSERT_EQ(i, static_cast<int>(struck));
            const float y = chord(i)->getPositionY();
            // The note may come about a millisecond early, which is 1.4 points at this speed, but
            // not later than one frame's scroll past the line.
            EXPECT_LE(y, beatLine + speed * 0.0011f) << i;
            EXPECT_GT(y, beatLine - speed * frame) << i;
            // Played as soon as it is struck; an untouched tile would go on down and end the run
            // as a miss.
            tap(touchPoint(chord(i)), i);
            EXPECT_TRUE(chord(i)->getIsPlayStarted()) << i;
            tapped[i] = true;
        }
    }
    EXPECT_EQ(struck, 4u);
}

TEST_F(ChordLayerTest, APlayersPianoPieceGivesEveryNoteATileInStepWithItsAccompaniment) {
    // A real piano piece with no string track, prepared as the songs folder prepares it, played by the bot
    // for 40 seconds: every tile stays as far above the beat line as its note lies ahead of the
    // accompaniment's clock, the run is never lost, and each tile is as long as the note it plays.
    const std::string path = std::string(HQ_TESTDATA_DIR) + "/midi/midly__Clementi.mid";
    // Without the file the test is skipped and not failed, so the suite also runs where the music
    // is not installed.
    if (!std::ifstream(path).good()) {
        GTEST_SKIP() << "no MIDI corpus file " << path;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> playable;
    std::string reason;
    ASSERT_TRUE(playableOwnSong(file, playable, reason)) << reason;
    MIDISong* song = useSong(playable);
    ASSERT_GT(song->getMelodyPairCount(), 100);
    // Two eighths make a beat: with a beat of half a second this gives 4 eighths, and so a speed
    // of 1280 points a second.
    const float eighthsPerSecond = static_cast<float>(2.0 / song->getFirstBeatTime());
    setSpeed(eighthsPerSecond * kU);
    layer_ = makeField();
    startAndCountDown();
    desktop::Autoplay bot;
    const float beatLine = 2 * kU;
    int checked = 0;
    for (int f = 0; f < 40 * 60; ++f) {
        // The bot acts on the field as the last frame left it, before the next one moves the
        // tiles, as a player would.
        bot.advance(layer_);
        step(1.0 / 60);
        ASSERT_FALSE(layer_->getIsGameOver()) << f;
        for (const auto& c : layer_->getChords()) {
            // Tiles from the pair count upwards belong to the next pass. Their note times start
            // from zero again, so comparing them with the present clock would mean nothing.
            if (c->getIsPlayStarted() || c->getChordIndex() >= song->getMelodyPairCount()) {
                continue;  // touched, or of the next pass (the clock restarts with it)
            }
            const double ahead = c->getStartMIDINode()->time - song->getSongClock();
            ASSERT_NEAR(c->getPositionY() - beatLine, eighthsPerSecond * kU * ahead, 0.5)
                << "tile " << c->getChordIndex() << " frame " << f;
            ++checked;
        }
    }
    bot.release();
    EXPECT_GT(layer_->getCurChordPlayedIndex(), 100);
    // Makes sure the comparison above really ran and that the loop did not just skip its tiles.
    EXPECT_GT(checked, 1000);
}

TEST_F(ChordLayerTest, StartingAgainKeepsTheTilesAndCountsDownBeforeScrolling) {
    field(shortNotes(30));
    startAndCountDown();
    play(0);
    layer_->stopGame();
    EXPECT_FALSE(layer_->getIsStarted());
    const float y = chord(1)->getPositionY();
    const float cursor = layer_->getPlacementY();
    step(1.0);
    EXPECT_EQ(chord(1)->getPositionY(), y);
    layer_->startGame();
    // Starting again must not lay new tiles over those still standing, so the cursor is where it
    // was.
    EXPECT_EQ(layer_->getPlacementY(), cursor);
    step(2.0);
    EXPECT_EQ(chord(1)->getPositionY(), y);
    step(0.2);
    EXPECT_LT(chord(1)->getPositionY(), y);
    // Play goes on with tile 1, the one after the last played; the order does not begin again from
    // tile 0.
    play(1);
    EXPECT_EQ(layer_->getCurChordPlayedIndex(), 1);
}

TEST_F(ChordLayerTest, GuideStopsEachTileAtOneUnitAndWaitsForTheTouchUnderTheOverlay) {
    field({{0, 1, 60}, {0, 2, 62}}, true);
    layer_->startNewGuide();
    // Two notes give two tiles: unlike a normal run, the guide does not loop the melody to fill
    // the field.
    ASSERT_EQ(layer_->getChords().size(), 2u);
    EXPECT_FLOAT_EQ(chord(0)->getPositionY(), kU);  // a quarter of the window height
    EXPECT_TRUE(layer_->getIsStarted());

    // The first tile starts at U: it waits at once.
    frames(1);
    EXPECT_TRUE(layer_->isGuideWaiting());
    tap(touchPoint(chord(0)));  // before the overlay: nothing
    EXPECT_FALSE(chord(0)->getIsPlayStarted());
    // The overlay comes half a second after the tile stops: it is still absent at 0.45 and present
    // 0.1 seconds later.
    step(0.45);
    EXPECT_EQ(scene_->getChildByName("guideLayer"), nullptr);
    step(0.1);
    auto* guide = dynamic_cast<GuideLayer*>(scene_->getChildByName("guideLayer"));
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->getLocalZOrder(), 1001);
    EXPECT_EQ(guide->getGuideType(), GUIDE_TYPE_TAP);
    EXPECT_EQ(guide->getClipPos(), chord(0)->getPosition());
    EXPECT_FLOAT_EQ(guide->getClipRadius(), 100);
    // The opening is 100 wide and centred on the tile, and reaches 20 points above its top: from
    // 320 up to 660.
    EXPECT_EQ(guide->getClipRect(), engine::Rect(chord(0)->getPositionX() - 50, kU, 100, kU + 20));
    tap(engine::Vec2(40, 1200));  // a touch on the overlay away from the tile
    EXPECT_NE(scene_->getChildByName("guideLayer"), nullptr);

    // Now the same touch counts. It plays the tile, removes the overlay and moves the guide to its
    // next step together.
    tap(touchPoint(chord(0)));
    EXPECT_TRUE(chord(0)->getIsPlayStarted());
    EXPECT_EQ(scene_->getChildByName("guideLayer"), nullptr);
    EXPECT_EQ(layer_->getGuideStep(), 1);
    EXPECT_TRUE(scores_.empty());

    // The long tile comes down to U and waits just above it.
    ASSERT_TRUE(runGameUntil([&] { return layer_->isGuideWaiting(); }));
    ChordNode* second = chord(1);
    EXPECT_GT(second->getPositionY(), kU);
    // The tile stops before the frame that would take it to U or below, so it waits less than one
    // frame's travel above.
    EXPECT_LT(second->getPositionY(), kU + kSpeed / 60 + 0.01f);
    step(0.55);
    // Looked up again, because the first overlay was removed and the old pointer must not be used.
    guide = dynamic_cast<GuideLayer*>(scene_->getChildByName("guideLayer"));
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->getGuideType(), GUIDE_TYPE_HOLD);
    touchBegan(1, touchPoint(second));
    ASSERT_TRUE(runGameUntil([&] { return second->getIsPlayEnded(); }));
    touchEnded(1, touchPoint(second));
    // The end of the last tile does not finish the guide by itself; the callback comes in a later
    // frame, by when the tiles have been cleared away.
    EXPECT_EQ(guideFinished_, 0);
    ASSERT_TRUE(runGameUntil([&] { return guideFinished_ > 0; }));
    EXPECT_TRUE(layer_->getChords().empty());
    EXPECT_TRUE(scores_.empty());
    EXPECT_TRUE(passes_.empty());
}

}  // namespace
