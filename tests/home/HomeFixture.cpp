/*
 * Prepares the headless host for each home test, undoes it afterwards, and gives tests the
 * catalogue records, the alert texts and the observed sound requests. The host gets its answers
 * first; art, search paths and the design size follow, and only then is GameConfig asked for.
 */
#include "HomeFixture.h"

#include <algorithm>

#include "app/GameConfig.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "songdata/SongRecordManager.h"
#include "support/game/GameTestSupport.h"

void HomeFixture::SetUp() {
    EngineTest::SetUp();
    hqtest::answerLanguageQuery(host(), "en", "US");
    hqtest::acceptToolkit(host());
    hqtest::observeSounds(sounds_);

    useBuiltPackage();
    hqtest::decodeGameImages();
    hqtest::appendSearchPath("chinese");
    hqtest::appendSearchPath("english");
    GameConfig::setDesignDeviceSize(engine::Size(720, 1280));
    GameConfig::getInstance();
}

void HomeFixture::TearDown() {
    hqtest::stopObservingSounds();
    EngineTest::TearDown();
}

void HomeFixture::loadSheets() {
    hqtest::loadPackageSheets();
}

void HomeFixture::restart() {
    hqtest::endGame();
    hqtest::reopenSettings();
}

SongRecord* HomeFixture::record(int i) {
    SongRecordManager* songs = CSingleton<SongRecordManager>::getInstance();
    if (i < 0 || i >= songs->getRecordCount()) {
        return nullptr;
    }
    return songs->getRecords()[i];
}

std::vector<std::string> HomeFixture::alerts() {
    return hqtest::alertTexts(host());
}

std::vector<std::string> HomeFixture::takeSounds() {
    std::vector<std::string> taken;
    // Swapping with an empty vector hands the requests over and empties sounds_ in one step, so
    // the next call and clickCount() see only what came later.
    taken.swap(sounds_);
    return taken;
}

int HomeFixture::clickCount() const {
    return static_cast<int>(std::count_if(sounds_.begin(), sounds_.end(), [](const std::string& s) {
        return s.rfind("effect music/", 0) == 0;
    }));
}
