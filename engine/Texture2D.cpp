/*
 * Holds a texture's decoded pixels, lets them go and fetches them back, while its size and
 * generation stay as initWithImage() set them. releasePixels() empties the image, and the next
 * pixels() call refills it through the source. The generation counter and the wanted byte order
 * are atomics shared across textures.
 */
#include "engine/Texture2D.h"

#include <atomic>
#include <new>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Renderer.h"

namespace engine {
namespace {

std::atomic<unsigned> nextGeneration{0};
std::atomic<PixelOrder> wantedOrder{PixelOrder::Rgba};

bool wellFormed(const Image& image) {
    // Four bytes per pixel, so 2 x 3 needs at least 24; widening before multiplying avoids int
    // overflow.
    return image.width > 0 && image.height > 0 &&
           image.rgba.size() >= static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
}

}  // namespace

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
    if (!wellFormed(image))
        return false;
    image_ = std::move(image);
    width_ = image_.width;
    height_ = image_.height;
    // Incremented first, so the first texture gets 1 and 0 stays the mark of an uninitialised one.
    generation_ = ++nextGeneration;
    return true;
}

const Image* Texture2D::pixels() {
    if (wellFormed(image_))
        return &image_;
    if (!source_)
        return nullptr;
    Image image;
    // A source returning another size is refused, since width_ and height_ have already been
    // handed out.
    if (!source_(image) || image.width != width_ || image.height != height_ || !wellFormed(image)) {
        log("Texture2D: the pixels of %s cannot be made again", path_.empty() ? "a texture" : path_.c_str());
        return nullptr;
    }
    image_ = std::move(image);
    return &image_;
}

bool Texture2D::releasePixels() {
    if (!source_ || image_.rgba.empty())
        return false;
    // Assigning a fresh Image would lose the order, so it is carried over.
    const PixelOrder order = image_.order;
    image_ = Image{};
    image_.order = order;
    return true;
}

PixelOrder Texture2D::preferredPixelOrder() {
    return wantedOrder.load(std::memory_order_relaxed);
}

void Texture2D::setPreferredPixelOrder(PixelOrder order) {
    wantedOrder.store(order, std::memory_order_relaxed);
}

}  // namespace engine
