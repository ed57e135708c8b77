/*
 * Runs the engine without a window, so that tests can drive it and see what it did. start() makes
 * a folder for the test, resets the engine and installs recorders for log lines, message boxes,
 * notifications and host calls; stop() resets again and takes them out. Game time moves only
 * through frames(), which the other time helpers and runScene() use, and now_ adds it up. Touches
 * and keys go straight to the event dispatcher. EngineTest calls start() and stop() around each
 * test.
 */
#include "TestHost.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/Node.h"
#include "engine/NotificationCenter.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "engine/SingletonRegistry.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/View.h"

namespace hqtest {

namespace {

// Turns a test name into a single folder name: the slash in a name such as "Suite/0" would
// otherwise start a subfolder. The cast is needed because isalnum() is undefined for negative char
// values.
std::string safeName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return out;
}

}  // namespace

void resetEngine() {
    // The scenes go first: on their way out they still use the other singletons. Then every singleton
    // made so far, the newest first; each registered itself when it was made.
    engine::Director& director = engine::Director::instance();
    director.reset();
    engine::resetSingletons();
    // The view was reset with the rest and needs its size again. Frame and design are equal, so
    // the scale is 720 / 720 = 1 and touch positions can be given in design units.
    director.getView().setFrameSize(720.0f, 1280.0f);
    director.getView().setDesignResolutionSize(720.0f, 1280.0f, engine::ResolutionPolicy::ShowAll);
}

void TestHost::start(const std::string& name) {
    // The process id keeps test programs running at the same time apart, and the name does so for
    // tests within one program.
    dir_ = std::filesystem::temp_directory_path() /
           ("hqtest_" + std::to_string(::getpid()) + "_" + safeName(name));
    // A process id can be used again, so an earlier run that broke off may have left a folder with
    // this name.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "data");
    packageDir_ = dir_ / "package";
    std::filesystem::create_directories(packageDir_);

    // Has to come before the settings below, which are made on the fresh singletons and would be
    // lost in a later reset.
    resetEngine();
    engine::FileUtils::instance().setPackageRoot(packageDir_.string());
    engine::FileUtils::instance().setWritablePath(dataDir().string());
    engine::Settings::instance().open((dataDir() / "settings.xml").string());

    auto host = std::make_unique<engine::RecordingHost>();
    // The bridge takes ownership in the next step, so a plain pointer is kept for the tests to
    // query. It is good until stop() replaces the backend.
    host_ = host.get();
    engine::HostBridge::instance().setBackend(std::move(host));
    // This sink and the handlers below capture this, so they must not be left installed once the
    // object is gone.
    engine::setLogSink([this](std::string_view line) { logLines_.emplace_back(line); }, true);
    engine::setMessageBoxHandler([this](const std::string& message, const std::string& title) {
        messageBoxes_.push_back({title, message});
    });
    engine::Director& director = engine::Director::instance();
    director.getNotificationCenter().setPostHook([this](const std::string& posted, engine::Ref* object) {
        notifications_.push_back({posted, object});
    });
    director.setRenderer(&renderer_);
    now_ = 0.0;
    started_ = true;
}

void TestHost::stop() {
    // Makes a second stop(), or one without a start(), do nothing.
    if (!started_)
        return;
    started_ = false;
    // Done while the log sink, the message box handler and the host are still in place, because
    // scenes being torn down may still use them.
    resetEngine();
    engine::setLogSink(nullptr);
    engine::setMessageBoxHandler(nullptr);
    engine::HostBridge::instance().setBackend(nullptr);
    // Giving up the backend destroyed the recording host, so the pointer is cleared with it.
    host_ = nullptr;
    engine::FileUtils::instance().setPackageRoot("");
    // With an error code, a folder that cannot be removed is passed over instead of throwing
    // during clean-up.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void TestHost::frames(int count, int fps) {
    const float dt = 1.0f / static_cast<float>(fps);
    for (int i = 0; i < count; ++i) {
        engine::Director::instance().frame(dt);
        now_ += dt;
    }
}

void TestHost::step(double seconds, int fps) {
    // Rounded, not cut off, so a product just below a whole number does not lose a frame. At 60
    // frames a second, 0.95 s is 57 frames.
    frames(static_cast<int>(std::lround(seconds * fps)), fps);
}

