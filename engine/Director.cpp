#include "engine/Director.h"

#include <algorithm>

#include "engine/ActionManager.h"
#include "engine/AutoreleasePool.h"
#include "engine/EventDispatcher.h"
#include "engine/NotificationCenter.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/SingletonRegistry.h"
#include "engine/View.h"

namespace engine {

Director& Director::instance() {
    // Never destroyed: nodes released during static destruction still reach the scheduler and dispatcher.
    static Director* director = [] {
        auto* made = new Director;
        registerSingleton(made, "Director", SingletonScope::Engine, [made] { made->reset(); });
        return made;
    }();
    return *director;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()),
      eventDispatcher_(std::make_unique<EventDispatcher>()),
      notificationCenter_(std::make_unique<NotificationCenter>()),
      view_(std::make_unique<View>()) {
    installActionManagerUpdate();
}

void Director::installActionManagerUpdate() {
    ActionManager* actions = actionManager_.get();
    scheduler_->scheduleUpdate([actions](float dt) { actions->update(dt); }, actions,
                               Scheduler::kPrioritySystem, false);
}

void Director::runWithScene(Scene* scene) {
    if (!scene || !stack_.empty() || runningScene_)
        return;
    pushScene(scene);
}

void Director::pushScene(Scene* scene) {
    if (!scene)
        return;
    stack_.emplace_back(scene);
    nextScene_ = scene;
}

void Director::replaceScene(Scene* scene) {
    if (!scene)
        return;
    if (stack_.empty()) {
        pushScene(scene);
        return;
    }
    stack_.back() = scene;
    nextScene_ = scene;
}

void Director::popScene() {
    if (stack_.empty())
        return;
    stack_.pop_back();
    if (stack_.empty()) {
        end();
        return;
    }
    nextScene_ = stack_.back();
}

void Director::popToRootScene() {
    if (stack_.size() <= 1)
        return;
    stack_.resize(1);
    nextScene_ = stack_.back();
}

void Director::end() {
    purgePending_ = true;
}

void Director::setNextScene() {
    RefPtr<Scene> leaving = runningScene_;
    RefPtr<Scene> coming = nextScene_;
    nextScene_ = nullptr;
    if (leaving == coming)
        return;
    if (leaving) {
        if (leaving->isRunning())
            leaving->onExit();
        // A scene still on the stack is only covered; one that left the stack is done for good.
        const bool stillStacked = std::find(stack_.begin(), stack_.end(), leaving) != stack_.end();
        if (!stillStacked)
            leaving->cleanup();
    }
    runningScene_ = coming;
    // A scene that left for good goes before the coming one enters, so that what only it held is free
    // by the time the coming one builds.
    leaving = nullptr;
    if (coming && !coming->isRunning()) {
        coming->onEnter();
        coming->onEnterTransitionDidFinish();
    }
}

void Director::releaseAllScenes() {
    nextScene_ = nullptr;
    if (runningScene_ && runningScene_->isRunning())
        runningScene_->onExit();
    std::vector<RefPtr<Scene>> scenes;
    scenes.swap(stack_);
    if (runningScene_ && std::find(scenes.begin(), scenes.end(), runningScene_) == scenes.end())
        scenes.push_back(runningScene_);
    runningScene_ = nullptr;
    for (auto& scene : scenes)
        scene->cleanup();
}

void Director::purge() {
    purgePending_ = false;
    releaseAllScenes();
    animating_ = false;
    ended_ = true;
}

void Director::frame(float dt) {
    if (!(dt >= 0.0f))
        dt = 0.0f;  // a clock that went backwards (or NaN) must not run time backwards
    runMainThreadTasks();
    if (animating_) {
        deltaTime_ = dt;
        scheduler_->update(dt);
        if (purgePending_)
            purge();
        else if (nextScene_)
            setNextScene();
        if (renderer_ && runningScene_)
            drawScene(*renderer_);
        ++totalFrames_;
    } else if (purgePending_) {
        purge();  // ending works while the loop is stopped too: the host's last frame must close the stage
    }
    AutoreleasePool::instance().drain();
}

void Director::drawScene(Renderer& renderer) {
    renderer.beginFrame(clearColor_);
    if (runningScene_)
        runningScene_->visit(renderer, AffineTransform::identity());
    renderer.endFrame();
}

void Director::performInMainThread(std::function<void()> task) {
    if (!task)
        return;
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(std::move(task));
}

void Director::runMainThreadTasks() {
    // Only the tasks queued before this call: a task that queues another leaves it for the next frame.
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        tasks.swap(queue_);
    }
    for (auto& task : tasks)
        task();
}

Size Director::getWinSize() const {
    return view_->getDesignResolutionSize();
}

Size Director::getVisibleSize() const {
    return view_->getVisibleSize();
}

Vec2 Director::getVisibleOrigin() const {
    return view_->getVisibleOrigin();
}

void Director::reset() {
    releaseAllScenes();
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.clear();
    }
    actionManager_->removeAllActions();
    scheduler_->unscheduleAll();
    scheduler_->setTimeScale(1.0f);
    eventDispatcher_->removeAllEventListeners();
    eventDispatcher_->setEnabled(true);
    notificationCenter_->clear();
    AutoreleasePool::instance().drain();
    purgePending_ = false;
    ended_ = false;
    animating_ = true;
    displayStats_ = false;
    animationInterval_ = 1.0 / 60.0;
    totalFrames_ = 0;
    deltaTime_ = 0.0f;
    renderer_ = nullptr;
    clearColor_ = {0, 0, 0, 255};
}

}  // namespace engine
