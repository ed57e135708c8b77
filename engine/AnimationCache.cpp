/*
 * Maps names to animations, whose RefPtr entries last until they are replaced, removed, or cleared
 * by the callback registered on first use.
 */
#include "engine/AnimationCache.h"

#include "engine/SingletonRegistry.h"

namespace engine {

AnimationCache& AnimationCache::instance() {
    static AnimationCache* cache = [] {
        auto* made = new AnimationCache;
        registerSingleton(made, "AnimationCache", SingletonScope::Engine, [made] { made->removeAll(); });
        return made;
    }();
    return *cache;
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
    if (animation)
        animations_[name] = animation;
}

Animation* AnimationCache::getAnimation(const std::string& name) const {
    auto it = animations_.find(name);
    // The pointer is borrowed: a caller that needs it after the name is removed must retain it.
    return it == animations_.end() ? nullptr : it->second.get();
}

void AnimationCache::removeAnimation(const std::string& name) {
    animations_.erase(name);
}

void AnimationCache::removeAll() {
    animations_.clear();
}

}  // namespace engine
