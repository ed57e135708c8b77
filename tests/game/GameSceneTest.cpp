// The game scene: its view, speeds, stars and speed-ups over the passes of a song, the end of a run, the
// tutorial leading into the first catalogue song, and pause and resume. Runs are played by the autoplay bot.

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "PlayFixture.h"
#include "desktop/Autoplay.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/LabelAtlas.h"
#include "engine/NotificationCenter.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "game/BeatLine.h"
#include "game/ChordLayer.h"
#include "game/ChordNode.h"
#include "game/GameOverScene.h"
#include "game/GameScene.h"
#include "game/PlayFeedback.h"
#include "game/ProgressBar.h"
#include "game/StarsView.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/puxHelper.h"
#include "midi/MidiSongsManager.h"
#include "songdata/GameData.h"
#include "songdata/LevelModel.h"
#include "songdata/OwnSongsFolder.h"
#include "songdata/PlayTiming.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"
#include "support/SmfWriter.h"
#include "support/game/GameTestSupport.h"

namespace {

constexpr float kU = 320.0f;

class GameSceneTest : public PlayFixture {
  protected:
    void SetUp() override {
        PlayFixture::SetUp();
        loadSheets();
    }
    /// A catalogue entry for a song of `notes` short notes, with these grades.
    SongRecord* record(const std::vector<int>& grades, int notes, float initSpeed = 8.0f, float grow = 1.0f) {
        // Records live for the process in the game; a scene still on stage may read the one it played.
        if (record_) {
            earlier_.push_back(record_);
            earlierLevels_.push_back(level_);
        }
        level_ = engine::RefPtr<LevelModel>(new LevelModel());
        level_->release();
        level_->setmGrowUpSpeed(grow);
        record_ = engine::RefPtr<SongRecord>(new SongRecord());
        record_->release();
        record_->setStarsGradeCount(static_cast<int>(grades.size()));
        for (size_t i = 0; i < grades.size(); ++i) {
            record_->setStarsGrade(static_cast<int>(i), grades[i]);
        }
        record_->setNotesCount(notes);
        record_->setDefaultSpeed(4.0f);
        record_->setInitSpeed(initSpeed);
        record_->setLevelModel(level_.get());
        std::vector<MelodyNote> melody;
        for (int i = 0; i < notes; ++i) {
            melody.push_back({0.0f, 1.0f, 60 + i % 12});
        }
        makeSong(melody, 8);
        return record_.get();
    }
    /// Pushes a game scene for `songRecord` (or the tutorial) over a plain scene.
    GameScene* push(SongRecord* songRecord, bool guide = false) {
        runScene(engine::Scene::create());
        GameScene* scene = GameScene::create();
        scene->setSongRecord(songRecord);
        scene->setIsInGuideMode(guide);
        engine::Director::instance().pushScene(scene);
        frames(1);
        return scene;
    }
    /// Frames with the bot playing, until `done` or `limit` seconds.
    template <typename Done>
    bool autoplayUntil(Done done, double limit = 60.0) {
        return runGameUntil(
            [&] {
                bot_.advance();
                return done();
            },
            limit);
    }
    float speed() const { return GameData::getInstance()->getBlockMoveSpeed(); }
    /// The tile with running number `index` on the field, or null.
    static ChordNode* tile(ChordLayer* layer, int index) {
        for (const auto& chord : layer->getChords()) {
            if (chord->getChordIndex() == index) {
                return chord.get();
            }
        }
        return nullptr;
    }

