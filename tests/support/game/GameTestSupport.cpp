/*
 * Helpers for tests that run game code, all acting on the engine's process-wide singletons or on
 * the recording host passed in. One group tears down or reloads state to imitate a restart,
 * another scripts the host's language answers and reads back its recorded calls, and the rest set
 * up package reading and sound observation. They keep no state of their own, so their effects last
 * until the engine is reset or a later call replaces them.
 */
#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Language.h"
#include "engine/Settings.h"
#include "engine/SingletonRegistry.h"
#include "engine/SoundEngine.h"
#include "engine/SpriteFrameCache.h"
#include "guilib/Classes/gui/puxDataDecode.h"
#include "support/TestHost.h"

namespace hqtest {

void releaseGameSingletons() {
    engine::resetSingletons(engine::SingletonScope::Application);
}

void endGame() {
    engine::Director::instance().reset();
    releaseGameSingletons();
}

void reopenSettings() {
    engine::Settings& settings = engine::Settings::instance();
    // A copy, so the path is still there to reopen after the reset.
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
            // An alert whose first argument is not a string gives null here and is skipped.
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
    // The lambdas hold their own copies, since the host may ask long after the caller's strings
    // are gone.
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
        // Reached when neither spelling is stored: "english" is found as "english/", and
        // "english/" by the second search.
        files.addSearchPath(path);
    }
}

void loadPackageSheets() {
    engine::SpriteFrameCache& cache = engine::SpriteFrameCache::instance();
    for (const char* sheet : {"img/home.plist", "img/game.plist", "language.plist", "img/effects.plist"}) {
        // A failed assertion returns from this function alone, so the remaining sheets are not
        // loaded but the calling test continues.
        ASSERT_GT(cache.addSpriteFramesWithFile(sheet), 0) << sheet;
    }
}

void observeSounds(std::vector<std::string>& into) {
    // The observer holds a reference, so the vector must outlive the observation.
    engine::SoundEngine::instance().setObserver([&into](const std::string& event) { into.push_back(event); });
}

void stopObservingSounds() {
    engine::SoundEngine::instance().setObserver({});
}

}  // namespace hqtest
