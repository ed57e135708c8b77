#include "engine/AnimationCache.h"

namespace engine {

AnimationCache& AnimationCache::instance() {
    static AnimationCache* cache = new AnimationCache;
    return *cache;
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
    if (animation)
        animations_[name] = animation;
}

Animation* AnimationCache::getAnimation(const std::string& name) const {
    auto it = animations_.find(name);
    return it == animations_.end() ? nullptr : it->second.get();
}

void AnimationCache::removeAnimation(const std::string& name) {
    animations_.erase(name);
}

void AnimationCache::removeAll() {
    animations_.clear();
}

}  // namespace engine