    engine::RefPtr<SongRecord> record_;
    engine::RefPtr<LevelModel> level_;
    std::vector<engine::RefPtr<SongRecord>> earlier_;
    std::vector<engine::RefPtr<LevelModel>> earlierLevels_;
    desktop::Autoplay bot_;
};

// What is loaded ahead is what the scene is built from: the background its own random draw picks, whatever
// the seed, and no other; the lanes and the score digits.
TEST_F(GameSceneTest, PreloadedPicturesAreTheOnesTheSceneIsBuiltFrom) {
    engine::TextureCache& textures = engine::TextureCache::instance();
    // One image decoded a frame on this thread: the loads end after a known number of frames however busy
    // the machine is.
    textures.setDecodeOnMainThread(true);
    struct Restore {
        ~Restore() { engine::TextureCache::instance().setDecodeOnMainThread(false); }
    } restore;
    const std::vector<std::string> backgrounds = {"img/game_bg_0.png", "img/game_bg_1.png",
                                                  "img/game_bg_2.png"};
    std::set<std::string> shown;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        // While the pictures load a scene without random draws runs, as the loading scene is in the game
        // (the last run's field would draw tiles).
        runScene(engine::Scene::create());
        for (const std::string& path : backgrounds) {
            textures.removeTextureForKey(path);
        }
        engine::seedRandom(seed);
        GameScene::preloadImages();
        frames(8);  // four images, a frame each
        ASSERT_EQ(textures.getPendingAsyncCount(), 0u);
        std::vector<std::string> loaded;
        for (const std::string& path : backgrounds) {
            if (textures.getTextureForKey(path) != nullptr) {
                loaded.push_back(path);
            }
        }
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_NE(textures.getTextureForKey("img/game_chord.png"), nullptr);
        EXPECT_NE(textures.getTextureForKey("img/number/game_score.png"), nullptr);

        GameScene* scene = push(record({3}, 10));
        engine::Sprite* background = nullptr;
        for (engine::Node* child : scene->getChildren()) {
            if (child->getName().rfind("img/game_bg_", 0) == 0) {
                background = dynamic_cast<engine::Sprite*>(child);
            }
        }
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->getName(), loaded[0]);
        EXPECT_EQ(background->getTexture(), textures.getTextureForKey(loaded[0]));
        shown.insert(loaded[0]);
    }
    EXPECT_EQ(shown.size(), backgrounds.size()) << "every background comes up among these seeds";
}

TEST_F(GameSceneTest, BuildsBackgroundFieldScoreAndStarsThenCountsDown) {
    GameScene* scene = push(record({3, 3}, 30, 6.0f));
    ChordLayer* layer = scene->getChordLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getParent(), scene);
    EXPECT_EQ(layer->getLocalZOrder(), 0);
    EXPECT_FALSE(layer->getIsInGuideMode());
    EXPECT_EQ(layer->getContentSize(), engine::Size(720, 1280));

    bool background = false;
    for (engine::Node* child : scene->getChildren()) {
        if (child->getName().rfind("img/game_bg_", 0) == 0) {
            background = child->getLocalZOrder() == -1 && child->getPosition() == engine::Vec2(360, 640);
        }
    }
    EXPECT_TRUE(background);
    engine::LabelAtlas* label = scene->getScoreLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "0");
    EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0, 0.5f));
    EXPECT_FLOAT_EQ(label->getPositionX(), 21.6f);
    EXPECT_FLOAT_EQ(label->getPositionY(), 1241.6f);
    StarsView* stars = scene->getStarsView();
    ASSERT_NE(stars, nullptr);
    EXPECT_FLOAT_EQ(stars->getPositionX(), 0.888f * 720);
    EXPECT_FLOAT_EQ(stars->getPositionY(), 0.978f * 1280);
    EXPECT_NE(stars->getIcon(2), nullptr);
    EXPECT_EQ(scene->getStarsInterval(), 10);

    // Speeds from the catalogue: natural 4, starting 6 eighths a second.
    GameData* data = GameData::getInstance();
    EXPECT_FLOAT_EQ(data->getBlockMoveSpeedInit(), 4 * kU);
    EXPECT_FLOAT_EQ(data->getBlockMoveSpeed(), 6 * kU);
    EXPECT_FLOAT_EQ(data->getBlockMoveSpeedScaled(), 1.5f);
    EXPECT_FALSE(layer->getIsStarted());
    step(2.2);
    EXPECT_TRUE(layer->getIsStarted());
}

