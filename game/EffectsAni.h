#pragma once
// Frame animations of the effects (press, click and star bursts), built once from numbered sprite frames and
// kept in the engine's animation cache.

#include <string>

namespace engine {
class Animation;
}

/// The animation cached under `name`; when there is none, builds it from the frames named by `frameFormat`
/// with its "%d" replaced by 1 ... `count`, `delay` seconds each, played `loops` times, caches it under
/// `name` and returns it. Null (and nothing cached) when `count` is not positive or any of the frames is not
/// loaded.
engine::Animation* getEffectsAni(const std::string& name, const std::string& frameFormat, int count,
                                 float delay, unsigned loops);

/// `frameFormat` with its first "%d" replaced by `number` (the text as it stands when it has none).
std::string formatFrameName(const std::string& frameFormat, int number);

namespace engine {
class Sprite;
}

/// The burst when a tile is touched: fades `marker` (a tile's start or port marker) out and plays the click
/// effect once at the tile's position, in the tile's parent, removing it afterwards. Without a tile in a
/// parent, or without the effect's frames, only the fade runs.
void playMarkerClickEffect(engine::Sprite* marker);
