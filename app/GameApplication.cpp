#include "app/GameApplication.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "app/CSceneEx.h"
#include "app/GameConfig.h"
#include "app/LoadingScene.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/FontCache.h"
#include "engine/NotificationCenter.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/SoundEngine.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "guilib/Classes/gui/puxDataDecode.h"
#include "guilib/Classes/gui/puxHelper.h"
#include "platform/CPlatformDelegate.h"
#include "songdata/GameData.h"

namespace {

void seedRandomGenerators() {
    const time_t now = std::time(nullptr);
    srand48(static_cast<long>(now));
    engine::seedRandom(static_cast<uint64_t>(now));
}

void appendSearchPath(const std::string& path) {
    engine::FileUtils& files = engine::FileUtils::instance();
    const std::vector<std::string>& paths = files.getSearchPaths();
    // A second launch in the same process (tests) must not grow the list. Stored paths end in "/".
    if (std::find(paths.begin(), paths.end(), path + "/") == paths.end() &&
        std::find(paths.begin(), paths.end(), path) == paths.end()) {
        files.addSearchPath(path);
    }
}

}  // namespace

GameApplication::GameApplication() {
    seedRandomGenerators();
}

GameApplication::~GameApplication() {
    CSingleton<CStrinCfg>::releaseInstance();
    engine::SoundEngine::instance().end();
}

engine::SurfaceAttributes GameApplication::getSurfaceAttributes() const {
    engine::SurfaceAttributes attributes;
    attributes.redBits = 8;
    attributes.greenBits = 8;
    attributes.blueBits = 8;
    attributes.alphaBits = 8;
    attributes.depthBits = 24;
    attributes.stencilBits = 8;
    return attributes;
}

void GameApplication::setUpFiles() {
    engine::FileUtils& files = engine::FileUtils::instance();
    files.setDataDecodeFun(pux_DataDecodeFun);
    files.setEnableDataCrypto("png", HQ_DATA_KEY);
    // Both language folders are packaged, so the device's language goes first: with "chinese" always first,
    // every other player would read the Chinese words and strings.
    const bool chinese = isChinese();
    appendSearchPath(chinese ? "chinese" : "english");
    appendSearchPath(chinese ? "english" : "chinese");
}

void GameApplication::prepareLoading() {
    setUpFiles();
    LoadingScene::prefetchImages();
    engine::FontCache::prepareInBackground();
}

bool GameApplication::applicationDidFinishLaunching() {
    setUpFiles();
    engine::FontCache::prepareInBackground();  // the first label comes with the first results or home
    seedRandomGenerators();

    // The host always sizes the view before launching, so there is no window to make here.
    engine::Director& director = engine::Director::instance();
    director.setDisplayStats(false);

    // The banner sits at the bottom, hidden until a scene asks for it.
    CPlatformDelegate::getInstance()->setBannerIsAtTop(false);
    CPlatformDelegate::getInstance()->setBannerVisible(false);

    GameConfig::setDesignDeviceSize(engine::Size(720, 1280));
    GameConfig::getInstance();
    GameConfig::adpativeScreen();

    CSceneEx::setEnableBgColor(false);

    LoadingScene* first = LoadingScene::create();
    if (director.getSceneCount() == 0) {
        director.runWithScene(first);
    } else {
        director.replaceScene(first);
    }
    return true;
}

void GameApplication::applicationDidEnterBackground() {
    engine::Director& director = engine::Director::instance();
    director.stopAnimation();
    director.getNotificationCenter().postNotification("pause");
    // A game in the background may be closed without another word: what it saved must be on disk.
    engine::Settings::instance().flush();
}

void GameApplication::applicationWillEnterForeground() {
    engine::Director& director = engine::Director::instance();
    director.startAnimation();
    GameData::getInstance()->delayResumeGame();
}
