#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Language.h"
#include "engine/Scheduler.h"
#include "engine/Settings.h"
#include "engine/SoundEngine.h"
#include "engine/SpriteFrameCache.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "guilib/Classes/gui/puxDataDecode.h"
#include "midi/MIDIDriver.h"
#include "midi/MidiSongsManager.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"
#include "songdata/OwnSongsFolder.h"
#include "songdata/SongRecordManager.h"
#include "support/TestHost.h"

namespace hqtest {

void releaseGameSingletons() {
    if (MidiSongsManager* songs = CSingleton<MidiSongsManager>::peekInstance()) {
        engine::Director::instance().getScheduler().unschedule(MidiSongsManager::kPreviewKey, songs);
        songs->setIsSongPlaying(false);
        songs->setCurrentSong(nullptr);
    }
    OwnSongsFolder::instance().reset();
    CSingleton<SongRecordManager>::releaseInstance();
    CSingleton<CStrinCfg>::releaseInstance();
    GameData::releaseInstance();
    Audio::releaseInstance();
    CSingleton<MIDIDriver>::releaseInstance();
}

void endGame() {
    engine::Director::instance().reset();
    releaseGameSingletons();
}

void releaseGameBetweenTests() {
    static const bool hooked = (addResetHook(endGame), true);
    (void)hooked;
}

void reopenSettings() {
    engine::Settings& settings = engine::Settings::instance();
    const std::string file = settings.filePath();
    settings.resetForTests();
    settings.open(file);
}

namespace {
constexpr const char* kToolkitClass = "cn/brimvale/toolkit/FunctionLibrary";
}

void acceptToolkit(engine::RecordingHost& host) {
    host.acceptClass(kToolkitClass);
}

std::vector<std::string> alertTexts(const engine::RecordingHost& host) {
    std::vector<std::string> texts;
    for (const auto& call : host.calls()) {
        if (call.classPath == kToolkitClass && call.name == "alert" && !call.args.empty()) {
            if (const auto* text = std::get_if<std::string>(&call.args.front())) {
                texts.push_back(*text);
            }
        }
    }
    return texts;
}

void answerLanguageQuery(engine::RecordingHost& host, std::function<std::string()> language,
                         std::function<std::string()> country) {
    host.registerMethod(engine::kLanguageHostClass, "getCurrentLanguage", "()Ljava/lang/String;",
                        [language = std::move(language)](std::span<const engine::HostValue>) {
                            return engine::HostValue(language());
                        });
    host.registerMethod(engine::kLanguageHostClass, "getCurrentCountry", "()Ljava/lang/String;",
                        [country = std::move(country)](std::span<const engine::HostValue>) {
                            return engine::HostValue(country());
                        });
}

void answerLanguageQuery(engine::RecordingHost& host, const std::string& language,
                         const std::string& country) {
    answerLanguageQuery(
        host, [language] { return language; }, [country] { return country; });
}

void decodeGameImages() {
    engine::FileUtils& files = engine::FileUtils::instance();
    files.setDataDecodeFun(pux_DataDecodeFun);
    files.setEnableDataCrypto("png", HQ_DATA_KEY);
}

void appendSearchPath(const std::string& path) {
    engine::FileUtils& files = engine::FileUtils::instance();
    const std::vector<std::string>& paths = files.getSearchPaths();
    // Stored paths end in "/".
    if (std::find(paths.begin(), paths.end(), path + "/") == paths.end() &&
        std::find(paths.begin(), paths.end(), path) == paths.end()) {
        files.addSearchPath(path);
    }
}

void loadPackageSheets() {
    engine::SpriteFrameCache& cache = engine::SpriteFrameCache::instance();
    for (const char* sheet : {"img/home.plist", "img/game.plist", "language.plist", "img/effects.plist"}) {
        ASSERT_GT(cache.addSpriteFramesWithFile(sheet), 0) << sheet;
    }
}

void observeSounds(std::vector<std::string>& into) {
    engine::SoundEngine::instance().setObserver([&into](const std::string& event) { into.push_back(event); });
}

void stopObservingSounds() {
    engine::SoundEngine::instance().setObserver({});
}

}  // namespace hqtest
