#include "app/LoadingScene.h"

#include <array>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LayerColor.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "game/GameScene.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "home/HomeScene.h"
#include "midi/MIDISong.h"
#include "midi/MidiSongsManager.h"
#include "songdata/GameData.h"
#include "songdata/PlayerMessages.h"
#include "songdata/SongRecordManager.h"

namespace {

struct Sheet {
    const char* texture;
    const char* frames;
};

constexpr const char* kSplashImage = "splash_logo.png";

constexpr std::array<Sheet, 4> kSheets{{
    {"img/home.png", "img/home.plist"},
    {"img/game.png", "img/game.plist"},
    {"language.png", "language.plist"},
    {"img/effects.png", "img/effects.plist"},
}};

// The order the sheets are asked for, and so the order they complete in: the largest first. It decodes
// longest, and its upload is the longest step of a completion; the texture cache completes the others in
// the frames after it, and the frame that completes the last one also registers the frames and builds
// the next scene, so that one is the smallest. (The frames are registered in kSheets' order whatever.)
constexpr std::array<size_t, 4> kRequestOrder{3, 2, 0, 1};

// Where a sheet's two files are: both from the first folder of the search order that holds both, so that
// a language's frames are never cut from another language's picture. `missing` names a file absent on
// the way (a folder holding only one of the two, or neither file anywhere).
struct SheetFiles {
    std::string texture;
    std::string frames;
    std::string missing;
};

SheetFiles locate(const Sheet& sheet) {
    const engine::FileUtils& files = engine::FileUtils::instance();
    SheetFiles found;
    for (const std::string& folder : files.getSearchPaths()) {
        const std::string texture = folder + sheet.texture;
        const std::string frames = folder + sheet.frames;
        const bool hasTexture = files.fullPathForFilename(texture) == texture;
        const bool hasFrames = files.fullPathForFilename(frames) == frames;
        if (hasTexture && hasFrames) {
            found.texture = texture;
            found.frames = frames;
            return found;
        }
        if (hasTexture != hasFrames && found.missing.empty()) {
            found.missing = hasTexture ? frames : texture;
        }
    }
    if (found.missing.empty()) {
        found.missing = sheet.texture;
    }
    return found;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

}  // namespace

LoadingScene* LoadingScene::create() {
    auto* scene = new LoadingScene();
    return engine::autoreleaseIfInitialised(scene, scene->init());
}

void LoadingScene::prefetchImages() {
    if (engine::FileUtils::instance().isFileExist(kSplashImage)) {
        engine::TextureCache::instance().addImageAsync(kSplashImage, [](engine::Texture2D*) {});
    }
    for (const size_t index : kRequestOrder) {
        const SheetFiles files = locate(kSheets[index]);
        if (!files.texture.empty()) {
            engine::TextureCache::instance().addImageAsync(files.texture, [](engine::Texture2D*) {});
        }
    }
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
        tellSavedProgressProblem();
    }

    // The sheets first (in kRequestOrder), so that the loaders decode them while this thread shows the
    // splash; the four decode side by side. The next scene's own pictures load behind the sheets (the home
    // scene's for a returning player, the tutorial's game scene's for a new one), so that it finds them
    // decoded when it is built.
    for (const size_t index : kRequestOrder) {
        const Sheet& sheet = kSheets[index];
        const SheetFiles files = locate(sheet);
        // The request keeps the scene alive until its callback has run. A sheet without its pair still
        // reports (as a failure), so the count reaches four.
        engine::RefPtr<LoadingScene> self(this);
        engine::TextureCache::instance().addImageAsync(
            files.texture.empty() ? sheet.texture : files.texture,
            [self](engine::Texture2D* texture) { self->loadedCallback(texture); });
    }
    // Where the decoder hands pictures back only between frames (the browser's worker), a scene built
    // before its pictures are in decodes them again in its first frame, on the main thread (40-60 ms in
    // the browser): the player moves on once they are in. With loader threads the scene takes the
    // loader's image, so there the sheets alone are waited for, as the desktop's frame counts expect.
    waitsForPreloads = engine::TextureCache::instance().decodesOnPlatform();
    preloaded = false;
    movedOn = false;
    const unsigned entry = ++entries;
    engine::RefPtr<LoadingScene> self(this);
    auto done = [self, entry] {
        if (self->entries != entry) {
            return;  // asked for by an earlier entry
        }
        self->preloaded = true;
        self->startWhenReady();
    };
    if (GameData::getInstance()->getHasGuided()) {
        HomeScene::preloadImages(done);
    } else {
        GameScene::preloadImages(done);  // the tutorial's scene: built from what decodes meanwhile
    }

