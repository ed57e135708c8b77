// The soak: the bot plays song after song on the built package (the tutorial, the first song, then replay
// from the results each time), and what the engine holds on each song's results, once they have settled,
// must stay flat from the second song on: live nodes, timers, listeners, observers, action targets and
// textures in the later songs no more than in the earlier ones, resident memory within a margin of that (not
// checked under the address or thread sanitizer, whose allocators hold freed memory back on purpose).
// HQ_SOAK_SONGS sets the number of songs (default 12), HQ_SOAK_SONG_TILES the tiles each is played for before
// the bot lets one pass (default 40).

#include <malloc.h>

#include <vector>

#include "ProofFixture.h"
#include "desktop/Autoplay.h"
#include "engine/Button.h"
#include "engine/Random.h"
#include "engine/Sanitizers.h"
#include "game/ChordLayer.h"
#include "home/TabUiControl.h"
#include "songdata/GameData.h"

namespace {

constexpr bool kResidentMemoryIsMeaningful = !engine::kAddressSanitizer && !engine::kThreadSanitizer;

// Allocator pools and caches settle over the first songs; a leak per song shows as a steady climb well
// beyond this.
constexpr long kResidentMarginKiB = 6 * 1024;

class SoakTest : public proof::ProofFixture {};

TEST_F(SoakTest, WhatTheEngineHoldsStaysFlatFromTheSecondSongOn) {
    const int songs = static_cast<int>(proof::envNumber("HQ_SOAK_SONGS", 12));
    const int tiles = static_cast<int>(proof::envNumber("HQ_SOAK_SONG_TILES", 40));
    useBuiltPackage();
    // As the game's process does (desktop/main.cpp): images of 256 KiB and more get mappings of their own,
    // so that the results' pictures, decoded again for each song once a new run has let them go, give
    // their memory back when they go rather than staying in the allocator's heaps.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    GameApplication app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    engine::seedRandom(proof::runSeed());
    ASSERT_TRUE(framesUntil([&] { return dynamic_cast<GameScene*>(running()) != nullptr; }));

    desktop::Autoplay bot;
    std::vector<proof::Census> census;
    for (int song = 0; song < songs; ++song) {
        SCOPED_TRACE("song " + std::to_string(song + 1));
        engine::RefPtr<GameScene> game(dynamic_cast<GameScene*>(running()));
        ASSERT_NE(game.get(), nullptr) << "no song running but " << sceneKind();
        if (song == 0) {  // the tutorial comes first on a first launch, the first song in the same scene
            ASSERT_TRUE(runGameUntil(
                [&] {
                    bot.advance();
                    return !game->getIsInGuideMode();
                },
                60.0));
        }
        ChordLayer* layer = game->getChordLayer();
        ASSERT_NE(layer, nullptr);
        // Every song ends after the same tiles, so that its results show the same score.
        const int last = layer->getCurChordPlayedIndex() + tiles;
        ASSERT_TRUE(runGameUntil(
            [&] {
                bot.advance();
                return layer->getCurChordPlayedIndex() >= last || layer->getIsGameOver();
            },
            600.0));
        ASSERT_FALSE(layer->getIsGameOver()) << "the bot lost the run";
        bot.release();
        ASSERT_TRUE(runGameUntil([&] { return dynamic_cast<GameOverScene*>(running()) != nullptr; }, 30.0));
        game = nullptr;
        step(3.0);
        auto* results = dynamic_cast<GameOverScene*>(running());
        census.push_back(proof::Census::take());  // census[k]: on the results of song k + 1
        tapNode(results->getTabBar()->getTab(GameOverScene::kTabReplay)->button);
        ASSERT_TRUE(framesUntil([&] { return dynamic_cast<GameScene*>(running()) != nullptr; }));
    }

    for (size_t i = 0; i < census.size(); ++i) {
        RecordProperty("after song " + std::to_string(i + 1), census[i].describe());
    }
    // The results differ a little with the score and the player's progress (the stars shown, a crown
    // first earned on a later pass, whose image is then cached), so the songs settle into a range rather
    // than one figure: what the results held over the first half of the songs after the first bounds the
    // second half. A leak of anything per song climbs past that bound.
    ASSERT_GE(census.size(), 6u) << "the soak needs six songs or more";
    const size_t half = 1 + (census.size() - 1) / 2;
    proof::Census bound = census[1];
    for (size_t i = 2; i < half; ++i)
        bound.widen(census[i]);
    for (size_t i = half; i < census.size(); ++i) {
        const proof::Census& later = census[i];
        SCOPED_TRACE("after song " + std::to_string(i + 1) + ": " + later.describe() +
                     "; at most: " + bound.describe());
        EXPECT_LE(later.nodes, bound.nodes);
        EXPECT_LE(later.timers, bound.timers);
        EXPECT_LE(later.listeners, bound.listeners);
        EXPECT_LE(later.observers, bound.observers);
        EXPECT_LE(later.actionTargets, bound.actionTargets);
        EXPECT_LE(later.textures, bound.textures);
        if (kResidentMemoryIsMeaningful) {
            EXPECT_LE(later.residentKiB, bound.residentKiB + kResidentMarginKiB);
        }
    }
}

}  // namespace
