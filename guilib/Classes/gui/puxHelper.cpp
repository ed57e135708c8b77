#include "guilib/Classes/gui/puxHelper.h"

#include <vector>

#include "engine/Animate.h"
#include "engine/Animation.h"
#include "engine/AnimationCache.h"
#include "engine/FileUtils.h"
#include "engine/Language.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"

namespace {

// A sprite of the image file `name`, or null. Checks existence first so that a frame name that is not a
// file does not go through a failed image load.
engine::Sprite* spriteFromFile(const std::string& name) {
    if (name.empty() || !engine::FileUtils::instance().isFileExist(name)) {
        return nullptr;
    }
    return engine::Sprite::create(name);
}

// Takes the frame of an empty sprite, or makes a bare autoreleased one if that sprite has none, so
// the result is never null.
engine::SpriteFrame* emptyFrame() {
    if (engine::Sprite* empty = engine::Sprite::create()) {
        if (engine::SpriteFrame* frame = empty->getSpriteFrame()) {
            return frame;
        }
    }
    auto* frame = new engine::SpriteFrame();
    frame->autorelease();
    return frame;
}

}  // namespace

engine::SpriteFrame* pux_GetSpriteFrame(const std::string& name) {
    if (name.empty()) {
        return emptyFrame();
    }
    if (engine::SpriteFrame* cached = engine::SpriteFrameCache::instance().getSpriteFrameByName(name)) {
        return cached;
    }
    // The sprite serves only to load the image and wrap it in a frame; it is not handed out.
    if (engine::Sprite* sprite = spriteFromFile(name)) {
        if (engine::SpriteFrame* frame = sprite->getSpriteFrame()) {
            return frame;
        }
    }
    return emptyFrame();
}

engine::Sprite* pux_CreateSprite(const std::string& name) {
    engine::Sprite* sprite = nullptr;
    if (!name.empty()) {
        sprite = engine::Sprite::createWithSpriteFrameName(name);
        if (sprite == nullptr) {
            sprite = spriteFromFile(name);
        }
    }
    if (sprite == nullptr) {
        return engine::Sprite::create();
    }
    sprite->setName(name);
    return sprite;
}

engine::Animate* pux_CreateAni(const std::string& prefix, int start, int count, float delay, bool restore) {
    // With prefix "run_", start 3 and count 2 the key is "run_3" and the frames are "run_4.png"
    // and "run_5.png".
    const std::string key = prefix + std::to_string(start);
    engine::AnimationCache& cache = engine::AnimationCache::instance();
    engine::Animation* animation = cache.getAnimation(key);
    if (animation == nullptr) {
        // The count is looked at only when nothing is cached under the key; on a cache hit even a
        // count of 0 yields an animation.
        if (count <= 0) {
            return nullptr;
        }
        std::vector<engine::SpriteFrame*> frames;
        frames.reserve(static_cast<size_t>(count));
        for (int i = start + 1; i <= start + count; ++i) {
            frames.push_back(pux_GetSpriteFrame(prefix + std::to_string(i) + ".png"));
        }
        animation = engine::Animation::createWithSpriteFrames(frames, delay);
        animation->setRestoreOriginalFrame(restore);
        cache.addAnimation(animation, key);
    }
    return engine::Animate::create(animation);
}

engine::Animate* pux_CreateAni(const std::string& prefix, int count, float delay, bool restore) {
    return pux_CreateAni(prefix, 0, count, delay, restore);
}

bool isChinese() {
    const engine::LanguageType language = engine::getCurrentLanguage();
    return language == engine::LanguageType::ChineseSimplified ||
           language == engine::LanguageType::ChineseTraditional;
}
