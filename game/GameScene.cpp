#include "game/GameScene.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/GameConfig.h"
#include "engine/ActionInterval.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LabelAtlas.h"
#include "engine/NotificationCenter.h"
#include "engine/Random.h"
#include "engine/RefPtr.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "game/BeatLine.h"
#include "game/ChordLayer.h"
#include "game/GameOverScene.h"
#include "game/PlayFeedback.h"
#include "game/StarsView.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/puxHelper.h"
#include "home/HomeScene.h"
#include "midi/MidiSongsManager.h"
#include "platform/CPlatformDelegate.h"
#include "songdata/GameData.h"
#include "songdata/LevelModel.h"
#include "songdata/PlayerMessages.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"

namespace {

constexpr const char* kGuideDelayKey = "GameScene.guideDelay";
constexpr float kGuideDelay = 1.0f;
constexpr int kBackgroundCount = 3;  // img/game_bg_0.png ...
constexpr float kPulseScale = 1.1f;
constexpr float kPulseTime = 0.1f;

MidiSongsManager* songs() {
    return CSingleton<MidiSongsManager>::getInstance();
}

// The background a random draw picks: one of the three, among those the package holds now (the browser
// build fetches all but the first behind the running game).
std::string backgroundFor(int32_t draw) {
    char background[32];
    std::vector<int> present;
    for (int i = 0; i < kBackgroundCount; ++i) {
        std::snprintf(background, sizeof background, "img/game_bg_%d.png", i);
        if (engine::FileUtils::instance().isFileExist(background))
            present.push_back(i);
    }
    const int pick = draw % static_cast<int>(present.empty() ? 1 : present.size());
    std::snprintf(background, sizeof background, "img/game_bg_%d.png", present.empty() ? 0 : present[pick]);
    return background;
}

// The background loaded ahead (preloadImages) and the draw it was picked for. The scene drawing that number
// takes it even if more backgrounds arrived in the package meanwhile (the browser's), so that it finds its
// background decoded.
struct PreloadedBackground {
    int32_t draw = -1;
    std::string path;
};
PreloadedBackground preloadedBackground;

// The scene's other pictures from files of their own that it is built with (the rest are frames of the
// sheets; the star splash comes with the first star, after a new run has let go of unused pictures).
constexpr const char* kSceneImages[] = {"img/game_chord.png", "img/number/game_score.png"};

}  // namespace

GameScene* GameScene::create() {
    auto* scene = new GameScene();
    return engine::autoreleaseIfInitialised(scene, scene->init());
}

bool GameScene::init() {
    if (!CSceneEx::init()) {
        return false;
    }
    engine::NotificationCenter& center = engine::Director::instance().getNotificationCenter();
    center.addObserver(
        this, [this](engine::Ref* object) { onGameResumeNotified(object); }, "resume");
    center.addObserver(
        this, [this](engine::Ref* object) { onGamePauseNotified(object); }, "pause");
    return true;
}

void GameScene::preloadImages(std::function<void()> done) {
    const int32_t draw = engine::peekRandomInt31();
    preloadedBackground = {draw, backgroundFor(draw)};
    std::vector<std::string> paths = {preloadedBackground.path};
    paths.insert(paths.end(), std::begin(kSceneImages), std::end(kSceneImages));
    std::erase_if(paths,
                  [](const std::string& path) { return !engine::FileUtils::instance().isFileExist(path); });
    engine::TextureCache::instance().preload(paths, std::move(done));
}

GameScene::~GameScene() {
    engine::NotificationCenter& center = engine::Director::instance().getNotificationCenter();
    center.removeObserver(this, "resume");
    center.removeObserver(this, "pause");
}

SongRecord* GameScene::getSongRecord() {
    return m_songRecord;
}
void GameScene::setSongRecord(SongRecord* record) {
    m_songRecord = record;
}
bool GameScene::getIsInGuideMode() {
    return m_isInGuideMode;
}
void GameScene::setIsInGuideMode(bool guide) {
    m_isInGuideMode = guide;
}

