#pragma once
// The headless test host: drives the engine the way the desktop host does, but with a virtual clock, input
// injected in design coordinates and every outside effect recorded.
//
// Every test starts from a fresh process state (resetEngine): no scenes, no scheduled callbacks, actions,
// listeners or observers, empty caches, every singleton as it is when first made (the game's managers
// gone), a 720 x 1280 frame showing a 720 x 1280 design area, settings in a file of the test's own
// temporary directory, an empty package root of its own (or the built package), a recording host bridge,
// the random generator at its start-up seed, and the log, message boxes and notifications captured. A new
// singleton needs nothing here: it registers its reset when it is made (engine/SingletonRegistry.h).
//
// Use the EngineTest fixture, or embed a TestHost in a fixture of your own and call start()/stop().

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/EventListenerKeyboard.h"
#include "engine/EventListenerTouchOneByOne.h"
#include "engine/HostBridge.h"
#include "engine/Math.h"
#include "engine/NullRenderer.h"

namespace engine {
class Node;
class Scene;
class Ref;
}  // namespace engine

namespace hqtest {

/// Puts every singleton back to its start-up state (see the file comment): ends the scenes, then resets
/// every singleton on the engine's list (engine/SingletonRegistry.h), newest first.
void resetEngine();

class TestHost {
  public:
    struct Notification {
        std::string name;
        engine::Ref* object;
    };
    struct MessageBoxCall {
        std::string title;
        std::string message;
    };

    TestHost() = default;
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;
    virtual ~TestHost() = default;

    /// Resets the engine and installs the recording services; `name` names the temporary directory.
    void start(const std::string& name);
    /// Resets the engine again, restores the default services and deletes the temporary directory.
    void stop();

    // Clock
    /// Runs frames of 1/fps seconds for `seconds` (rounded to whole frames).
    void step(double seconds, int fps = 60);
    /// Runs `count` frames of 1/fps seconds.
    void frames(int count, int fps = 60);
    /// Seconds the virtual clock has advanced since start().
    double now() const { return now_; }

    /// Runs frames until `done()` is true (checked after each frame) or `maxSeconds` of virtual time have
    /// passed; true if it became true. Real time passes too (a little per frame), so work on other threads
    /// (texture loads) can finish.
    bool runUntil(const std::function<bool()>& done, double maxSeconds = 10.0, int fps = 60);
    /// Runs 60 fps frames until `done()` holds (checked before each frame, so none run when it already
    /// does) or `maxSeconds` of virtual time have passed; false when the time ran out. No real time passes.
    bool runGameUntil(const std::function<bool()>& done, double maxSeconds = 30.0);

    /// Runs `scene` as the only scene (replacing whatever ran) and runs one frame so it is on stage.
    void runScene(engine::Scene* scene);

    // Input, in design coordinates
    void touchBegan(int id, engine::Vec2 location);
    void touchMoved(int id, engine::Vec2 location);
    void touchEnded(int id, engine::Vec2 location);
    void touchCancelled(int id, engine::Vec2 location);
    /// A touch that begins and ends at `location`.
    void tap(engine::Vec2 location, int id = 0);
    /// The centre of `node`'s content in design coordinates.
    static engine::Vec2 centreOf(const engine::Node* node);
    /// A tap on the centre of `node`.
    void tapNode(const engine::Node* node, int id = 0);
    /// Whether `node` is a sprite showing the cached sprite frame `name` (false when no such frame is
    /// cached).
    static bool showsFrame(const engine::Node* node, const std::string& name);
    /// Presses and releases `key`.
    void pressKey(engine::KeyCode key);
    /// Adds a listener at the fixed `priority` (behind the scene's nodes) that claims every touch reaching
    /// it and counts it in `count`, which must outlive the listener (reset between tests).
    static engine::EventListenerTouchOneByOne* countTouchesBehind(int& count, int priority);

    // What the system did
    /// The host bridge's recording backend.
    engine::RecordingHost& host() { return *host_; }
    /// Every notification posted, in order.
    const std::vector<Notification>& notifications() const { return notifications_; }
    /// Names of the notifications posted, in order.
    std::vector<std::string> notificationNames() const;
    const std::vector<MessageBoxCall>& messageBoxes() const { return messageBoxes_; }
    /// Every debug-log line, captured even while the log is off.
    const std::vector<std::string>& logLines() const { return logLines_; }
    bool logContains(const std::string& text) const;
    /// The renderer frames draw through (counts only).
    engine::NullRenderer& renderer() { return renderer_; }

    // Files
    /// The test's own temporary directory, the writable directory (data/) and the package root.
    const std::filesystem::path& tempDir() const { return dir_; }
    std::filesystem::path dataDir() const { return dir_ / "data"; }
    std::filesystem::path packageDir() const { return packageDir_; }
    /// Writes `bytes` to `relativePath` under the package root (folders made as needed).
    void writePackageFile(const std::string& relativePath, const std::string& bytes);
    /// Switches the package root to the built package (HQ_PACKAGE_DIR).
    void useBuiltPackage();

  private:
    engine::RecordingHost* host_ = nullptr;
    engine::NullRenderer renderer_;
    std::filesystem::path dir_;
    std::filesystem::path packageDir_;
    std::vector<Notification> notifications_;
    std::vector<MessageBoxCall> messageBoxes_;
    std::vector<std::string> logLines_;
    double now_ = 0.0;
    bool started_ = false;
};

/// A GoogleTest fixture around TestHost.
class EngineTest : public ::testing::Test, public TestHost {
  protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace hqtest
