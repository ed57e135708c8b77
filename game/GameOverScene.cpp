#include "game/GameOverScene.h"

#include <cstdio>
#include <string>

#include "app/GameConfig.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Animate.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/LabelAtlas.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "engine/View.h"
#include "game/EffectsAni.h"
#include "game/GameScene.h"
#include "game/ResultFigures.h"
#include "game/StarsView.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/puxHelper.h"
#include "home/HomeScene.h"
#include "home/TabUiControl.h"
#include "midi/MidiSongsManager.h"
#include "platform/CPlatformDelegate.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"
#include "songdata/PlayTiming.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"

namespace {

const char* const kBannerShow = "BannerShow";
const char* const kStarEffectKey = "GameOverScene.starEffect";
constexpr int kStageZOrder = -1;
constexpr int kTabBarZOrder = 2;
constexpr float kTabBarWidth = 643.0f;
constexpr float kTabBarHeight = 123.0f;
constexpr float kSwingSeconds = 10.0f;
constexpr float kDriftSeconds = 10.0f;
// Heights (fractions of the window) of the figures' first line, under the score, and of "New best!", between
// the stars and the score.
constexpr float kFiguresY = 0.445f;
constexpr float kNewBestY = 0.665f;

// A sprite at a fraction of the window, added to `parent`.
engine::Sprite* place(engine::Node* parent, const std::string& name, const engine::Size& win, float fx,
                      float fy, int z = 0) {
    engine::Sprite* sprite = pux_CreateSprite(name);
    sprite->setPosition(win.width * fx, win.height * fy);
    parent->addChild(sprite, z);
    return sprite;
}

// Swings between the starting angle and `degrees` away from it, for ever.
void swing(engine::Node* node, float degrees) {
    node->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::RotateBy::create(kSwingSeconds, degrees),
                                 engine::RotateBy::create(kSwingSeconds, -degrees))));
}

void drift(engine::Node* node, engine::Vec2 by) {
    node->runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::MoveBy::create(kDriftSeconds, by), engine::MoveBy::create(kDriftSeconds, -by))));
}

// A tab button with its icon at the centre; null when the button image is missing.
engine::Button* tabButton(const char* normal, const char* pressed, const char* icon) {
    engine::Button* button = engine::Button::create(normal, pressed);
    if (button == nullptr) {
        engine::log("Results tab image %s is missing", normal);
        return nullptr;
    }
    const engine::Size& size = button->getContentSize();
    engine::Sprite* sprite = pux_CreateSprite(icon);
    sprite->setPosition(size.width / 2.0f, size.height / 2.0f);
    button->addChild(sprite);
    return button;
}

}  // namespace

GameOverScene* GameOverScene::create() {
    auto* scene = new GameOverScene();
    return engine::autoreleaseIfInitialised(scene, scene->init());
}

bool GameOverScene::init() {
    if (!CSceneEx::init()) {
        return false;
    }
    engine::Director::instance().getNotificationCenter().addObserver(
        this, [this](engine::Ref*) { measureBanner(true); }, kBannerShow);
    return true;
}

GameOverScene::~GameOverScene() {
    engine::Director::instance().getNotificationCenter().removeObserver(this, kBannerShow);
}

void GameOverScene::prepareView() {
    if (!m_viewBuilt) {
        m_viewBuilt = true;
        initView();
    }
}

void GameOverScene::onEnter() {
    CSceneEx::onEnter();
    prepareView();
    if (!m_entered) {
        m_entered = true;
        scheduleOnce([this](float) { startStarEffect(); }, kStarEffectDelay, kStarEffectKey);
        CPlatformDelegate::getInstance()->setBannerVisible(true);
        onBannerShow(nullptr);
        // Without a home scene below (a run opened on its own, or the tutorial's), the home button builds
        // one: its pictures decode behind the results, not in the frame of the touch.
        if (!GameData::getInstance()->getIsHomeSceneLoaded()) {
            HomeScene::preloadImages();
        }
    }
}