    const engine::Size win = engine::Director::instance().getWinSize();
    if (engine::LayerColor* white =
            engine::LayerColor::create(engine::Color4B{255, 255, 255, 255}, win.width, win.height)) {
        addChild(white);
    }
    if (engine::FileUtils::instance().isFileExist(kSplashImage)) {
        if (engine::Sprite* logo = engine::Sprite::create(kSplashImage)) {
            logo->setPosition(win.width / 2, win.height / 2);
            addChild(logo);
            splash = logo;
        }
    }
}

void LoadingScene::onExit() {
    // Covered for good in practice (the tutorial or home goes on top or in its place): the splash picture
    // need not stay in memory under them. Entering again shows it again.
    if (splash != nullptr) {
        splash->removeFromParent();
        splash = nullptr;
    }
    CSceneEx::onExit();
}

void LoadingScene::loadedCallback(engine::Texture2D* texture) {
    ++loadedCount;
    if (loadedCount != static_cast<int>(kSheets.size())) {
        return;
    }
    engine::TextureCache& textures = engine::TextureCache::instance();
    damagedFiles.clear();
    for (const Sheet& sheet : kSheets) {
        const SheetFiles files = locate(sheet);
        if (!files.missing.empty()) {
            engine::log("Loading: %s is missing", files.missing.c_str());
            damagedFiles.push_back(files.missing);
        }
        if (files.texture.empty()) {
            continue;
        }
        // A sheet whose image did not load has no frames to offer; the others still do. The texture
        // cache and the frame cache log the reasons.
        engine::Texture2D* loaded = textures.getTextureForKey(files.texture);
        if (loaded == nullptr) {
            engine::log("Loading: %s did not load", files.texture.c_str());
            damagedFiles.push_back(files.texture);
        } else if (engine::SpriteFrameCache::instance().addSpriteFramesWithFile(files.frames, loaded) == 0) {
            engine::log("Loading: %s gave no frames", files.frames.c_str());
            damagedFiles.push_back(files.frames);
        }
    }
    startWhenReady();
}

bool LoadingScene::isReady() const {
    return loadedCount == static_cast<int>(kSheets.size()) && (preloaded || !waitsForPreloads);
}

void LoadingScene::startWhenReady() {
    if (movedOn || !isReady()) {
        return;
    }
    movedOn = true;
    startGame();
}

namespace {

void showHome() {
    if (HomeScene* home = HomeScene::create()) {
        engine::Director::instance().replaceScene(home);
    }
}

}  // namespace

void LoadingScene::goHome() {
    // A home scene without songs offers nothing to play: say why.
    if (CSingleton<SongRecordManager>::getInstance()->getRecordCount() <= 0) {
        damagedFiles.push_back(SongRecordManager::kSongListFile);
    }
    if (!damagedFiles.empty()) {
        tellGameFilesDamaged(joined(damagedFiles));
    }
    showHome();
}

void LoadingScene::startGame() {
    // The tutorial is not played with pictures missing: its tiles could not be seen, and it cannot be left.
    if (GameData::getInstance()->getHasGuided() || !damagedFiles.empty()) {
        goHome();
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
        damagedFiles.push_back(kTutorialSong);
        goHome();
        return;
    }
    tutorialSong = song;
    song->release();  // the scene holds the reference loadSong handed over
    GameScene* game = GameScene::create();
    if (game == nullptr) {
        goHome();
        return;
    }
    game->setIsInGuideMode(true);
    engine::Director::instance().pushScene(game);
}