void GameScene::onEnter() {
    CSceneEx::onEnter();
    CPlatformDelegate::getInstance()->setBannerVisible(false);
    GameData::getInstance()->requestInterstitialAd();
    if (!m_viewBuilt) {
        // Coming back on stage (a scene above was popped) keeps the run as it was.
        m_viewBuilt = true;
        buildView();
    }
}

void GameScene::onExit() {
    songs()->stopSong();
    CSceneEx::onExit();
}

void GameScene::onkeyBack() {}

void GameScene::buildView() {
    const engine::Size win = engine::Director::instance().getWinSize();

    const int32_t draw = engine::randomInt31();
    const std::string background =
        draw == preloadedBackground.draw ? preloadedBackground.path : backgroundFor(draw);
    preloadedBackground = {};
    // A new run: the pictures of the scenes gone before it (a tutorial, earlier runs and their results)
    // need not stay in memory while it plays, and they go before this scene loads its own. The scenes
    // below it on the stack keep theirs, and this scene's own pictures stay when they are cached (loaded
    // ahead, or left by the run before).
    {
        engine::TextureCache& textures = engine::TextureCache::instance();
        std::vector<engine::RefPtr<engine::Texture2D>> own = {textures.getTextureForKey(background)};
        for (const char* path : kSceneImages) {
            own.emplace_back(textures.getTextureForKey(path));
        }
        textures.removeUnusedTextures();
    }
    engine::Sprite* bg = pux_CreateSprite(background);
    bg->setScale(GameConfig::getInstance()->getBgScale());
    bg->setPosition(win.width / 2, win.height / 2);
    addChild(bg, -1);

    m_chordLayer = ChordLayer::create();
    m_chordLayer->setIsInGuideMode(m_isInGuideMode);
    m_chordLayer->setWidth(win.width);
    m_chordLayer->setHeight(win.height);
    m_chordLayer->setGameOverCallback([this](ChordLayer* layer) { onGameOver(layer); });
    // The results come a second after the miss: their images decode on the loader thread meanwhile, so
    // the frame that builds them does not.
    m_chordLayer->setMissCallback([](ChordLayer*) { GameOverScene::preloadImages(); });
    m_chordLayer->setScoredCallback(
        [this](ChordLayer* layer, int score) { onScoreIncreasing(layer, score); });
    m_chordLayer->setPlayTimesCallback(
        [this](ChordLayer* layer, int times) { onPlayTimesChanging(layer, times); });
    m_chordLayer->setGuideFinishedCallback([this](ChordLayer* layer) { onGuideFinished(layer); });
    addChild(m_chordLayer, 0);

    // The beat line lies under the tiles (after the background, at its z-order); the timing words and the
    // progress bar lie over them.
    m_beatLine = BeatLine::create(m_chordLayer);
    if (m_beatLine) {
        addChild(m_beatLine, -1);
        m_playFeedback = PlayFeedback::create(this, m_beatLine);
        if (m_playFeedback) {
            addChild(m_playFeedback, 1);
        }
    }

    m_scoreLabel = engine::LabelAtlas::create("0", "img/number/game_score.png", 40, 50, '0');
    if (m_scoreLabel) {
        m_scoreLabel->setAnchorPoint(engine::Vec2(0.0f, 0.5f));
        m_scoreLabel->setPosition(0.03f * win.width, 0.97f * win.height);
        addChild(m_scoreLabel, 1);
    }

    m_starsView = StarsView::create(0, 2.0f, "game_star_enable.png", "game_star_disable.png",
                                    "game_crown_enable.png", "game_crown_disable.png");
    if (m_starsView) {
        m_starsView->setPosition(0.888f * win.width, 0.978f * win.height);
        m_starsView->show(false);
        addChild(m_starsView, 1);
    }

    onGameStart();
    if (!m_isInGuideMode) {
        m_starsInterval = starsIntervalFor(0);
    }
}

