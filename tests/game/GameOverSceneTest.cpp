/*
 * Puts the results scene on the director's stack with chosen score, stars, song and timing, then
 * checks what it saves, shows, sounds and does when its tabs are used. Most tests go through
 * `show`, which pushes the results over a plain scene and runs one frame. After that they read the
 * scene's nodes, the settings, the recorded host calls or the director's scene count. Song
 * records, settings, game data and the director are shared by the process, so tests that loop over
 * several cases reset what an earlier case left behind.
 */
#include "game/GameOverScene.h"

#include "game/GameScene.h"
#include "game/ResultFigures.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <string_view>

#include "engine/Button.h"
#include "engine/Label.h"
#include "engine/LabelAtlas.h"
#include "engine/NotificationCenter.h"
#include "engine/Scene.h"
#include "game/StarSingleView.h"
#include "game/StarsView.h"
#include "home/HomeScene.h"
#include "home/TabUiControl.h"
#include "platform/CPlatformDelegate.h"
#include "songdata/SongRecord.h"
#include "support/game/UiTestFixture.h"

namespace {

// The host class that the fixture accepts and on which it registers the banner height method.
constexpr const char* kToolkit = "cn/brimvale/toolkit/FunctionLibrary";

class GameOverSceneTest : public UiTestFixture {
  protected:
    void SetUp() override {
        UiTestFixture::SetUp();
        host().acceptClass(kToolkit);
        // The score is drawn from this picture, so it is written for every test, including those
        // that never call `usePackagedArt`.
        writePackagePng("img/number/game_over.png", 1420, 204);
    }
    // Song 12 ("Canon") in the catalogue, with `saved` as its saved record.
    SongRecord* addSong(const std::string& saved) {
        // The saved text goes into the settings before the catalogue is read, so that the record
        // comes up with its best already set. An empty `saved` writes nothing and leaves an
        // existing entry as it is.
        if (!saved.empty()) {
            engine::Settings::instance().setString("song_record_12", saved);
        }
        SongRecordManager* records = CSingleton<SongRecordManager>::getInstance();
        records->readSongs(
            R"({"song_list":[{"index":1,"id":12,"midi":"songs/canon.mid","nameEN":"Canon","nameCN":"Canon",)"
            R"("icon":"canon.png","speed":4,"level":1,"starsGrade":[3,3]}]})");
        return records->getRecord(12);
    }
    /// A run's timing: `perfect` touches on the beat, `good` ones 100 ms late.
    static TimingTally tallyOf(int perfect, int good) {
        // The mean lateness follows from the two counts: 30 touches at 0 ms and 10 at 100 ms give
        // 1000 / 40 = 25 ms.
        TimingTally tally;
        for (int i = 0; i < perfect; ++i) {
            tally.add(0.0f);
        }
        for (int i = 0; i < good; ++i) {
            tally.add(0.1f);
        }
        return tally;
    }
    void bannerHeight(float height) {
        // Inside the lambda `height` is a reference to the member `bannerHeight_`, not the
        // parameter. The host method therefore answers with the value the member has when it is
        // called, which is why the assignment can follow the registration.
        host().registerMethod(kToolkit, "getBannerHeight", "()F",
                              [&height = bannerHeight_](std::span<const engine::HostValue>) {
                                  return engine::HostValue(height);
                              });
        bannerHeight_ = height;
    }
    // The results over a scene standing in for the home scene, one frame after being pushed.
    GameOverScene* show(SongRecord* record, int score, int stars, const TimingTally& tally = {}) {
        // The plain scene runs first so that the results have something to pop back to, giving a
        // scene count of 2. The results are given their data before the push because they save and
        // build on entering; the frame afterwards makes them the running scene. `record` may be
        // null, for results without a song.
        below_ = engine::Scene::create();
        runScene(below_);
        GameOverScene* scene = GameOverScene::create();
        EXPECT_NE(scene, nullptr);
        scene->setSongRecord(record);
        scene->setScore(score);
        scene->setStarsCount(stars);
        scene->setTimingTally(tally);
        engine::Director::instance().pushScene(scene);
        frames(1);
        return scene;
    }
    // Looks through direct children only, in child order, and returns the first of type T or null.
    // Nodes nested deeper are not found.
    template <typename T>
    static T* childOfType(engine::Node* parent) {
        for (engine::Node* child : parent->getChildren()) {
            if (auto* found = dynamic_cast<T*>(child)) {
                return found;
            }
        }
        return nullptr;
    }
    engine::Vec2 tabCentre(GameOverScene* scene, int index) {
        return centreOf(scene->getTabBar()->getTab(index)->button);
    }