TEST_F(GameSceneTest, GradesThreeAndThreeGiveStarsThenCrownsAndTheSpeedRisesWithEach) {
    GameScene* scene = push(record({3, 3}, 30));
    ChordLayer* layer = scene->getChordLayer();
    std::vector<int> starAt;
    std::vector<float> speeds{speed()};
    ASSERT_TRUE(autoplayUntil([&] {
        if (scene->getStars() > static_cast<int>(starAt.size())) {
            starAt.push_back(layer->getCurChordPlayedIndex());
            speeds.push_back(speed());
        }
        return layer->getCurChordPlayedIndex() >= 95;
    }));
    EXPECT_EQ(starAt, (std::vector<int>{9, 19, 29, 39, 49, 59}));
    for (size_t i = 1; i < speeds.size(); ++i) {
        EXPECT_FLOAT_EQ(speeds[i] - speeds[i - 1], 1.0f * kU) << i;
    }
    // Pass 2 offers no stars; its last note (index 89) speeds the field up once more.
    EXPECT_EQ(scene->getStars(), 6);
    EXPECT_FLOAT_EQ(speed(), speeds.back() + kU);
    EXPECT_FLOAT_EQ(GameData::getInstance()->getBlockMoveSpeedScaled(), speed() / (4 * kU));
    EXPECT_EQ(scene->getStarsView()->getStarsCount(), 6);
    EXPECT_EQ(scene->getScore(), layer->getScore());
    EXPECT_EQ(scene->getScoreLabel()->getString(), std::to_string(layer->getScore()));
    EXPECT_FALSE(layer->getIsGameOver());
    EXPECT_GE(bot_.stats().taps, 95u);
}

TEST_F(GameSceneTest, AGradeOfZeroOrNoGradesOfferNoStarsInThosePasses) {
    struct Case {
        std::vector<int> grades;
        std::vector<int> starAt;
        int speedUps;  // by index 65
    };
    const Case cases[] = {
        {{0, 2}, {44, 59}, 2},
        {{}, {}, 2},  // no grades: only the end of each pass speeds up (indices 29 and 59)
        {{2, 0}, {14, 29}, 2},
    };
    for (const Case& c : cases) {
        GameScene* scene = push(record(c.grades, 30));
        ChordLayer* layer = scene->getChordLayer();
        const float start = speed();
        std::vector<int> starAt;
        ASSERT_TRUE(autoplayUntil([&] {
            if (scene->getStars() > static_cast<int>(starAt.size())) {
                starAt.push_back(layer->getCurChordPlayedIndex());
            }
            return layer->getCurChordPlayedIndex() >= 65;
        }));
        EXPECT_EQ(starAt, c.starAt) << c.grades.size();
        EXPECT_FLOAT_EQ(speed() - start, static_cast<float>(c.speedUps) * kU) << c.grades.size();
        bot_.release();
    }
}

TEST_F(GameSceneTest, APassEndingOnASlidPortTileSpeedsUpOnce) {
    // A long note and a legato short one: seeds until the short one is a port tile, so every pass ends on
    // a slide, whose bonus reaches the scene in a second score report.
    const std::vector<MelodyNote> melody{{0, 3, 60}, {0, 1, 62}};
    uint64_t seed = 1;
    for (;; ++seed) {
        engine::seedRandom(seed);
        makeSong(melody);
        engine::randomInt31();  // the scene draws its background first
        ChordLayer* probe = ChordLayer::create();
        probe->setWidth(720);
        probe->setHeight(1280);
        probe->startGame();
        if (probe->getChords()[1]->getIsPortNode()) {
            break;
        }
        ASSERT_LT(seed, 200u);
    }
    record({}, 2);
    makeSong(melody);
    engine::seedRandom(seed);
    GameScene* scene = push(record_.get());
    ChordLayer* layer = scene->getChordLayer();
    ASSERT_TRUE(layer->getChords()[1]->getIsPortNode());
    const float start = speed();
    ASSERT_TRUE(autoplayUntil([&] { return layer->getCurSongPlayedTimes() >= 1; }));
    EXPECT_EQ(bot_.stats().slides, 1u);
    EXPECT_EQ(scene->getScore(), 1 + 3 + 1 + 5);
    EXPECT_FLOAT_EQ(speed() - start, 1.0f * kU);
}