void GameOverScene::initView() {
    int best = m_score;
    bool newBest = false;
    if (m_songRecord != nullptr) {
        newBest = m_score > m_songRecord->getBestScore();
        SongRecordManager* records = CSingleton<SongRecordManager>::getInstance();
        // The timing figures kept are those of the run that sets the best score, saved in the same write.
        engine::Settings::Values alongside;
        if (newBest && m_tally.total() > 0) {
            alongside.emplace(PlayTiming::songTimingKey(m_songRecord->getID()),
                              PlayTiming::formatSongTiming(SongTiming{
                                  m_tally.count(TimingGrade::Perfect), m_tally.count(TimingGrade::Good),
                                  m_tally.count(TimingGrade::Early), m_tally.count(TimingGrade::Late),
                                  m_tally.meanOffsetMs()}));
        }
        records->saveBestResult(m_songRecord->getID(), m_score, m_starsCount, alongside);
        best = m_songRecord->getBestScore();
    }
    const engine::Size win = engine::Director::instance().getWinSize();
    setContentSize(win);
    addStage(win);

    place(this, "over/title_splash.png", win, 0.49f, 0.914f);
    if (m_songRecord != nullptr) {
        engine::Label* name = engine::Label::createWithSystemFont(
            m_songRecord->getDisplayName(), "Verdana", 40, engine::Size(), engine::TextAlignment::Center);
        if (name != nullptr) {
            name->setTextColor(engine::Color4B{199, 224, 246, 255});
            name->setPosition(win.width * 0.5f, win.height * 0.914f);
            // A long title shrinks to stay on its banner.
            const float width = name->getContentSize().width;
            if (width > kTitleMaxWidth) {
                name->setScale(kTitleMaxWidth / width);
            }
            addChild(name);
            m_title = name;
        }
    }

    place(this, "img/over/star_bg_effect.png", win, 0.5f, 0.75f);
    m_starsView = StarsView::create(m_starsCount, 30.0f, "over/star_enable.png", "over/star_disable.png",
                                    "over/crown_enable.png", "over/crown_disable.png");
    m_starsView->setPosition(win.width * 0.5f, win.height * 0.75f);
    addChild(m_starsView);

    for (int i = 1; i <= 3; ++i) {
        const std::string name = "img/over/score_bg_effect_" + std::to_string(i) + ".png";
        engine::Sprite* glow = place(this, name, win, 0.5f, 0.495f, kStageZOrder);
        glow->setBlendFunc(engine::BlendFunc::screen());
        if (i > 1) {
            glow->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
        }
    }

    char score[16];
    std::snprintf(score, sizeof score, "%d", m_score);
    if (engine::LabelAtlas* label =
            engine::LabelAtlas::create(score, "img/number/game_over.png", 142, 204, '0')) {
        label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        label->setPosition(win.width * 0.5f, win.height * 0.55f);
        addChild(label);
    } else {
        engine::log("Results score digits img/number/game_over.png are missing");
    }

    // Under the score: the best beside this run, and how the run sat on the beat; "New best!" above it.
    if (m_songRecord != nullptr) {
        m_figures = ResultFigures::create(m_score, best, newBest, m_tally);
        if (m_figures != nullptr) {
            m_figures->setPosition(win.width * 0.5f, win.height * kFiguresY);
            m_figures->setNewBestRise(win.height * (kNewBestY - kFiguresY));
            addChild(m_figures, 1);
        }
    }

    addTabBar(win);
}

void GameOverScene::preloadImages() {
    static const char* const kImages[] = {"img/over_bg.png",
                                          "img/over/over_light.png",
                                          "img/over/over_table.png",
                                          "img/over/light_shadaw.png",
                                          "img/over/star_bg_effect.png",
                                          "img/over/score_bg_effect_1.png",
                                          "img/over/score_bg_effect_2.png",
                                          "img/over/score_bg_effect_3.png",
                                          "img/number/game_over.png",
                                          "img/button/home_tab_left.png",
                                          "img/button/home_tab_left_pressed.png",
                                          "img/button/home_tab_center.png",
                                          "img/button/home_tab_center_pressed.png",
                                          "img/button/home_tab_right.png",
                                          "img/button/home_tab_right_pressed.png"};
    engine::TextureCache::instance().preload(
        std::vector<std::string>(std::begin(kImages), std::end(kImages)));
}

void GameOverScene::addStage(const engine::Size& win) {
    engine::Sprite* bg = place(this, "img/over_bg.png", win, 0.5f, 0.5f, kStageZOrder);
    bg->setScale(GameConfig::getInstance()->getBgScale());

    // The lights swing back by the angle they swung out, so they keep to their arc however long the
    // results stay on screen.
    m_light1 = place(this, "img/over/over_light.png", win, -0.05f, 1.1f, kStageZOrder);
    m_light1->setAnchorPoint(engine::Vec2(0.0f, 1.0f));
    m_light1->setRotation(15.0f);
    swing(m_light1, -25.0f);
    m_light2 = place(this, "img/over/over_light.png", win, 1.05f, 1.1f, kStageZOrder);
    m_light2->setFlippedX(true);
    m_light2->setAnchorPoint(engine::Vec2(1.0f, 1.0f));
    m_light2->setRotation(-15.0f);
    swing(m_light2, 25.0f);

    place(this, "img/over/over_table.png", win, 0.5f, 0.6f, kStageZOrder);

    const struct {
        float fx, fy, scale;
        engine::Vec2 by;
    } shadows[] = {{-0.076f, 0.35f, 1.0f, {150.0f, 12.0f}},
                   {1.05f, 0.35f, 0.95f, {-120.0f, -10.0f}},
                   {1.0f, 0.425f, 0.7f, {-10.0f, -9.0f}}};
    for (const auto& s : shadows) {
        engine::Sprite* shadow = place(this, "img/over/light_shadaw.png", win, s.fx, s.fy, kStageZOrder);
        shadow->setScale(s.scale);
        drift(shadow, s.by);
    }

    if (engine::ParticleSystem* stars = engine::ParticleSystem::create("img/particle/stars.plist")) {
        stars->setPosition(win.width * 0.5f, win.height * 0.55f);
        addChild(stars, kStageZOrder);
    } else {
        engine::log("Results particles img/particle/stars.plist are missing");
    }

    m_starEffect = place(this, "star_effects/1.png", win, 0.5f, 0.55f, kStageZOrder);
    m_starEffect->setScale(2.0f);
    m_starEffect->setBlendFunc(engine::BlendFunc::screen());
}