    // Read through a reference by the registered host method, so it holds what the host reports
    // now.
    float bannerHeight_ = 0.0f;
    engine::Scene* below_ = nullptr;  // the scene under the results
};

// Score and stars are compared separately. The saved 500 beats this run's 300 and stays, while 3
// stars beat the saved 2, so "500;2;1;1" becomes "500;3;1;1". The label still shows the run's own
// 300.
TEST_F(GameOverSceneTest, KeepsTheBestResultAndShowsThisRunsScore) {
    SongRecord* record = addSong("500;2;1;1");
    GameOverScene* scene = show(record, 300, 3);
    EXPECT_EQ(record->getBestScore(), 500);
    EXPECT_EQ(record->getBestStars(), 3);
    EXPECT_EQ(engine::Settings::instance().getString("song_record_12"), "500;3;1;1");
    auto* score = childOfType<engine::LabelAtlas>(scene);
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->getString(), "300");
    EXPECT_EQ(score->getPosition(), engine::Vec2(360, 704));
    auto* name = childOfType<engine::Label>(scene);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getString(), "Canon");
    EXPECT_EQ(name->getTextColor(), (engine::Color4B{199, 224, 246, 255}));

    // Entering again (after something covered the results) neither saves nor builds twice.
    const size_t children = scene->getChildrenCount();
    engine::Director::instance().pushScene(engine::Scene::create());
    frames(1);
    engine::Director::instance().popScene();
    frames(1);
    EXPECT_EQ(scene->getChildrenCount(), children);
}

// A new best score and new best stars land in the settings file in one replacement, so a kill during the
// save keeps both or neither. Every write makes a temporary file of a new name in the data directory, so
// counting those counts the writes.
TEST_F(GameOverSceneTest, ABetterScoreAndBetterStarsAreSavedInOneReplacement) {
    SongRecord* record = addSong("500;2;1;1");
    // The watch is set up after `addSong`, so the test's own settings write is not counted.
    // Non-blocking mode makes `read` fail once the queue is empty, which ends the loop below
    // instead of hanging it.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dataDir().c_str(), IN_CREATE), 0);
    show(record, 900, 3, tallyOf(30, 10));
    int writes = 0;
    // Aligned for `inotify_event` because the bytes are read through a pointer to that type.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string_view(event->name).starts_with("settings.xml.tmp-")) {
                ++writes;
            }
            // Events vary in size: a fixed header followed by `len` bytes of name, padding
            // included. Stepping by the header alone would land inside the name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(engine::Settings::instance().getString("song_record_12"), "900;3;1;1");
    // The timing of the run that set the best goes in the same write, under its own key.
    EXPECT_EQ(engine::Settings::instance().getString("song_timing_12"), "30;10;0;0;25");
}

