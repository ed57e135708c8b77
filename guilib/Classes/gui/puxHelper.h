#pragma once
// Toolkit helpers the scenes use: sprites and frame animations from names that may be a frame of a
// loaded sprite sheet or an image file, and the language test that picks fonts and names. Nodes, frames
// and actions come back autoreleased and not yet added to a parent.

#include <string>

namespace engine {
class Animate;
class Sprite;
class SpriteFrame;
}  // namespace engine

/// The cached frame `name`, else the whole image file `name`, else an empty frame. Never null.
engine::SpriteFrame* pux_GetSpriteFrame(const std::string& name);

/// A sprite of the cached frame `name`, else of the image file `name` (node name set to `name` in both
/// cases), else an empty sprite with no name. Never null.
engine::Sprite* pux_CreateSprite(const std::string& name);

/// A frame animation of the frames "<prefix><i>.png" for i = start+1 ... start+count, `delay` seconds
/// each, optionally restoring the sprite's frame at the end. The animation is built once and cached
/// under "<prefix><start>"; later calls with that prefix and start reuse it whatever the other
/// arguments. Missing frames show as empty frames. Null only when count is not positive.
engine::Animate* pux_CreateAni(const std::string& prefix, int start, int count, float delay, bool restore);
/// The same with start 0: frames 1 ... count.
engine::Animate* pux_CreateAni(const std::string& prefix, int count, float delay, bool restore);

/// True when the device language is simplified or traditional Chinese.
bool isChinese();
