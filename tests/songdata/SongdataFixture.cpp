/*
 * Extends the engine test host with a device language, recorded sounds and a simulated restart for
 * the game's singletons.
 */
#include "SongdataFixture.h"

#include "support/game/GameTestSupport.h"

void SongdataFixture::SetUp() {
    EngineTest::SetUp();
    // The lambdas read the members when called, so a later setLanguage() needs no new
    // registration.
    hqtest::answerLanguageQuery(
        host(), [this] { return language_; }, [this] { return country_; });
    hqtest::observeSounds(sounds_);
}

void SongdataFixture::TearDown() {
    hqtest::stopObservingSounds();
    EngineTest::TearDown();
}

void SongdataFixture::setLanguage(const std::string& language, const std::string& country) {
    language_ = language;
    country_ = country;
}

void SongdataFixture::restart() {
    hqtest::releaseGameSingletons();
    hqtest::reopenSettings();
}