TEST_F(GameOverSceneTest, TheBestShowsBesideThisRunWithNewBestOnlyWhenRaisedAndTheTimingUnderIt) {
    usePackagedArt();
    // An empty `shares` means that neither timing label may exist. `newBest` also decides whether
    // the timing is expected in the settings.
    struct Case {
        int score;
        TimingTally tally;
        std::string best;
        bool newBest;
        std::string shares, mean;
    };
    const Case cases[] = {
        {300, tallyOf(3, 1), "Best 500", false, "Perfect 75%  ·  Good 25%", "on average 25 ms late"},
        {900, tallyOf(1, 1), "Best 900", true, "Perfect 50%  ·  Good 50%", "on average 50 ms late"},
        {0, {}, "Best 500", false, "", ""},  // a run without touches shows no timing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        // The case with 900 points saves a timing. Without this removal the entry would still be
        // there in the next case, where none may be written.
        engine::Settings::instance().remove("song_timing_12");
        GameOverScene* scene = show(addSong("500;2;1;1"), c.score, 1, c.tally);
        ResultFigures* figures = scene->getFigures();
        ASSERT_NE(figures, nullptr);
        ASSERT_NE(figures->getBestLabel(), nullptr);
        EXPECT_EQ(figures->getBestLabel()->getString(), c.best);
        EXPECT_EQ(figures->getNewBestLabel() != nullptr, c.newBest);
        if (c.newBest) {
            EXPECT_EQ(figures->getNewBestLabel()->getString(), "New best!");
        }
        EXPECT_EQ(engine::Settings::instance().has("song_timing_12"), c.newBest);
        if (c.shares.empty()) {
            EXPECT_EQ(figures->getSharesLabel(), nullptr);
            EXPECT_EQ(figures->getMeanLabel(), nullptr);
        } else {
            ASSERT_NE(figures->getSharesLabel(), nullptr);
            EXPECT_EQ(figures->getSharesLabel()->getString(), c.shares);
            EXPECT_EQ(figures->getMeanLabel()->getString(), c.mean);
        }
        // Dropping the manager makes the next `addSong` build a new one, which reads the record
        // from the settings again instead of keeping this case's best.
        CSingleton<SongRecordManager>::releaseInstance();
    }
    // The sign gives the direction, negative being early, and a mean as small as 4 ms is reported
    // as on the beat.
    EXPECT_EQ(ResultFigures::meanText(-40), "on average 40 ms early");
    EXPECT_EQ(ResultFigures::meanText(4), "right on the beat on average");
}

TEST_F(GameOverSceneTest, ALongTitleShrinksToItsBanner) {
    usePackagedArt();
    for (const std::string name :
         {"Canon", "The Blue Danube, Waltz from the Beautiful Blue Danube, Opus 314"}) {
        SCOPED_TRACE(name);
        SongRecord* record = addSong("");
        record->setDisplayName(name);
        GameOverScene* scene = show(record, 10, 0);
        engine::Label* title = scene->getTitleLabel();
        ASSERT_NE(title, nullptr);
        // The label is shrunk by its scale, so its content width alone would still be the full,
        // unshrunk width.
        const float shown = title->getContentSize().width * title->getScaleX();
        EXPECT_LE(shown, GameOverScene::kTitleMaxWidth + 0.01f);
        // A title that fits keeps its scale of 1; only the long one is reduced.
        EXPECT_EQ(title->getScale() < 1.0f, name != "Canon");
        CSingleton<SongRecordManager>::releaseInstance();
    }
}

// 900 would beat the saved 100, so an unchanged record shows that nothing was saved. The score is
// still displayed, since it doesn't depend on a song.
TEST_F(GameOverSceneTest, WithoutASongNothingIsSavedAndNoNameShows) {
    SongRecord* record = addSong("100;0;0;1");
    GameOverScene* scene = show(nullptr, 900, 2);
    EXPECT_EQ(record->getBestScore(), 100);
    EXPECT_EQ(childOfType<engine::Label>(scene), nullptr);
    EXPECT_EQ(childOfType<engine::LabelAtlas>(scene)->getString(), "900");
}