void GameOverScene::addTabBar(const engine::Size& win) {
    auto* tabs = new STabBtnData[3];
    tabs[kTabHome].button =
        tabButton("img/button/home_tab_left.png", "img/button/home_tab_left_pressed.png", "over/home.png");
    tabs[kTabShare].button = tabButton("img/button/home_tab_center.png",
                                       "img/button/home_tab_center_pressed.png", "over/share.png");
    tabs[kTabReplay].button = tabButton("img/button/home_tab_right.png",
                                        "img/button/home_tab_right_pressed.png", "over/replay.png");
    if (engine::Button* share = tabs[kTabShare].button) {
        share->setVisible(false);
        share->setEnabled(false);
    }
    m_tabBar = TabUiControl::create(tabs, 3, kTabBarWidth, kTabBarHeight, false, nullptr, nullptr);
    m_tabBar->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
    m_tabBar->setPosition(win.width / 2.0f, kTabBarY);
    m_tabBar->m_tabCallback = [this](int index) { onTabActived(index); };
    addChild(m_tabBar, kTabBarZOrder);
}

void GameOverScene::startStarEffect() {
    Audio::getInstance()->playEffect("music/over.mp3");
    auto lightStars = engine::CallFunc::create([this] {
        m_starsView->show(true);
        m_starsView->startGoldSplashing();
    });
    engine::Animation* burst = getEffectsAni("star_effects", "star_effects/%d.png", 17, 0.05f, 1);
    if (burst == nullptr) {
        // Without the effect frames the stars still light up, at once.
        m_starEffect->runAction(lightStars);
        return;
    }
    m_starEffect->runAction(engine::Sequence::create(engine::Animate::create(burst), lightStars));
}

void GameOverScene::onBannerShow(engine::Ref* /*sender*/) {
    measureBanner(false);
}

void GameOverScene::measureBanner(bool reported) {
    GameData* data = GameData::getInstance();
    // A banner report may come after the height was first read (the banner loads later than the scene);
    // then the stored height is out of date and is read again.
    if (reported || data->getBannerHeight() <= 0.0f) {
        // The host measures in screen pixels; the layout is in design points.
        const engine::View& view = engine::Director::instance().getView();
        const float frameHeight = view.getFrameSize().height;
        if (frameHeight > 0.0f) {
            data->setBannerHeight(CPlatformDelegate::getInstance()->getBannerHeight() *
                                  view.getDesignResolutionSize().height / frameHeight);
        }
    }
    const float banner = data->getBannerHeight();
    if (m_tabBar != nullptr && banner > 0.0f && banner > m_tabBar->getPositionY()) {
        m_tabBar->setPositionY(banner);
    }
}

void GameOverScene::onTabActived(int index) {
    if (m_leaving || (index != kTabHome && index != kTabReplay)) {
        return;
    }
    engine::Director& director = engine::Director::instance();
    // Without a scene below (a run started on its own, from the command line) popping would end the game;
    // such results are replaced instead.
    const bool sceneBelow = director.getSceneCount() > 1;
    // The tab bar has played the click already; a second note here would sound two at once.
    if (index == kTabHome) {
        if (GameData::getInstance()->getIsHomeSceneLoaded() && sceneBelow) {
            m_leaving = true;
            director.popScene();
        } else if (HomeScene* home = HomeScene::create()) {
            // Reached straight from the tutorial: there is no home scene below to go back to.
            m_leaving = true;
            director.replaceScene(home);
        }
        return;
    }
    // Without a current song the new game scene would show an empty field with no way out.
    SongRecord* record = CSingleton<SongRecordManager>::getInstance()->getCurRecord();
    if (record == nullptr) {
        engine::log("Results: no current song to replay");
        return;
    }
    GameScene* game = GameScene::create();
    if (game == nullptr) {
        return;
    }
    CSingleton<MidiSongsManager>::getInstance()->reset();
    game->setSongRecord(record);
    m_leaving = true;
    if (sceneBelow) {
        director.popScene();
        director.pushScene(game);
    } else {
        director.replaceScene(game);
    }
}
