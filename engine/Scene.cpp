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
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

bool Scene::init() {
    setContentSize(Director::instance().getWinSize());
    return true;
}

}  // namespace engine