TEST_F(GameOverSceneTest, FanfareAndBurstAfterAFifthOfASecondThenTheStarsLight) {
    usePackagedArt();
    GameOverScene* scene = show(addSong(""), 10, 2);
    StarsView* stars = scene->getStarsView();
    EXPECT_EQ(stars->getChildrenCount(), 0u) << "not shown before the effect";
    // The effect is due at 0.2 s. This step stops short of it and the next, reaching 0.25 s, goes
    // past it.
    step(0.1);
    EXPECT_EQ(soundsStartingWith("effect music/over.mp3"), 0);
    step(0.15);
    EXPECT_EQ(soundsStartingWith("effect music/over.mp3"), 1);
    EXPECT_EQ(scene->getStarEffect()->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(stars->getChildrenCount(), 0u);
    // The effect lasts 17 x 0.05 = 0.85 s and so ends about 1.05 s in; this step reaches 1.15 s.
    // All three icons then exist, but with two stars only the first two are lit and have a splash.
    step(0.9);  // 17 frames of 0.05 s
    ASSERT_EQ(stars->getChildrenCount(), 3u);
    EXPECT_TRUE(stars->getIcon(0)->getIsEnable());
    EXPECT_TRUE(stars->getIcon(1)->getIsEnable());
    EXPECT_FALSE(stars->getIcon(2)->getIsEnable());
    EXPECT_NE(stars->getIcon(0)->getGoldSplash(), nullptr);
    EXPECT_EQ(stars->getIcon(2)->getGoldSplash(), nullptr);
    step(1.0);
    EXPECT_EQ(stars->getIcon(2)->getOpacity(), 255);
    EXPECT_EQ(soundsStartingWith("effect music/over.mp3"), 1);
}

TEST_F(GameOverSceneTest, TheFanfareObeysTheSoundSwitchAndTheStarsComeWithoutEffectFrames) {
    // Switched off before the results are shown, so the fanfare is already muted when its moment
    // comes.
    Audio::getInstance()->setSoundCanPlay(false);
    GameOverScene* scene = show(nullptr, 0, 1);
    step(0.3);
    EXPECT_EQ(soundsStartingWith("effect music/over.mp3"), 0);
    EXPECT_EQ(scene->getStarsView()->getChildrenCount(), 0u) << "no icon frames in this package";
    EXPECT_EQ(scene->getStarEffect()->getNumberOfRunningActions(), 0u);
}

TEST_F(GameOverSceneTest, TheTabBarStandsAboveATallBanner) {
    // The bar stands at the reported height plus a margin of 15, but never below 75: 50 gives 65
    // and 60 gives 75, both ending at 75, while 80 gives 95. The case without a host method comes
    // first because the loop never unregisters the method once it is there.
    const struct {
        bool host;
        float reported;
        float y;
    } cases[] = {{false, 0, 75}, {true, 50, 75}, {true, 60, 75}, {true, 80, 95}};
    for (const auto& c : cases) {
        // The height is kept in the shared game data, so it is cleared to stop one case from
        // lifting the bar in the next.
        GameData::getInstance()->setBannerHeight(0);
        if (c.host) {
            bannerHeight(c.reported);
        }
        GameOverScene* scene = show(nullptr, 0, 0);
        EXPECT_FLOAT_EQ(scene->getTabBar()->getPositionY(), c.y) << c.reported;
        EXPECT_FLOAT_EQ(scene->getTabBar()->getPositionX(), 360.0f);
        EXPECT_EQ(scene->getTabBar()->getAnchorPoint(), engine::Vec2(0.5f, 0.0f));
        EXPECT_EQ(scene->getTabBar()->getLocalZOrder(), 2);
        const auto shown = host().callsTo("setBannerVisible");
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(std::get<bool>(shown.back().args.at(0)), true);
    }
}

TEST_F(GameOverSceneTest, ABannerReportedLaterLiftsTheTabBar) {
    bannerHeight(0);
    GameOverScene* scene = show(nullptr, 0, 0);
    EXPECT_FLOAT_EQ(GameData::getInstance()->getBannerHeight(), 15.0f) << "the margin alone";
    EXPECT_FLOAT_EQ(scene->getTabBar()->getPositionY(), 75.0f);
    bannerHeight(100);
    // The notification makes the results ask the host again and move the bar at once, with no
    // frame in between: 100 + 15 = 115.
    engine::Director::instance().getNotificationCenter().postNotification("BannerShow");
    EXPECT_FLOAT_EQ(GameData::getInstance()->getBannerHeight(), 115.0f);
    EXPECT_FLOAT_EQ(scene->getTabBar()->getPositionY(), 115.0f);
}

TEST_F(GameOverSceneTest, TheBannerIsMeasuredInDesignPoints) {
    // A 1080 x 1920 screen showing the 720 x 1280 design: 150 host pixels are 100 points.
    engine::Director::instance().getView().setFrameSize(1080, 1920);
    // The margin is added in host pixels before scaling: (135 + 15) / 1.5 = 100. Scaling first and
    // adding 15 points afterwards would give 105.
    bannerHeight(135);
    GameOverScene* scene = show(nullptr, 0, 0);
    EXPECT_FLOAT_EQ(scene->getTabBar()->getPositionY(), 100.0f);
}

TEST_F(GameOverSceneTest, HomeTabPopsBackToTheHomeSceneOnce) {
    usePackagedArt();
    // Tells the results that a home scene lies below, so the home tab pops instead of replacing.
    GameData::getInstance()->setIsHomeSceneLoaded(true);
    GameOverScene* scene = show(nullptr, 0, 0);
    engine::Director& director = engine::Director::instance();
    ASSERT_EQ(director.getSceneCount(), 2u);
    engine::Button* share = scene->getTabBar()->getTab(GameOverScene::kTabShare)->button;
    EXPECT_FALSE(share->isVisible());
    EXPECT_FALSE(share->isEnabled());
    // The bar is anchored at its bottom centre, here (360, 75), so this point is 61 above its
    // lower edge. A hidden tab must neither click nor change the scene.
    tap({360, 75 + 61});  // where only the hidden share tab lies
    EXPECT_EQ(director.getSceneCount(), 2u);
    EXPECT_EQ(clickSounds(), 0);

    tap(tabCentre(scene, GameOverScene::kTabHome));
    EXPECT_EQ(clickSounds(), 1) << "one click: the tab bar's";
    EXPECT_EQ(director.getSceneCount(), 1u);
    // Only one scene is left by now. Acting on either call would pop or replace it, so both must
    // be ignored once a tab has been taken.
    scene->onTabActived(GameOverScene::kTabHome);  // a second tab before the scene has gone
    scene->onTabActived(GameOverScene::kTabReplay);
    EXPECT_EQ(director.getSceneCount(), 1u);
    EXPECT_FALSE(director.hasEnded());
}

TEST_F(GameOverSceneTest, HomeTabWithoutTheHomeSceneBelowReplacesTheResultsWithOne) {
    usePackagedArt();
    GameOverScene* scene = show(nullptr, 0, 0);
    engine::Director& director = engine::Director::instance();
    // An unchanged depth tells a replacement from a pop, which would lower it, and from a push,
    // which would raise it.
    const size_t depth = director.getSceneCount();
    tap(tabCentre(scene, GameOverScene::kTabHome));
    frames(1);
    EXPECT_NE(dynamic_cast<HomeScene*>(director.getRunningScene()), nullptr);
    EXPECT_EQ(director.getSceneCount(), depth);
    EXPECT_TRUE(GameData::getInstance()->getIsHomeSceneLoaded());
    EXPECT_FALSE(director.hasEnded());
    EXPECT_EQ(clickSounds(), 1);

    // Results shown on their own (nothing below) get a new home scene too, even once one was made.
    director.reset();
    GameOverScene* alone = GameOverScene::create();
    runScene(alone);
    alone->onTabActived(GameOverScene::kTabHome);
    frames(1);
    EXPECT_FALSE(director.hasEnded());
    EXPECT_EQ(director.getSceneCount(), 1u);
    EXPECT_NE(dynamic_cast<HomeScene*>(director.getRunningScene()), nullptr);
}

TEST_F(GameOverSceneTest, ReplayPlaysTheCurrentSongAgainInPlaceOfTheResults) {
    usePackagedArt();
    SongRecordManager* records = CSingleton<SongRecordManager>::getInstance();
    SongRecord* record = records->getRecords()[0];
    ASSERT_EQ(records->loadSongMIDI(record->getID()), 1);
    GameOverScene* scene = show(record, 10, 1);
    engine::Director& director = engine::Director::instance();
    tap(tabCentre(scene, GameOverScene::kTabReplay));
    EXPECT_EQ(clickSounds(), 1);
    frames(1);
    // The game takes the place of the results, leaving two scenes. The pop below confirms that the
    // lower one is still the original.
    EXPECT_EQ(director.getSceneCount(), 2u);
    auto* game = dynamic_cast<GameScene*>(director.getRunningScene());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->getSongRecord(), record);
    director.popScene();
    frames(1);
    EXPECT_EQ(director.getRunningScene(), below_);
}

