#include "engine/Texture2D.h"

#include <new>

#include "engine/Director.h"
#include "engine/Renderer.h"

namespace engine {

Texture2D* Texture2D::createWithImage(Image&& image) {
    auto* texture = new (std::nothrow) Texture2D;
    return autoreleaseIfInitialised(texture, texture && texture->initWithImage(std::move(image)));
}

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() {
    if (Renderer* renderer = Director::instance().getRenderer())
        renderer->releaseTexture(this);
}

bool Texture2D::initWithImage(Image&& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return false;
    image_ = std::move(image);
    ++generation_;
    return true;
}

}  // namespace engine