TEST_F(GameSceneTest, ALostRunGoesToTheResults) {
    GameScene* scene = push(record({3, 3}, 30));
    ChordLayer* layer = scene->getChordLayer();
    ASSERT_TRUE(autoplayUntil([&] { return layer->getCurChordPlayedIndex() >= 12; }));
    ASSERT_TRUE(runGameUntil([&] { return layer->getIsGameOver(); }));  // the bot stops: a miss
    const int score = scene->getScore();
    const int stars = scene->getStars();
    EXPECT_EQ(stars, 1);
    step(0.9);
    EXPECT_EQ(engine::Director::instance().getRunningScene(), scene);
    step(0.2);
    engine::Scene* running = engine::Director::instance().getRunningScene();
    EXPECT_NE(running, scene);
    EXPECT_EQ(engine::Director::instance().getSceneCount(), 2u);  // the results take the game's place
    auto* results = dynamic_cast<GameOverScene*>(running);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->getScore(), score);
    EXPECT_EQ(results->getStarsCount(), stars);
    EXPECT_EQ(results->getSongRecord(), record_.get());
}

TEST_F(GameSceneTest, ANewRunLetsGoOfPicturesNoSceneHoldsWhileTheSceneBelowKeepsItsOwn) {
    engine::TextureCache& textures = engine::TextureCache::instance();
    runScene(engine::Scene::create());
    // Shown by the scene below the run, as the home scene's would be.
    engine::Director::instance().getRunningScene()->addChild(pux_CreateSprite("img/home_light.png"));
    // Shown by scenes gone before the run: only the cache has them now.
    ASSERT_NE(textures.addImage("img/over_bg.png"), nullptr);
    const std::vector<std::string> backgrounds = {"img/game_bg_0.png", "img/game_bg_1.png",
                                                  "img/game_bg_2.png"};
    std::vector<unsigned> generations;  // unique to each texture: tells one decoded again from the cached one
    for (const std::string& path : backgrounds) {
        engine::Texture2D* texture = textures.addImage(path);
        ASSERT_NE(texture, nullptr);
        generations.push_back(texture->getGeneration());
    }
    frames(1);  // the frame's autoreleases go: the cache alone holds them
    GameScene* scene = GameScene::create();
    scene->setSongRecord(record({3, 3}, 30));
    engine::Director::instance().pushScene(scene);
    frames(1);
    EXPECT_EQ(textures.getTextureForKey("img/over_bg.png"), nullptr);
    EXPECT_NE(textures.getTextureForKey("img/home_light.png"), nullptr);
    // The background the run shows was taken from the cache, not decoded again; the other two went.
    int cachedBackgrounds = 0;
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        const engine::Texture2D* texture = textures.getTextureForKey(backgrounds[i]);
        if (texture != nullptr) {
            EXPECT_EQ(texture->getGeneration(), generations[i]) << backgrounds[i];
            ++cachedBackgrounds;
        }
    }
    EXPECT_EQ(cachedBackgrounds, 1);

    // Coming back on stage (a scene above it popped) is no new run: a picture loaded ahead meanwhile stays.
    engine::Director::instance().pushScene(engine::Scene::create());
    frames(1);
    ASSERT_NE(textures.addImage("img/over_bg.png"), nullptr);
    engine::Director::instance().popScene();
    frames(1);
    EXPECT_EQ(engine::Director::instance().getRunningScene(), scene);
    EXPECT_NE(textures.getTextureForKey("img/over_bg.png"), nullptr);
}

