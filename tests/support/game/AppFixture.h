#pragma once
// The headless test host plus what the application tests write into the package: PNG images and sprite
// sheets, and a way to let the texture loader finish.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/AnimationCache.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Scheduler.h"
#include "engine/SpriteFrameCache.h"
#include "engine/View.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "midi/MidiSongsManager.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"
#include "songdata/SongRecordManager.h"
#include "support/TestHost.h"
#include "support/game/GameTestSupport.h"

class AppFixture : public hqtest::EngineTest {
  protected:
    std::filesystem::path packagePath(const std::string& name) const { return packageDir() / name; }

    void writePackageBytes(const std::string& name, const std::vector<unsigned char>& bytes) {
        writePackageFile(name, std::string(bytes.begin(), bytes.end()));
    }
    /// A solid-colour PNG of the given size in the package.
    void writePackagePng(const std::string& name, int width, int height) const {
        engine::Image image;
        image.width = width;
        image.height = height;
        image.rgba.assign(static_cast<size_t>(width * height * 4), 200);
        std::filesystem::create_directories(packagePath(name).parent_path());
        ASSERT_TRUE(engine::savePng(image, packagePath(name).string()));
    }
    /// A sprite sheet listing frames of w x h laid out left to right on `texture`.
    void writeSheet(const std::string& plist, const std::string& texture,
                    const std::vector<std::string>& frames, int w, int h) {
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
            "version=\"1.0\"><dict><key>frames</key><dict>";
        int x = 0;
        for (const std::string& frame : frames) {
            xml += "<key>" + frame + "</key><dict><key>frame</key><string>{{" + std::to_string(x) + ",0},{" +
                   std::to_string(w) + "," + std::to_string(h) +
                   "}}</string><key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
                   "<key>sourceSize</key><string>{" +
                   std::to_string(w) + "," + std::to_string(h) + "}</string></dict>";
            x += w;
        }
        xml +=
            "</dict><key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key>"
            "<string>" +
            std::filesystem::path(texture).filename().string() + "</string></dict></dict></plist>\n";
        writePackageFile(plist, xml);
    }

    /// Runs frames (letting the texture loader work) until `done` or ten seconds of wall time have passed.
    template <typename Done>
    bool framesUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};
