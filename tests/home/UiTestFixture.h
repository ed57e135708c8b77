#pragma once
// The headless test host for the home and results screens: PNG and sprite-sheet writers (AppFixture), an
// English device, the sound engine observed, and none of the game's singletons alive at the start of a
// test. Header-only, so that the game suite can use it too.

#include <algorithm>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "engine/Settings.h"
#include "engine/SoundEngine.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "midi/MidiSongsManager.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"
#include "songdata/SongRecordManager.h"

class UiTestFixture : public AppFixture {
  protected:
    static void releaseGameSingletons() {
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

    void SetUp() override {
        static const bool hooked = (hqtest::addResetHook(releaseGameSingletons), true);
        (void)hooked;
        AppFixture::SetUp();
        constexpr const char* kEngineHelper = "com/quillarbor/engine/EngineHelper";
        host().registerMethod(kEngineHelper, "getCurrentLanguage", "()Ljava/lang/String;",
                              [](std::span<const engine::HostValue>) { return engine::HostValue("en"); });
        host().registerMethod(kEngineHelper, "getCurrentCountry", "()Ljava/lang/String;",
                              [](std::span<const engine::HostValue>) { return engine::HostValue("US"); });
        engine::SoundEngine::instance().setObserver(
            [this](const std::string& event) { sounds_.push_back(event); });
    }
    void TearDown() override {
        engine::SoundEngine::instance().setObserver({});
        AppFixture::TearDown();
    }

    /// Sound requests made so far that start with `prefix` ("effect music/over.mp3", "effect music/e2").
    int soundsStartingWith(const std::string& prefix) const {
        return static_cast<int>(std::count_if(sounds_.begin(), sounds_.end(), [&](const std::string& event) {
            return event.rfind(prefix, 0) == 0;
        }));
    }
    /// Button clicks heard (each plays a note of the click tune at gain 4).
    int clickSounds() const {
        return static_cast<int>(std::count_if(sounds_.begin(), sounds_.end(), [](const std::string& event) {
            return event.find("gain=4") != std::string::npos;
        }));
    }

    std::vector<std::string> sounds_;  // what the sound engine was asked, in order
};
