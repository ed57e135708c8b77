/*
 * Builds numbered-frame animations on demand and plays the click burst with one of them. The burst
 * asks for its animation by name; the first successful request fills the shared cache and later
 * ones reuse it. The burst sprite lives beside the tile, not inside it, and removes itself when
 * done.
 */
#include "game/EffectsAni.h"

#include <vector>

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Animate.h"
#include "engine/Animation.h"
#include "engine/AnimationCache.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"

std::string formatFrameName(const std::string& frameFormat, int number) {
    // Substituted by hand: the format is data, never handed to printf.
    const size_t at = frameFormat.find("%d");
    if (at == std::string::npos) {
        return frameFormat;
    }
    // Skips the two characters of the mark: "click_effects/%d.png" with 3 has it at 14 and gives
    // "click_effects/3.png".
    return frameFormat.substr(0, at) + std::to_string(number) + frameFormat.substr(at + 2);
}

engine::Animation* getEffectsAni(const std::string& name, const std::string& frameFormat, int count,
                                 float delay, unsigned loops) {
    engine::AnimationCache& animations = engine::AnimationCache::instance();
    // The name alone is the key: on a hit the format, count, delay and loops passed in are
    // ignored, so different animations need different names.
    if (engine::Animation* cached = animations.getAnimation(name)) {
        return cached;
    }
    if (count <= 0) {
        return nullptr;
    }
    engine::SpriteFrameCache& frames = engine::SpriteFrameCache::instance();
    std::vector<engine::SpriteFrame*> sequence;
    sequence.reserve(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        engine::SpriteFrame* frame = frames.getSpriteFrameByName(formatFrameName(frameFormat, i));
        if (!frame) {
            // A partial effect would flicker; better none until the sheets are in.
            return nullptr;
        }
        sequence.push_back(frame);
    }
    engine::Animation* animation = engine::Animation::createWithSpriteFrames(sequence, delay, loops);
    animations.addAnimation(animation, name);
    return animation;
}

void playMarkerClickEffect(engine::Sprite* marker) {
    if (!marker) {
        return;
    }
    // Started before the checks below, so the marker fades even when no burst can play.
    marker->runAction(engine::FadeOut::create(0.01f));
    engine::Node* tile = marker->getParent();
    engine::Node* field = tile ? tile->getParent() : nullptr;
    engine::Animation* animation = getEffectsAni("click_effects", "click_effects/%d.png", 8, 0.05f, 1);
    if (!field || !animation) {
        return;
    }
    engine::Sprite* effect =
        engine::Sprite::createWithSpriteFrame(animation->getFrames().front().spriteFrame.get());
    effect->setBlendFunc(engine::BlendFunc::screen());
    // The effect becomes a sibling of the tile, so the tile's position applies without conversion.
    effect->setPosition(tile->getPosition());
    effect->setScale(1.5f);
    field->addChild(effect);
    // Eight frames of 0.05 s last 0.4 s; removal must come last in the sequence.
    effect->runAction(
        engine::Sequence::create(engine::Animate::create(animation), engine::RemoveSelf::create()));
}