int GameScene::starsIntervalFor(int pass) {
    if (!m_songRecord || pass < 0 || pass >= m_songRecord->getStarsGradeCount()) {
        return 0;
    }
    const int grade = m_songRecord->getStarsGrade(pass);
    return grade > 0 ? m_songRecord->getNotesCount() / grade : 0;
}

void GameScene::onGameStart() {
    GameData* data = GameData::getInstance();
    if (m_isInGuideMode) {
        data->setBlockMoveSpeedInit(kGuideSpeed);
        data->setBlockMoveSpeed(kGuideSpeed);
        data->setBlockMoveSpeedScaled(1.0f);
        m_chordLayer->startNewGuide();
        return;
    }
    if (!songs()->getCurrentSong() || !m_songRecord) {
        return;
    }
    const float unit = data->getBlockUnitHeight();
    const float initial = m_songRecord->getDefaultSpeed() * unit;
    const float speed = m_songRecord->getInitSpeed() * unit;
    data->setBlockMoveSpeedInit(initial);
    data->setBlockMoveSpeed(speed);
    // A song without a natural speed plays its accompaniment at its own tempo.
    data->setBlockMoveSpeedScaled(initial > 0.0f ? speed / initial : 1.0f);
    m_chordLayer->startGame();
}

void GameScene::onScoreIncreasing(ChordLayer* layer, int score) {
    if (m_scoreLabel) {
        m_scoreLabel->setString(std::to_string(score));
        m_scoreLabel->stopAllActions();
        m_scoreLabel->setScale(1.0f);
        m_scoreLabel->runAction(engine::Sequence::create(engine::ScaleTo::create(kPulseTime, kPulseScale),
                                                         engine::ScaleTo::create(kPulseTime, 1.0f)));
    }
    m_score = score;
    updateStarsAndSpeed(layer->getCurSongPlayedTimes(), layer->getCurChordPlayedIndex());
}

void GameScene::updateStarsAndSpeed(int passIndex, int playedIndex) {
    const int grades = m_songRecord ? m_songRecord->getStarsGradeCount() : 0;
    const int notes = m_songRecord ? m_songRecord->getNotesCount() : 0;
    if (passIndex < grades) {
        const int earnedThisPass = m_stars - m_starsBeforePass;
        const int lastStar = m_songRecord->getStarsGrade(passIndex) - 1;
        const int played = m_chordLayer ? m_chordLayer->getCurChordPlayedIndex() : playedIndex;
        bool due = false;
        if (earnedThisPass == lastStar) {
            due = played == notes * (passIndex + 1) - 1;
        } else if (earnedThisPass < lastStar) {
            due = played == m_starsInterval * (earnedThisPass + 1) + notes * passIndex - 1;
        }
        if (due) {
            ++m_stars;
            if (m_starsView) {
                m_starsView->updateStarsView(m_stars);
            }
            increaseMoveSpeed();
        }
    } else if (playedIndex == notes * (passIndex + 1) - 1 && passIndex != m_passSpedUp) {
        // A tile can report its score twice (a slid-onto port tile adds its bonus when its press ends):
        // the pass still speeds up once.
        m_passSpedUp = passIndex;
        increaseMoveSpeed();
    }
}

void GameScene::increaseMoveSpeed() {
    if (!m_songRecord || !m_songRecord->getLevelModel()) {
        return;
    }
    GameData* data = GameData::getInstance();
    const float speed = data->getBlockMoveSpeed() +
                        m_songRecord->getLevelModel()->getmGrowUpSpeed() * data->getBlockUnitHeight();
    data->setBlockMoveSpeed(speed);
    const float initial = data->getBlockMoveSpeedInit();
    data->setBlockMoveSpeedScaled(initial > 0.0f ? speed / initial : 1.0f);
}

