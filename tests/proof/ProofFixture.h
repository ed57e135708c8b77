#pragma once
// What the proof runs share: the whole game launched on a package (the built one, or a copy), a seeded
// random source, run lengths read from the environment (short by default, so the test command stays quick;
// the long forms in docs/architecture.md set them), and a census of what the engine holds.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "app/GameApplication.h"
#include "app/LoadingScene.h"
#include "engine/ActionManager.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Node.h"
#include "engine/NotificationCenter.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/TextureCache.h"
#include "game/GameOverScene.h"
#include "game/GameScene.h"
#include "home/HomeScene.h"
#include "support/game/AppFixture.h"

namespace proof {

/// The whole number in the environment variable `name`, or `fallback` when it is unset or not a number.
inline long envNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end && *end == '\0' && value > 0 ? value : fallback;
}

/// The seed of a run (HQ_PROOF_SEED), printed so that a failure can be replayed.
inline uint32_t runSeed() {
    return static_cast<uint32_t>(envNumber("HQ_PROOF_SEED", 14));
}

/// What the engine holds at one moment.
struct Census {
    size_t nodes = 0;
    size_t timers = 0;
    size_t listeners = 0;
    size_t observers = 0;
    size_t actionTargets = 0;
    size_t textures = 0;
    long residentKiB = 0;

    static Census take() {
        engine::Director& director = engine::Director::instance();
        Census c;
        c.nodes = engine::Node::getLiveCount();
        c.timers = director.getScheduler().getTimerCount();
        c.listeners = director.getEventDispatcher().getListenerCount();
        c.observers = director.getNotificationCenter().getObserverCount();
        c.actionTargets = director.getActionManager().getTargetCount();
        c.textures = engine::TextureCache::instance().getTextureCount();
        long pages = 0, resident = 0;
        std::ifstream("/proc/self/statm") >> pages >> resident;
        c.residentKiB = resident * (sysconf(_SC_PAGESIZE) / 1024);
        return c;
    }
    /// Raises every figure to at least `other`'s.
    void widen(const Census& other) {
        nodes = std::max(nodes, other.nodes);
        timers = std::max(timers, other.timers);
        listeners = std::max(listeners, other.listeners);
        observers = std::max(observers, other.observers);
        actionTargets = std::max(actionTargets, other.actionTargets);
        textures = std::max(textures, other.textures);
        residentKiB = std::max(residentKiB, other.residentKiB);
    }
    std::string describe() const {
        return "nodes " + std::to_string(nodes) + ", timers " + std::to_string(timers) + ", listeners " +
               std::to_string(listeners) + ", observers " + std::to_string(observers) + ", action targets " +
               std::to_string(actionTargets) + ", textures " + std::to_string(textures) + ", resident " +
               std::to_string(residentKiB) + " KiB";
    }
};

class ProofFixture : public AppFixture {
  protected:
    engine::Scene* running() const { return engine::Director::instance().getRunningScene(); }
    /// What kind of scene runs: "splash", "song", "results", "home", "other" or "none".
    std::string sceneKind() const {
        engine::Scene* scene = running();
        if (!scene)
            return "none";
        if (dynamic_cast<LoadingScene*>(scene))
            return "splash";
        if (dynamic_cast<GameScene*>(scene))
            return "song";
        if (dynamic_cast<GameOverScene*>(scene))
            return "results";
        if (dynamic_cast<HomeScene*>(scene))
            return "home";
        return "other";
    }
};

}  // namespace proof
