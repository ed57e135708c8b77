/*
 * Takes its size from the director when init() runs, and has a centred anchor that its position
 * ignores.
 */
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
    return autoreleaseIfInitialised(layer, layer && layer->init());
}

bool Layer::init() {
    setContentSize(Director::instance().getWinSize());
    return true;
}

}  // namespace engine