TEST_F(GameSceneTest, AnOwnSongPlayedToItsResultsKeepsItsBestAcrossARestart) {
    // A piano piece (chords, no string track) in the songs folder, found, played by the bot for a while,
    // then lost: the results save its best, and a restarted game finds it under the same ID with it.
    hqtest::smf::Track conductor;
    conductor.meta(0, 0x03, "My Piano Piece").tempo(0, 500000).end();
    hqtest::smf::Track piano;
    piano.program(0, 0, 0);
    for (int i = 0; i < 40; ++i) {
        piano.on(0, 0, 48).on(0, 0, 72 + i % 5).off(240, 0, 48).off(0, 0, 72 + i % 5);
    }
    const std::vector<unsigned char> file = hqtest::smf::file(1, 480, {conductor, piano.end()});
    const std::filesystem::path folder = tempDir() / "songs";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "piece.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    OwnSongsFolder::instance().setDirectory(folder.string());
    OwnSongsFolder::instance().scanNow();
    SongRecordManager* catalogue = CSingleton<SongRecordManager>::getInstance();
    SongRecord* own = catalogue->getRecords()[catalogue->getRecordCount() - 1];
    ASSERT_EQ(own->getDisplayName(), "My Piano Piece");
    const int id = own->getID();
    ASSERT_EQ(catalogue->loadSongMIDI(id), 1);
    EXPECT_EQ(own->getNotesCount(), 40);

    GameScene* scene = push(own);
    ChordLayer* layer = scene->getChordLayer();
    ASSERT_TRUE(autoplayUntil([&] { return layer->getCurChordPlayedIndex() >= 15; }));
    bot_.release();
    ASSERT_TRUE(runGameUntil([&] { return layer->getIsGameOver(); }));
    const int score = scene->getScore();
    ASSERT_GT(score, 15);
    ASSERT_TRUE(runGameUntil([] {
        return dynamic_cast<GameOverScene*>(engine::Director::instance().getRunningScene()) != nullptr;
    }));
    frames(2);
    EXPECT_EQ(own->getBestScore(), score);

    hqtest::endGame();
    hqtest::reopenSettings();
    OwnSongsFolder::instance().setDirectory(folder.string());
    OwnSongsFolder::instance().scanNow();
    SongRecord* again = CSingleton<SongRecordManager>::getInstance()->getRecord(id);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getBestScore(), score);
    EXPECT_EQ(again->getDisplayName(), "My Piano Piece");
}

TEST_F(GameSceneTest, PauseStopsTheRunAndResumeCountsDownAgain) {
    GameScene* scene = push(record({3, 3}, 30));
    ChordLayer* layer = scene->getChordLayer();
    ASSERT_TRUE(autoplayUntil([&] { return layer->getCurChordPlayedIndex() >= 3; }));
    engine::NotificationCenter& center = engine::Director::instance().getNotificationCenter();
    center.postNotification("pause");
    EXPECT_FALSE(layer->getIsStarted());
    bot_.release();
    const float y = layer->getChords().back()->getPositionY();
    step(1.0);
    EXPECT_EQ(layer->getChords().back()->getPositionY(), y);
    center.postNotification("resume");
    step(2.0);
    EXPECT_FALSE(layer->getIsStarted());
    step(0.2);
    EXPECT_TRUE(layer->getIsStarted());
    center.postNotification("resume");  // running already: no second countdown
    EXPECT_TRUE(layer->getIsStarted());
    ASSERT_TRUE(autoplayUntil([&] { return layer->getCurChordPlayedIndex() >= 10; }));
    EXPECT_FALSE(layer->getIsGameOver());

    pressKey(engine::KeyCode::Back);
    frames(1);
    EXPECT_EQ(engine::Director::instance().getRunningScene(), scene);
    EXPECT_TRUE(layer->getIsStarted());
}

