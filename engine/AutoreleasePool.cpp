#include "engine/AutoreleasePool.h"

#include <algorithm>

#include "engine/Ref.h"
#include "engine/SingletonRegistry.h"

namespace engine {

AutoreleasePool& AutoreleasePool::instance() {
    // Never destroyed: objects may be autoreleased while other singletons shut down.
    static AutoreleasePool* pool = [] {
        auto* made = new AutoreleasePool;
        registerSingleton(made, "AutoreleasePool", SingletonScope::Engine, [made] { made->drain(); });
        return made;
    }();
    return *pool;
}

void AutoreleasePool::addObject(Ref* object) {
    if (object)
        objects_.push_back(object);
}

void AutoreleasePool::drain() {
    // Releasing may destroy objects whose destructors autorelease others: those wait for the next drain.
    std::vector<Ref*> draining;
    draining.swap(objects_);
    for (Ref* object : draining)
        object->release();
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace engine