TEST_F(GameOverSceneTest, ReplayWithoutASceneBelowReplacesAndWithoutASongStays) {
    usePackagedArt();
    engine::Director& director = engine::Director::instance();
    SongRecordManager* records = CSingleton<SongRecordManager>::getInstance();
    records->setCurSongID(records->getRecords()[0]->getID());
    GameOverScene* alone = GameOverScene::create();
    runScene(alone);
    ASSERT_EQ(director.getSceneCount(), 1u);
    // With a single scene on the stack, replay has to replace it; a pop would end the director.
    alone->onTabActived(GameOverScene::kTabReplay);
    frames(1);
    EXPECT_EQ(director.getSceneCount(), 1u);
    EXPECT_FALSE(director.hasEnded());
    EXPECT_NE(dynamic_cast<GameScene*>(director.getRunningScene()), nullptr);

    // -1 stands for no current song. Replay then logs the reason and leaves the results running.
    records->setCurSongID(-1);
    GameOverScene* stuck = show(nullptr, 0, 0);
    tap(tabCentre(stuck, GameOverScene::kTabReplay));
    frames(1);
    EXPECT_EQ(director.getRunningScene(), stuck);
    EXPECT_TRUE(logContains("no current song to replay"));
}

TEST_F(GameOverSceneTest, LightsSwingWithinTheirArc) {
    GameOverScene* scene = show(nullptr, 0, 0);
    EXPECT_FLOAT_EQ(scene->getLight(0)->getRotation(), 15.0f);
    EXPECT_FLOAT_EQ(scene->getLight(1)->getRotation(), -15.0f);
    EXPECT_TRUE(scene->getLight(1)->isFlippedX());
    // Each light takes 10 s from one end of its arc to the other, the first from 15 to -10 degrees
    // and the second mirrored. A full swing is 20 s, so the later 70 s bring the total to 80 s and
    // both lights back to their start.
    step(10.0);
    EXPECT_NEAR(scene->getLight(0)->getRotation(), -10.0f, 0.5f);
    EXPECT_NEAR(scene->getLight(1)->getRotation(), 10.0f, 0.5f);
    step(70.0);  // four full swings
    EXPECT_NEAR(scene->getLight(0)->getRotation(), 15.0f, 0.5f);
    EXPECT_NEAR(scene->getLight(1)->getRotation(), -15.0f, 0.5f);
}

