#include "engine/Layer.h"

#include <new>

#include "engine/Director.h"

namespace engine {

Layer::Layer() {
    setAnchorPoint({0.5f, 0.5f});
    setIgnoreAnchorPointForPosition(true);
}

Layer* Layer::create() {
    Layer* layer = new (std::nothrow) Layer;
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool Layer::init() {
    setContentSize(Director::instance().getWinSize());
    return true;
}

}  // namespace engine
