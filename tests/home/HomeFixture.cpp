#include "HomeFixture.h"

#include <algorithm>

#include "app/GameConfig.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"
#include "engine/Settings.h"
#include "engine/SoundEngine.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "guilib/Classes/gui/puxDataDecode.h"
#include "midi/MidiSongsManager.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"
#include "songdata/SongRecordManager.h"

namespace {

constexpr const char* kToolkit = "cn/brimvale/toolkit/FunctionLibrary";

void releaseGameSingletons() {
    // Scenes first, as at process end: a leaving scene still reaches the catalogue and the player.
    engine::Director::instance().reset();
    if (MidiSongsManager* songs = CSingleton<MidiSongsManager>::peekInstance()) {
        engine::Director::instance().getScheduler().unschedule(MidiSongsManager::kPreviewKey, songs);
        songs->setIsSongPlaying(false);
        songs->setCurrentSong(nullptr);
    }
    CSingleton<SongRecordManager>::releaseInstance();
    CSingleton<CStrinCfg>::releaseInstance();
    GameData::releaseInstance();
    Audio::releaseInstance();
}

void appendSearchPath(const std::string& path) {
    engine::FileUtils& files = engine::FileUtils::instance();
    const std::vector<std::string>& paths = files.getSearchPaths();
    if (std::find(paths.begin(), paths.end(), path + "/") == paths.end() &&
        std::find(paths.begin(), paths.end(), path) == paths.end()) {
        files.addSearchPath(path);
    }
}

}  // namespace

void HomeFixture::SetUp() {
    static const bool hooked = (hqtest::addResetHook(releaseGameSingletons), true);
    (void)hooked;
    EngineTest::SetUp();
    constexpr const char* kEngineHelper = "com/quillarbor/engine/EngineHelper";
    host().registerMethod(
        kEngineHelper, "getCurrentLanguage", "()Ljava/lang/String;",
        [](std::span<const engine::HostValue>) { return engine::HostValue(std::string("en")); });
    host().registerMethod(
        kEngineHelper, "getCurrentCountry", "()Ljava/lang/String;",
        [](std::span<const engine::HostValue>) { return engine::HostValue(std::string("US")); });
    host().acceptClass(kToolkit);
    engine::SoundEngine::instance().setObserver(
        [this](const std::string& event) { sounds_.push_back(event); });

    useBuiltPackage();
    engine::FileUtils& files = engine::FileUtils::instance();
    files.setDataDecodeFun(pux_DataDecodeFun);
    files.setEnableDataCrypto("png", HQ_DATA_KEY);
    appendSearchPath("chinese");
    appendSearchPath("english");
    GameConfig::setDesignDeviceSize(engine::Size(720, 1280));
    GameConfig::getInstance();
}

void HomeFixture::TearDown() {
    engine::SoundEngine::instance().setObserver({});
    EngineTest::TearDown();
}

void HomeFixture::loadSheets() {
    for (const char* sheet : {"img/home.plist", "img/game.plist", "language.plist", "img/effects.plist"}) {
        ASSERT_GT(engine::SpriteFrameCache::instance().addSpriteFramesWithFile(sheet), 0) << sheet;
    }
}

void HomeFixture::restart() {
    releaseGameSingletons();
    engine::Settings& settings = engine::Settings::instance();
    const std::string file = settings.filePath();
    settings.resetForTests();
    settings.open(file);
}

SongRecord* HomeFixture::record(int i) {
    SongRecordManager* songs = CSingleton<SongRecordManager>::getInstance();
    if (i < 0 || i >= songs->getRecordCount()) {
        return nullptr;
    }
    return songs->getRecords()[i];
}

std::vector<std::string> HomeFixture::alerts() {
    std::vector<std::string> texts;
    for (const auto& call : host().calls()) {
        if (call.classPath == kToolkit && call.name == "alert" && !call.args.empty()) {
            if (const auto* text = std::get_if<std::string>(&call.args.front())) {
                texts.push_back(*text);
            }
        }
    }
    return texts;
}

bool HomeFixture::shows(engine::Node* node, const std::string& name) {
    auto* sprite = dynamic_cast<engine::Sprite*>(node);
    engine::SpriteFrame* frame = engine::SpriteFrameCache::instance().getSpriteFrameByName(name);
    return sprite != nullptr && frame != nullptr && sprite->isFrameDisplayed(frame);
}

engine::Vec2 HomeFixture::centreOf(const engine::Node* node) {
    const engine::Size& size = node->getContentSize();
    return node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
}

std::vector<std::string> HomeFixture::takeSounds() {
    std::vector<std::string> taken;
    taken.swap(sounds_);
    return taken;
}

int HomeFixture::clickCount() const {
    return static_cast<int>(std::count_if(sounds_.begin(), sounds_.end(), [](const std::string& s) {
        return s.rfind("effect music/", 0) == 0;
    }));
}
