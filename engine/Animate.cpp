/*
 * Plays an animation's frames on a sprite. create works out once at which fraction of a pass each
 * frame begins; update turns t into a pass and a position within it, then shows the last frame
 * that has begun. A target that is not a Sprite is left unchanged.
 */
#include "engine/Animate.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/Sprite.h"

namespace engine {

Animate* Animate::create(Animation* animation) {
    if (!animation || animation->getFrames().empty())
        return nullptr;
    auto* action = new (std::nothrow) Animate;
    if (!action)
        return nullptr;
    action->animation_ = animation;
    const unsigned loops = std::max(1u, animation->getLoops());
    action->duration_ = static_cast<double>(animation->getDuration()) * loops;
    const double total = animation->getTotalDelayUnits();
    double units = 0.0;
    for (const auto& frame : animation->getFrames()) {
        // Delay units 1, 2 and 1 give starts of 0, 0.25 and 0.75.
        action->splitTimes_.push_back(total > 0.0 ? units / total : 0.0);
        units += frame.delayUnits;
    }
    action->autorelease();
    return action;
}

Animate* Animate::clone() const {
    return create(animation_.get());
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    originalFrame_ = nullptr;
    if (auto* sprite = dynamic_cast<Sprite*>(target); sprite && animation_->getRestoreOriginalFrame())
        originalFrame_ = sprite->getSpriteFrame();
    // -1 matches no frame, so the first update sets one.
    currentFrame_ = -1;
    currentLoop_ = -1;
}

// Dropping the saved frame keeps a second stop from restoring it again.
void Animate::stop() {
    if (auto* sprite = dynamic_cast<Sprite*>(target_); sprite && originalFrame_)
        sprite->setSpriteFrame(originalFrame_.get());
    originalFrame_ = nullptr;
    ActionInterval::stop();
}

void Animate::update(float t) {
    auto* sprite = dynamic_cast<Sprite*>(target_);
    if (!sprite)
        return;
    const unsigned loops = std::max(1u, animation_->getLoops());
    // Which pass, and how far into it; the very end shows the last frame of the last pass.
    double progress = static_cast<double>(t) * loops;
    int loop = static_cast<int>(std::floor(progress + 1e-9));
    double within = progress - loop;
    // With two loops, t = 0.75 is halfway through the second pass, while t = 1 would begin a third
    // and is pulled back.
    if (loop >= static_cast<int>(loops)) {
        loop = static_cast<int>(loops) - 1;
        within = 1.0;
    }
    within = std::max(within, 0.0);
    int index = 0;
    // Of several frames with the same start, the last wins.
    for (size_t i = 0; i < splitTimes_.size(); ++i)
        if (splitTimes_[i] <= within + 1e-9)
            index = static_cast<int>(i);
    if (index == currentFrame_ && loop == currentLoop_)
        return;
    currentFrame_ = index;
    currentLoop_ = loop;
    sprite->setSpriteFrame(animation_->getFrames()[static_cast<size_t>(index)].spriteFrame.get());
}

}  // namespace engine
