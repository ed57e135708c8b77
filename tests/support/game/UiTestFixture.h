#pragma once
// The headless test host for the home and results screens: PNG and sprite-sheet writers (AppFixture), an
// English device, the sound engine observed, and none of the game's singletons alive at the start of a
// test. Header-only, so that the game suite can use it too.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Scheduler.h"
#include "engine/SdlRenderer.h"
#include "engine/Settings.h"
#include "engine/SoundEngine.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/puxDataDecode.h"
#include "midi/MidiSongsManager.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"
#include "songdata/SongRecordManager.h"
#include "support/game/AppFixture.h"

class UiTestFixture : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        hqtest::answerLanguageQuery(host(), "en", "US");
        hqtest::observeSounds(sounds_);
    }
    void TearDown() override {
        hqtest::stopObservingSounds();
        AppFixture::TearDown();
    }

    /// Switches to the built package as the game sees it (scrambled images decoded, English texts) and
    /// registers the frames of its four sprite sheets.
    void usePackagedArt() {
        useBuiltPackage();
        hqtest::decodeGameImages();
        engine::FileUtils::instance().setSearchPaths({"", "english"});
        hqtest::loadPackageSheets();
    }
    /// Draws the running scene with the software renderer at the design size, writes it to `name` in the
    /// build's render-output folder (for looking at) and returns the pixels.
    engine::Image renderRunningScene(const std::string& name) {
        engine::Image image;
        auto renderer = engine::SdlRenderer::createSoftware(720, 1280);
        EXPECT_NE(renderer, nullptr);
        if (!renderer) {
            return image;
        }
        renderer->setViewport(engine::Size(720, 1280), engine::Rect(0, 0, 720, 1280));
        engine::Director::instance().drawScene(*renderer);
        EXPECT_TRUE(renderer->readPixels(image));
        const std::filesystem::path dir =
            std::filesystem::path(HQ_PACKAGE_DIR).parent_path() / "render-output";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(engine::savePng(image, (dir / name).string()));
        return image;
    }
    /// The pixel at design point (x, y), y up, of a 720 x 1280 frame.
    static engine::Color4B pixelAt(const engine::Image& image, int x, int y) {
        const size_t i = (static_cast<size_t>(image.height - 1 - y) * image.width + x) * 4;
        return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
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