TEST_F(GameSceneTest, TutorialLeadsIntoTheFirstCatalogueSong) {
    MidiSongsManager* songs = CSingleton<MidiSongsManager>::getInstance();
    engine::RefPtr<MIDISong> tutorial(songs->loadSong("songs/tutorial.mid"));
    ASSERT_NE(tutorial.get(), nullptr);
    tutorial->release();
    GameScene* scene = push(nullptr, true);
    ChordLayer* layer = scene->getChordLayer();
    EXPECT_TRUE(layer->getIsInGuideMode());
    EXPECT_TRUE(layer->getIsStarted());  // no countdown
    EXPECT_FLOAT_EQ(speed(), 500.0f);
    EXPECT_EQ(layer->getChords().size(), 2u);

    engine::Director::instance().getNotificationCenter().postNotification("pause");
    EXPECT_TRUE(layer->getIsStarted());  // ignored in the tutorial

    ASSERT_TRUE(autoplayUntil([&] { return layer->getChords().empty(); }));
    EXPECT_EQ(layer->getGuideStep(), 2);
    EXPECT_FALSE(GameData::getInstance()->getHasGuided());
    step(0.9);
    EXPECT_TRUE(scene->getIsInGuideMode());
    step(0.2);
    EXPECT_FALSE(scene->getIsInGuideMode());
    SongRecordManager* catalogue = CSingleton<SongRecordManager>::getInstance();
    SongRecord* first = catalogue->getRecords()[0];
    EXPECT_EQ(scene->getSongRecord(), first);
    EXPECT_TRUE(GameData::getInstance()->getHasGuided());
    EXPECT_FALSE(layer->getIsInGuideMode());
    EXPECT_EQ(layer->getCurChordPlayedIndex(), -1);
    EXPECT_EQ(layer->getChords().size(), 9u);
    EXPECT_EQ(layer->getChords().front()->getChordIndex(), 0);
    EXPECT_FLOAT_EQ(speed(), first->getInitSpeed() * kU);
    EXPECT_EQ(scene->getStarsInterval(), first->getNotesCount() / first->getStarsGrade(0));
    ASSERT_TRUE(autoplayUntil([&] { return layer->getCurChordPlayedIndex() >= 20; }));
    EXPECT_FALSE(layer->getIsGameOver());
}

TEST_F(GameSceneTest, TheBotTouchesOnTheBeatLineAndScoresAllPerfectWhateverTheAudioOffset) {
    // A negative offset (a picture that lags the sound) stays small here: the first tile starts on the note
    // line, so with the line above it that tile is late before the field moves.
    for (int offsetMs : {0, 120, -40}) {
        PlayTiming::setAudioOffsetMs(offsetMs);
        GameScene* scene = push(record({3, 3}, 30, 4.0f, 0.5f));
        ChordLayer* layer = scene->getChordLayer();
        ASSERT_NE(scene->getPlayFeedback(), nullptr);
        ASSERT_TRUE(autoplayUntil([&] { return layer->getCurChordPlayedIndex() >= 40; }));
        frames(1);  // the last touch is judged in the next frame
        // The line stands where a tile meets its note, moved down by the sound's lag at the current speed.
        EXPECT_NEAR(scene->getBeatLine()->getLineY(), 2 * kU - offsetMs / 1000.0f * speed(), 0.01f)
            << offsetMs;
        const TimingTally& tally = scene->getPlayFeedback()->getTally();
        EXPECT_EQ(tally.total(), layer->getCurChordPlayedIndex() + 1) << offsetMs;
        EXPECT_EQ(tally.count(TimingGrade::Perfect), tally.total()) << offsetMs;
        const desktop::Autoplay::Stats& played = bot_.stats();
        EXPECT_EQ(static_cast<size_t>(played.timing.count(TimingGrade::Perfect)),
                  played.taps + played.holds + played.slides);
        bot_.release();
    }
}

