#include "SongdataFixture.h"

#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "engine/Settings.h"
#include "engine/SoundEngine.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "midi/MidiSongsManager.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"
#include "songdata/SongRecordManager.h"

namespace {

void releaseGameSingletons() {
    // The current song belongs to a record: forget it before the records go.
    if (MidiSongsManager* songs = CSingleton<MidiSongsManager>::peekInstance()) {
        engine::Director::instance().getScheduler().unschedule(MidiSongsManager::kPreviewKey, songs);
        songs->setIsSongPlaying(false);
        songs->setCurrentSong(nullptr);
    }
    CSingleton<SongRecordManager>::releaseInstance();
    GameData::releaseInstance();
    Audio::releaseInstance();
}

}  // namespace

void SongdataFixture::SetUp() {
    static const bool hooked = (hqtest::addResetHook(releaseGameSingletons), true);
    (void)hooked;
    EngineTest::SetUp();
    constexpr const char* kEngineHelper = "com/quillarbor/engine/EngineHelper";
    host().registerMethod(
        kEngineHelper, "getCurrentLanguage", "()Ljava/lang/String;",
        [this](std::span<const engine::HostValue>) { return engine::HostValue(language_); });
    host().registerMethod(kEngineHelper, "getCurrentCountry", "()Ljava/lang/String;",
                          [this](std::span<const engine::HostValue>) { return engine::HostValue(country_); });
    engine::SoundEngine::instance().setObserver(
        [this](const std::string& event) { sounds_.push_back(event); });
}

void SongdataFixture::TearDown() {
    engine::SoundEngine::instance().setObserver({});
    EngineTest::TearDown();
}

void SongdataFixture::setLanguage(const std::string& language, const std::string& country) {
    language_ = language;
    country_ = country;
}

void SongdataFixture::restart() {
    releaseGameSingletons();
    engine::Settings& settings = engine::Settings::instance();
    const std::string file = settings.filePath();
    settings.resetForTests();
    settings.open(file);
}