bool TestHost::runUntil(const std::function<bool()>& done, double maxSeconds, int fps) {
    const int limit = static_cast<int>(std::lround(maxSeconds * fps));
    for (int i = 0; i < limit; ++i) {
        frames(1, fps);
        if (done())
            return true;
        // A short real pause after each frame lets other threads get on with their work; game time
        // alone would run out before they had a chance.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Asked once more, since the condition may have come true during the last pause, or the limit
    // may have been 0 frames.
    return done();
}

bool TestHost::runGameUntil(const std::function<bool()>& done, double maxSeconds) {
    // The limit is in game time and there is no real pause here, so this suits conditions that
    // depend on frames alone. The condition is tested first, so no frame runs if it already holds.
    const double end = now_ + maxSeconds;
    while (!done()) {
        if (now_ > end)
            return false;
        frames(1);
    }
    return true;
}

void TestHost::runScene(engine::Scene* scene) {
    engine::Director& director = engine::Director::instance();
    // The first scene has to be started; later ones replace the one that is running.
    if (director.getSceneCount() == 0)
        director.runWithScene(scene);
    else
        director.replaceScene(scene);
    // One frame lets the director take up the new scene before the test goes on.
    frames(1);
}

void TestHost::touchBegan(int id, engine::Vec2 location) {
    // The dispatcher takes lists of touches; the spans view the two parameters as lists of one and
    // are good only during this call.
    engine::Director::instance().getEventDispatcher().touchesBegan(std::span(&id, 1),
                                                                   std::span(&location, 1));
}

void TestHost::touchMoved(int id, engine::Vec2 location) {
    engine::Director::instance().getEventDispatcher().touchesMoved(std::span(&id, 1),
                                                                   std::span(&location, 1));
}

void TestHost::touchEnded(int id, engine::Vec2 location) {
    engine::Director::instance().getEventDispatcher().touchesEnded(std::span(&id, 1),
                                                                   std::span(&location, 1));
}

void TestHost::touchCancelled(int id, engine::Vec2 location) {
    engine::Director::instance().getEventDispatcher().touchesCancelled(std::span(&id, 1),
                                                                       std::span(&location, 1));
}

void TestHost::tap(engine::Vec2 location, int id) {
    // Both halves fall in the same place with no frame between them, so nothing that needs time to
    // pass will happen during a tap.
    touchBegan(id, location);
    touchEnded(id, location);
}

engine::Vec2 TestHost::centreOf(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    // The centre is given in the node's own coordinates, from its content size, and then
    // converted, so the position of its parents is taken into account.
    return node->convertToWorldSpace({size.width / 2.0f, size.height / 2.0f});
}

void TestHost::tapNode(const engine::Node* node, int id) {
    tap(centreOf(node), id);
}

bool TestHost::showsFrame(const engine::Node* node, const std::string& name) {
    // A null node, or one that is not a sprite, gives null here and the answer false.
    const auto* sprite = dynamic_cast<const engine::Sprite*>(node);
    return sprite != nullptr &&
           sprite->isFrameDisplayed(engine::SpriteFrameCache::instance().getSpriteFrameByName(name));
}

void TestHost::pressKey(engine::KeyCode key) {
    engine::EventDispatcher& dispatcher = engine::Director::instance().getEventDispatcher();
    dispatcher.keyPressed(key);
    dispatcher.keyReleased(key);
}

engine::EventListenerTouchOneByOne* TestHost::countTouchesBehind(int& count, int priority) {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    // The counter is held by reference and must outlive the listener. Returning true claims the
    // touch, so the count goes up only for touches that nothing ahead of this listener swallowed.
    listener->onTouchBegan = [&count](engine::Touch*, engine::Event*) {
        ++count;
        return true;
    };
    engine::Director::instance().getEventDispatcher().addEventListenerWithFixedPriority(listener, priority);
    return listener;
}

std::vector<std::string> TestHost::notificationNames() const {
    std::vector<std::string> names;
    for (const auto& n : notifications_)
        names.push_back(n.name);
    return names;
}

bool TestHost::logContains(const std::string& text) const {
    return std::any_of(logLines_.begin(), logLines_.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

void TestHost::writePackageFile(const std::string& relativePath, const std::string& bytes) {
    const std::filesystem::path path = packageDir_ / relativePath;
    // Opening the file would fail if its folder were missing, as an ofstream does not make
    // folders.
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps MIDI bytes as they are. The stream closes on return, so the file is
    // complete when the caller goes on.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TestHost::useBuiltPackage() {
    // stop() removes dir_, not packageDir_, so the built package stays. After this call
    // writePackageFile() would write into it, so the two should not be mixed in one test.
    packageDir_ = HQ_PACKAGE_DIR;
    engine::FileUtils::instance().setPackageRoot(packageDir_.string());
}

void EngineTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name together give each test a folder of its own.
    start(std::string(info->test_suite_name()) + "_" + info->name());
}

void EngineTest::TearDown() {
    stop();
}

}  // namespace hqtest
