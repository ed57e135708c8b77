/*
 * Builds, sums and copies frame lists. Both create functions and clone() get their object from
 * create(), already autoreleased, so a caller that keeps one must retain it.
 */
#include "engine/Animation.h"

#include <new>

namespace engine {

Animation* Animation::create() {
    auto* animation = new (std::nothrow) Animation;
    if (animation)
        animation->autorelease();
    return animation;
}

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned loops) {
    Animation* animation = create();
    if (!animation)
        return nullptr;
    for (SpriteFrame* frame : frames)
        animation->addSpriteFrame(frame);
    animation->delayPerUnit_ = delayPerUnit;
    animation->loops_ = loops;
    return animation;
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    addFrame(frame, 1.0f);
}

void Animation::addFrame(SpriteFrame* frame, float delayUnits) {
    // A negative delay is stored as 0, so it cannot shorten the total: delays of 1, -2 and 3 sum
    // to 4.
    if (frame)
        frames_.push_back({RefPtr<SpriteFrame>(frame), delayUnits < 0.0f ? 0.0f : delayUnits});
}

float Animation::getTotalDelayUnits() const {
    float total = 0.0f;
    for (const auto& frame : frames_)
        total += frame.delayUnits;
    return total;
}

Animation* Animation::clone() const {
    Animation* copy = create();
    if (!copy)
        return nullptr;
    // The vector is copied, so adding frames to one animation leaves the other alone; the sprite
    // frames themselves are shared through their RefPtrs.
    copy->frames_ = frames_;
    copy->delayPerUnit_ = delayPerUnit_;
    copy->loops_ = loops_;
    copy->restoreOriginalFrame_ = restoreOriginalFrame_;
    return copy;
}

}  // namespace engine
