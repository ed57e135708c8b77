#include "HomeFixture.h"

#include <algorithm>

#include "app/GameConfig.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "songdata/SongRecordManager.h"
#include "support/GameTestSupport.h"

namespace {

constexpr const char* kToolkit = "cn/brimvale/toolkit/FunctionLibrary";

}  // namespace

void HomeFixture::SetUp() {
    hqtest::releaseGameBetweenTests();
    EngineTest::SetUp();
    hqtest::answerLanguageQuery(host(), "en", "US");
    host().acceptClass(kToolkit);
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
