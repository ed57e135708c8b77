/*
 * Builds scenes in two steps: the constructor sets the anchoring, then init takes the size the
 * director reports at that moment.
 */
#include "engine/Scene.h"

#include <new>

#include "engine/Director.h"

namespace engine {

Scene::Scene() {
    setAnchorPoint({0.5f, 0.5f});
    setIgnoreAnchorPointForPosition(true);
}

Scene* Scene::create() {
    Scene* scene = new (std::nothrow) Scene;
    return autoreleaseIfInitialised(scene, scene && scene->init());
}

bool Scene::init() {
    setContentSize(Director::instance().getWinSize());
    return true;
}

}  // namespace engine
