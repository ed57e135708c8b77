/*
 * Gives each test a known state in the engine's process-wide singletons and takes it back
 * afterwards. SetUp builds a private folder tree, points file lookup at it, resets the director
 * and installs a recording host, a log sink and a notification hook. A test then writes package
 * files, advances the director with the frame helpers and looks at what was recorded. Because the
 * singletons outlive the fixture, whatever SetUp installs that refers to it has to be removed in
 * TearDown.
 */
#pragma once
// A fresh engine for each application test: an empty stage, empty caches, a package root and a writable
// directory in a temporary folder, a recording host, and the debug log captured.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/AnimationCache.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HostBridge.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/View.h"

class AppFixture : public ::testing::Test {
  protected:
    // A derived fixture that overrides this must call it before using the folders, the host or the
    // director.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite name, test name and process ID together keep tests that run in parallel processes
        // out of each other's folders.
        root_ =
            std::filesystem::temp_directory_path() / (std::string("hq-app-") + info->test_suite_name() + "-" +
                                                      info->name() + "-" + std::to_string(::getpid()));
        // Clears what an interrupted run with the same process ID may have left; a missing folder
        // is not an error.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "package");
        std::filesystem::create_directories(root_ / "data");
        engine::FileUtils& files = engine::FileUtils::instance();
        files.setPackageRoot((root_ / "package").string());
        files.setWritablePath((root_ / "data").string());
        files.setSearchPaths({""});
        files.resetDecoding();
        engine::Director::instance().reset();
        engine::Director::instance().getView().setFrameSize(720, 1280);
        engine::Director::instance().getView().setDesignResolutionSize(720, 1280,
                                                                       engine::ResolutionPolicy::ShowAll);
        engine::Director::instance().startAnimation();
        auto host = std::make_unique<engine::RecordingHost>();
        // The raw pointer is taken before ownership moves to the bridge. It is for use during the
        // test only, as TearDown replaces the backend.
        host_ = host.get();
        engine::HostBridge::instance().setBackend(std::move(host));
        // The sink and the hook below capture `this`, so both must be cleared before the fixture
        // is destroyed. Lines are copied because a string_view does not own its text.
        engine::setLogSink([this](std::string_view line) { log_.emplace_back(line); }, true);
        engine::Director::instance().getNotificationCenter().setPostHook(
            [this](const std::string& name, engine::Ref*) { posts_.push_back(name); });
    }

    void TearDown() override {
        // The director goes first, while hook, host and sink are still in place, so whatever its
        // reset posts or logs still has a live receiver. The caches are emptied after it, ready
        // for the next test.
        engine::Director::instance().reset();
        engine::Director::instance().getNotificationCenter().setPostHook(nullptr);
        engine::TextureCache::instance().reset();
        engine::SpriteFrameCache::instance().removeSpriteFrames();
        engine::AnimationCache::instance().removeAll();
        engine::FileUtils::instance().resetDecoding();
        engine::FileUtils::instance().setSearchPaths({""});
        engine::HostBridge::instance().setBackend(nullptr);
        engine::setLogSink(nullptr);
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path packagePath(const std::string& name) const { return root_ / "package" / name; }

    void writePackageFile(const std::string& name, const std::vector<unsigned char>& bytes) const {
        const std::filesystem::path path = packagePath(name);
        // Lets a name carry folders, such as "english/only.txt", without the test creating them.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void writePackageText(const std::string& name, const std::string& text) const {
        writePackageFile(name, std::vector<unsigned char>(text.begin(), text.end()));
    }
    /// A solid-colour PNG of the given size in the package.
    void writePackagePng(const std::string& name, int width, int height) const {
        engine::Image image;
        image.width = width;
        image.height = height;
        // All four channels of each pixel get 200, alpha included, so the picture is not fully
        // opaque. A 2 x 3 image takes 24 bytes.
        image.rgba.assign(static_cast<size_t>(width * height * 4), 200);
        std::filesystem::create_directories(packagePath(name).parent_path());
        // A failed ASSERT returns from this helper only; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(engine::savePng(image, packagePath(name).string()));
    }
    /// A sprite sheet listing frames of w x h laid out left to right on `texture`.
    void writeSheet(const std::string& plist, const std::string& texture,
                    const std::vector<std::string>& frames, int w, int h) const {
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
            "version=\"1.0\"><dict><key>frames</key><dict>";
        int x = 0;
        for (const std::string& frame : frames) {
            // With w = 32 and h = 16 the third frame reads {{64,0},{32,16}}. Names go in
            // unescaped, so they must not contain & or <.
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
        // Only the file name of `texture` has been written, so "ui/a.png" is listed as "a.png".
        writePackageText(plist, xml);
    }

    /// Runs frames of 1/60 s.
    static void runFrames(int count) {
        for (int i = 0; i < count; ++i) {
            // The step is fixed and nothing sleeps: 60 frames are one second of game time however
            // fast the machine is.
            engine::Director::instance().frame(1.0f / 60.0f);
        }
    }
    /// Runs frames (letting the texture loader work) until `done` or a few seconds have passed.
    template <typename Done>
    static bool runFramesUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the first frame, so one that already holds returns true
        // without advancing the game.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Game time moves 1/60 s per pass while the real pause is about 1 ms, so game time can
            // run well ahead of the ten-second limit, which is measured on the real clock.
            engine::Director::instance().frame(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    bool logged(const std::string& text) const {
        for (const std::string& line : log_) {
            // Matches within a single captured line; text spread over two log calls is not found.
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::filesystem::path root_;
    engine::RecordingHost* host_ = nullptr;
    std::vector<std::string> log_;
    std::vector<std::string> posts_;
};