TEST_F(GameOverSceneTest, RenderedResults) {
    usePackagedArt();
    GameData::getInstance()->setIsHomeSceneLoaded(true);
    TimingTally tally = tallyOf(80, 12);
    // One early touch joins the 80 on the beat and the 12 late ones, so the picture shows three
    // grades.
    tally.add(-0.3f);
    show(addSong("900;2;0;1"), 1234, 5, tally);
    // 0.6 s falls within the effect, which runs from about 0.2 to 1.05 s. The second picture, at
    // 2.5 s, is taken after the stars have lit.
    step(0.6);
    renderRunningScene("game_over_burst.png");
    step(1.9);
    const engine::Image image = renderRunningScene("game_over.png");
    ASSERT_EQ(image.width, 720);
    // The score's digits are drawn in the middle of the stage.
    int bright = 0;
    // Samples every fourth pixel along the score's row, 130 in all, and counts those whose
    // channels sum to more than 450 of 765. More than 10 are needed, so a blank or dark row fails.
    for (int x = 100; x < 620; x += 4) {
        const engine::Color4B c = pixelAt(image, x, 704);
        bright += (c.r + c.g + c.b) > 450 ? 1 : 0;
    }
    EXPECT_GT(bright, 10);
}

TEST_F(GameOverSceneTest, RenderedResultsInChinese) {
    useBuiltPackage();
    hqtest::decodeGameImages();
    engine::FileUtils::instance().setSearchPaths({"", "chinese"});
    hqtest::loadPackageSheets();
    // The language answer and search paths are in place before the results are built, because
    // their texts are chosen then.
    hqtest::answerLanguageQuery(host(), "zh", "CN");
    GameData::getInstance()->setIsHomeSceneLoaded(true);
    TimingTally tally = tallyOf(60, 20);
    tally.add(-0.4f);
    SongRecord* record = addSong("900;2;0;1");
    record->setDisplayName("D大调卡农：为三把小提琴与通奏低音而作的卡农与吉格");
    GameOverScene* scene = show(record, 1500, 3, tally);
    step(2.5);
    renderRunningScene("game_over_zh.png");
    ASSERT_NE(scene->getFigures(), nullptr);
    // The label exists because 1500 beats the saved 900.
    EXPECT_EQ(scene->getFigures()->getNewBestLabel()->getString(), "新纪录！");
}

}  // namespace
