#include "SongdataFixture.h"

#include <fstream>
#include <memory>

#include <unistd.h>

#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "engine/SoundEngine.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"

namespace {

void releaseGameSingletons() {
    GameData::releaseInstance();
    Audio::releaseInstance();
}

}  // namespace

void SongdataFixture::SetUp() {
    dir_ = std::filesystem::temp_directory_path() /
           ("songdata_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "package");
    savedRoot_ = engine::FileUtils::instance().packageRoot();
    engine::FileUtils::instance().setPackageRoot((dir_ / "package").string());

    auto host = std::make_unique<engine::RecordingHost>();
    host_ = host.get();
    host_->registerMethod(
        "com/quillarbor/engine/EngineHelper", "getCurrentLanguage", "()Ljava/lang/String;",
        [this](std::span<const engine::HostValue>) { return engine::HostValue(language_); });
    host_->registerMethod("com/quillarbor/engine/EngineHelper", "getCurrentCountry", "()Ljava/lang/String;",
                          [this](std::span<const engine::HostValue>) { return engine::HostValue(country_); });
    engine::HostBridge::instance().setBackend(std::move(host));

    engine::SoundEngine::instance().setObserver(
        [this](const std::string& event) { sounds_.push_back(event); });
    releaseGameSingletons();
    engine::Settings::instance().resetForTests();
    engine::Settings::instance().open((dir_ / "settings.xml").string());
}

void SongdataFixture::TearDown() {
    releaseGameSingletons();
    engine::SoundEngine::instance().setObserver({});
    engine::HostBridge::instance().setBackend(nullptr);
    engine::Settings::instance().resetForTests();
    engine::FileUtils::instance().setPackageRoot(savedRoot_);
    std::filesystem::remove_all(dir_);
}

void SongdataFixture::setLanguage(const std::string& language, const std::string& country) {
    language_ = language;
    country_ = country;
}

void SongdataFixture::writePackageFile(const std::string& name, const std::string& text) {
    const std::filesystem::path path = dir_ / "package" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void SongdataFixture::restart() {
    releaseGameSingletons();
    engine::Settings::instance().resetForTests();
    engine::Settings::instance().open((dir_ / "settings.xml").string());
}