TEST_F(GameSceneTest, TouchesOffTheBeatAreJudgedAgainstTheLineAtTheSpeedTheFieldMoved) {
    // Eight short notes; stars at the second and fourth note speed the field up from 3U to 4U and 5U a
    // second. The first tile starts on the line.
    GameScene* scene = push(record({4}, 8, 3.0f, 1.0f));
    ChordLayer* layer = scene->getChordLayer();
    ASSERT_TRUE(runGameUntil([&] { return layer->getIsStarted(); }));  // the countdown
    const float line = 2 * kU;
    // How far from the line (in seconds of travel) each tile is touched: on time, early, late, later.
    const float wanted[] = {0.0f, 0.2f, -0.1f, -0.2f};
    std::vector<float> expected;
    for (int i = 0; i < 4; ++i) {
        ChordNode* next = tile(layer, i);
        ASSERT_NE(next, nullptr);
        const float moving =
            speed();  // the touch of tile 1 raises it: that tile is judged at 3U, the next at 4U
        ASSERT_TRUE(runGameUntil([&] { return next->getPositionY() <= line + wanted[i] * moving; }));
        expected.push_back((line - next->getPositionY()) / moving);
        touchBegan(i + 1, touchPoint(next));
        touchEnded(i + 1, touchPoint(next));
        ASSERT_TRUE(next->getIsPlayStarted()) << i;
        frames(1);
        std::vector<engine::Sprite*> words = scene->getPlayFeedback()->getWords();
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.back()->getName(), PlayFeedback::wordFrame(TimingJudge::gradeFor(expected.back())))
            << i;
        // The word rides on its own tile, clear of the next one.
        EXPECT_LT(words.back()->getPositionY() + words.back()->getContentSize().height * 0.6f,
                  tile(layer, i + 1)->getPositionY() - 40.0f)
            << i;
    }
    EXPECT_FLOAT_EQ(speed(), 5 * kU);
    const TimingTally tally = scene->getPlayFeedback()->getTally();  // a copy: the scene goes
    EXPECT_EQ(tally.count(TimingGrade::Early), 1);
    EXPECT_EQ(tally.count(TimingGrade::Perfect), 1);
    EXPECT_EQ(tally.count(TimingGrade::Good), 1);
    EXPECT_EQ(tally.count(TimingGrade::Late), 1);
    const double sum = expected[0] + expected[1] + expected[2] + expected[3];
    EXPECT_NEAR(tally.offsetSum, sum, 1e-4);
    EXPECT_EQ(tally.meanOffsetMs(), static_cast<int>(std::lround(sum / 4 * 1000)));

    // The results get the tally with the score.
    ASSERT_TRUE(runGameUntil([&] { return layer->getIsGameOver(); }));
    step(1.1);
    auto* results = dynamic_cast<GameOverScene*>(engine::Director::instance().getRunningScene());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->getTimingTally().counts, tally.counts);
}

TEST_F(GameSceneTest, TheProgressBarFollowsEachPassAndShowsThePassNumberFromTheSecond) {
    EXPECT_EQ(ProgressBar::progressOf(-1, 30).fraction, 0.0f);
    const struct {
        int played;
        int pass;
        float fraction;
    } cases[] = {{0, 0, 1 / 30.0f}, {14, 0, 0.5f}, {28, 0, 29 / 30.0f},
                 {29, 1, 0.0f},     {44, 1, 0.5f}, {89, 3, 0}};
    for (const auto& c : cases) {
        const ProgressBar::Progress p = ProgressBar::progressOf(c.played, 30);
        EXPECT_EQ(p.pass, c.pass) << c.played;
        EXPECT_FLOAT_EQ(p.fraction, c.fraction) << c.played;
    }
    EXPECT_EQ(ProgressBar::progressOf(5, 0).fraction, 0.0f);  // a song without pairs shows nothing

    GameScene* scene = push(record({3, 3}, 30, 4.0f, 0.2f));
    ChordLayer* layer = scene->getChordLayer();
    ProgressBar* bar = scene->getPlayFeedback()->getProgressBar();
    ASSERT_TRUE(autoplayUntil([&] { return layer->getCurChordPlayedIndex() >= 14; }));
    frames(1);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FLOAT_EQ(bar->getProgress().fraction, 0.5f);
    EXPECT_NEAR(bar->getFill()->getScaleX() * bar->getFill()->getContentSize().width, 360.0f, 0.01f);
    EXPECT_EQ(bar->getPassLabel(), nullptr);
    ASSERT_TRUE(autoplayUntil([&] { return layer->getCurChordPlayedIndex() >= 31; }));
    frames(1);
    EXPECT_EQ(bar->getProgress().pass, 1);
    ASSERT_NE(bar->getPassLabel(), nullptr);
    EXPECT_TRUE(bar->getPassLabel()->isVisible());
    EXPECT_NE(bar->getPassLabel()->getString().find('2'), std::string::npos);
}

}  // namespace