void GameScene::onPlayTimesChanging(ChordLayer* layer, int times) {
    const int grades = m_songRecord ? m_songRecord->getStarsGradeCount() : 0;
    if (times < grades) {
        m_starsBeforePass += m_songRecord->getStarsGrade(times - 1);
        m_starsInterval = starsIntervalFor(times);
    } else {
        updateStarsAndSpeed(times, m_songRecord ? m_songRecord->getNotesCount() : 0);
    }
}

void GameScene::onGameOver(ChordLayer* layer) {
    afterGameOver();
}

void GameScene::afterGameOver() {
    engine::Director& director = engine::Director::instance();
    GameOverScene* results = GameOverScene::create();
    if (results) {
        results->setSongRecord(m_songRecord);
        results->setScore(m_score);
        results->setStarsCount(m_stars);
        if (m_playFeedback) {
            results->setTimingTally(m_playFeedback->getTally());
        }
        // Built in this frame of the stopped run, which costs little, and shown in the next: the frame that
        // first draws the results (their dearest) builds nothing.
        results->prepareView();
        engine::RefPtr<GameScene> self(this);
        engine::RefPtr<GameOverScene> shown(results);
        director.performInMainThread([self, shown] { self->showResults(shown.get()); });
        return;
    }
    if (director.getSceneCount() > 1) {
        director.popScene();
    }
}

void GameScene::showResults(GameOverScene* results) {
    engine::Director& director = engine::Director::instance();
    if (director.getRunningScene() != this || director.hasEnded()) {
        return;  // left meanwhile
    }
    // A run started without a scene below (a song picked on the command line) replaces itself.
    if (director.getSceneCount() > 1) {
        director.popScene();
        director.pushScene(results);
    } else {
        director.replaceScene(results);
    }
}

void GameScene::onGuideFinished(ChordLayer* layer) {
    scheduleOnce([this](float) { onGuideDelayFinished(); }, kGuideDelay, kGuideDelayKey);
}

void GameScene::onGuideDelayFinished() {
    songs()->stopSong();
    // Played once is seen: whatever follows, the player is never sent through the tutorial again.
    GameData::getInstance()->setHasGuided(true);
    SongRecordManager* catalogue = CSingleton<SongRecordManager>::getInstance();
    SongRecord* first = catalogue->getRecordCount() > 0 ? catalogue->getRecords()[0] : nullptr;
    if (first == nullptr) {
        tellGameFilesDamaged(SongRecordManager::kSongListFile);
        leaveForHome();
        return;
    }
    if (catalogue->loadSongMIDI(first->getID()) != 1) {
        tellSongCannotBePlayed(first, kUnplayableReason);
        leaveForHome();
        return;
    }
    m_isInGuideMode = false;
    m_songRecord = first;
    m_chordLayer->stopGame();
    m_chordLayer->setIsInGuideMode(false);
    m_chordLayer->setCurChordAddedIndex(0);
    m_chordLayer->setCurChordPlayedIndex(-1);
    m_chordLayer->setCurSongPlayedTimes(0);
    m_passSpedUp = -1;
    m_starsInterval = starsIntervalFor(0);
    onGameStart();
}

void GameScene::leaveForHome() {
    if (HomeScene* home = HomeScene::create()) {
        engine::Director::instance().replaceScene(home);
    }
}

void GameScene::onGamePauseNotified(engine::Ref* object) {
    if (m_isInGuideMode || !getIsActive() || !m_chordLayer) {
        return;
    }
    m_chordLayer->stopGame();
}

void GameScene::onGameResumeNotified(engine::Ref* object) {
    if (m_isInGuideMode || !getIsActive() || !m_chordLayer) {
        return;
    }
    // Only a stopped run counts down again; a lost one stays lost.
    if (!m_chordLayer->getIsStarted() && !m_chordLayer->getIsGameOver()) {
        m_chordLayer->startGame();
    }
}
