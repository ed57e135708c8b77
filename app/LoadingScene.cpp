#include "app/LoadingScene.h"

#include <array>
#include <string>
#include <string_view>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LayerColor.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "game/GameScene.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "home/HomeScene.h"
#include "midi/MIDISong.h"
#include "midi/MidiSongsManager.h"
#include "platform/CPlatformDelegate.h"
#include "songdata/GameData.h"

namespace {

struct Sheet {
    const char* texture;
    const char* frames;
};

constexpr std::array<Sheet, 4> kSheets{{
    {"img/home.png", "img/home.plist"},
    {"img/game.png", "img/game.plist"},
    {"language.png", "language.plist"},
    {"img/effects.png", "img/effects.plist"},
}};

// Progress that could not be loaded is worth a word before anything else: the player would otherwise
// find their scores gone without knowing why, or lose the next ones without noticing.
void tellAboutSavedProgress() {
    const engine::Settings::LoadReport report = engine::Settings::instance().loadReport();
    switch (report.state) {
        case engine::Settings::LoadState::Unreadable:
            CPlatformDelegate::getInstance()->doAlert(
                getLocalStringWith("progress_unreadable", {{"reason", report.reason}}).c_str());
            break;
        case engine::Settings::LoadState::Damaged:
            CPlatformDelegate::getInstance()->doAlert(
                getLocalStringWith("progress_damaged", {{"file", report.keptCopy}}).c_str());
            break;
        default:
            break;
    }
}

}  // namespace

LoadingScene* LoadingScene::create() {
    auto* scene = new LoadingScene();
    return engine::autoreleaseIfInitialised(scene, scene->init());
}

LoadingScene::~LoadingScene() {
    // The tutorial song goes with this scene; the playback manager must not keep pointing at it.
    MidiSongsManager* songs = CSingleton<MidiSongsManager>::peekInstance();
    if (tutorialSong && songs != nullptr && songs->getCurrentSong() == tutorialSong.get()) {
        songs->setIsSongPlaying(false);
        songs->setCurrentSong(nullptr);
    }
}

void LoadingScene::onEnter() {
    CSceneEx::onEnter();
    loadedCount = 0;
    if (!toldAboutProgress) {
        toldAboutProgress = true;
        tellAboutSavedProgress();
    }

    const engine::Size win = engine::Director::instance().getWinSize();
    if (engine::LayerColor* white =
            engine::LayerColor::create(engine::Color4B{255, 255, 255, 255}, win.width, win.height)) {
        addChild(white);
    }
    if (engine::FileUtils::instance().isFileExist("splash_logo.png")) {
        if (engine::Sprite* logo = engine::Sprite::create("splash_logo.png")) {
            logo->setPosition(win.width / 2, win.height / 2);
            addChild(logo);
        }
    }

    for (const Sheet& sheet : kSheets) {
        // The request keeps the scene alive until its callback has run.
        engine::RefPtr<LoadingScene> self(this);
        engine::TextureCache::instance().addImageAsync(
            sheet.texture, [self](engine::Texture2D* texture) { self->loadedCallback(texture); });
    }
}

void LoadingScene::loadedCallback(engine::Texture2D* texture) {
    ++loadedCount;
    if (loadedCount != static_cast<int>(kSheets.size())) {
        return;
    }
    engine::TextureCache& textures = engine::TextureCache::instance();
    for (const Sheet& sheet : kSheets) {
        // A sheet whose image did not load has no frames to offer; the others still do.
        if (engine::Texture2D* loaded = textures.getTextureForKey(sheet.texture)) {
            engine::SpriteFrameCache::instance().addSpriteFramesWithFile(sheet.frames, loaded);
        }
    }
    startGame();
}

namespace {

void showHome() {
    if (HomeScene* home = HomeScene::create()) {
        engine::Director::instance().replaceScene(home);
    }
}

}  // namespace

void LoadingScene::startGame() {
    if (GameData::getInstance()->getHasGuided()) {
        showHome();
        return;
    }
    MidiSongsManager* songs = CSingleton<MidiSongsManager>::getInstance();
    MIDISong* song = songs->loadSong(kTutorialSong);
    // A tutorial that does not parse would leave the player on an empty field with no way on.
    if (song == nullptr || !song->isValid()) {
        if (song != nullptr) {
            engine::log("Tutorial %s does not parse", kTutorialSong);
            songs->setCurrentSong(nullptr);
            song->release();
        }
        showHome();
        return;
    }
    tutorialSong = song;
    song->release();  // the scene holds the reference loadSong handed over
    GameScene* game = GameScene::create();
    if (game == nullptr) {
        showHome();
        return;
    }
    game->setIsInGuideMode(true);
    engine::Director::instance().pushScene(game);
}
