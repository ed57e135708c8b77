#pragma once
// The stage: the scene stack, the frame loop and the engine's per-process services (scheduler, action
// manager, event dispatcher, notification centre, view). Everything here runs on the main thread except
// performInMainThread, which any thread may call.
//
// A frame (frame(dt)) runs, in order: the main-thread queue, the scheduler (which steps the actions), the
// pending scene change, drawing (when a renderer is set) and the autorelease pool. Scene changes asked
// for during a frame, or between frames, take effect at the next frame, before drawing; the scene that
// leaves gets onExit before the new one gets onEnter.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/Math.h"
#include "engine/RefPtr.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class NotificationCenter;
class Renderer;
class Scene;
class Scheduler;
class View;

class Director {
  public:
    /// The process-wide director (never destroyed).
    static Director& instance();

    /// Starts the first scene (retained); refused when a scene is already running.
    void runWithScene(Scene* scene);
    /// Covers the running scene with `scene`; the covered scene leaves the stage and enters again when
    /// revealed.
    void pushScene(Scene* scene);
    /// Replaces the scene on top of the stack (released) with `scene`.
    void replaceScene(Scene* scene);
    /// Removes the top scene; the one below enters again. Popping the last scene ends the director.
    void popScene();
    /// Pops every scene but the bottom one.
    void popToRootScene();
    /// Ends the stage at the next frame: the running scene leaves, every scene is released, the frame loop
    /// stops and hasEnded() becomes true (the host then quits).
    void end();
    bool hasEnded() const { return ended_; }
    /// The scene on stage (after the pending change has taken effect), or null.
    Scene* getRunningScene() const { return runningScene_.get(); }
    /// Number of scenes on the stack, including one about to come on stage.
    size_t getSceneCount() const { return stack_.size(); }
    /// True while a scene change waits for the next frame.
    bool isSceneChangePending() const { return nextScene_ || purgePending_; }

    /// Runs one frame of `dt` seconds (negative counts as 0). While the frame loop is stopped, only the
    /// main-thread queue runs (and a pending end() takes effect).
    void frame(float dt);
    /// Stops and restarts the frame loop (the host stops it in the background).
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    /// The frame interval the host should aim for, in seconds (1/60 by default).
    void setAnimationInterval(double seconds) { animationInterval_ = seconds; }
    double getAnimationInterval() const { return animationInterval_; }
    /// Frames run since start (or the last reset), and the time of the last frame.
    unsigned long long getTotalFrames() const { return totalFrames_; }
    float getDeltaTime() const { return deltaTime_; }
    /// Runs `task` on the main thread at the start of the next frame, in the order queued. Thread-safe.
    void performInMainThread(std::function<void()> task);
    /// Runs the tasks queued so far (frame() does this first).
    void runMainThreadTasks();

    /// The design resolution size (the whole design area).
    Size getWinSize() const;
    /// The part of the design area visible on screen, and its bottom-left corner.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    View& getView() { return *view_; }
    const View& getView() const { return *view_; }

    Scheduler& getScheduler() { return *scheduler_; }
    ActionManager& getActionManager() { return *actionManager_; }
    EventDispatcher& getEventDispatcher() { return *eventDispatcher_; }
    NotificationCenter& getNotificationCenter() { return *notificationCenter_; }

    /// The renderer frames draw through (not owned); null draws nothing.
    void setRenderer(Renderer* renderer) { renderer_ = renderer; }
    Renderer* getRenderer() const { return renderer_; }
    void setClearColor(const Color4B& color) { clearColor_ = color; }
    const Color4B& getClearColor() const { return clearColor_; }
    /// Whether the host shows frame statistics.
    void setDisplayStats(bool show) { displayStats_ = show; }
    bool isDisplayStats() const { return displayStats_; }
    /// Draws the running scene through `renderer` now (frame() does this when a renderer is set).
    void drawScene(Renderer& renderer);

    /// Returns to the state of a fresh process: every scene leaves and is released, and the scheduler,
    /// actions, listeners, observers and main-thread queue are emptied; the view keeps its sizes. For tests.
    void reset();

  private:
    Director();
    ~Director() = delete;
    void setNextScene();
    void purge();
    /// Every scene leaves the stage, is cleaned up and released.
    void releaseAllScenes();
    void installActionManagerUpdate();

    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<EventDispatcher> eventDispatcher_;
    std::unique_ptr<NotificationCenter> notificationCenter_;
    std::unique_ptr<View> view_;
    std::vector<RefPtr<Scene>> stack_;
    RefPtr<Scene> runningScene_;
    RefPtr<Scene> nextScene_;
    bool sendCleanupToRunning_ = false;
    bool purgePending_ = false;
    bool ended_ = false;
    bool animating_ = true;
    bool displayStats_ = false;
    double animationInterval_ = 1.0 / 60.0;
    unsigned long long totalFrames_ = 0;
    float deltaTime_ = 0.0f;
    Renderer* renderer_ = nullptr;
    Color4B clearColor_{0, 0, 0, 255};
    std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace engine
