#pragma once
// Animations by name (retained until removed).

#include <map>
#include <string>

#include "engine/Animation.h"
#include "engine/RefPtr.h"

namespace engine {

class AnimationCache {
  public:
    /// The process-wide cache (never destroyed).
    static AnimationCache& instance();

    /// Stores `animation` (retained) under `name`, replacing what was there.
    void addAnimation(Animation* animation, const std::string& name);
    /// The animation called `name`, or null.
    Animation* getAnimation(const std::string& name) const;
    void removeAnimation(const std::string& name);
    void removeAll();
    size_t size() const { return animations_.size(); }

  private:
    AnimationCache() = default;
    ~AnimationCache() = delete;
    std::map<std::string, RefPtr<Animation>> animations_;
};

}  // namespace engine
