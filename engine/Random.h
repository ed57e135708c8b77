#pragma once
// The engine's one random generator: seedable so tests are repeatable.

#include <cstdint>

namespace engine {

/// The seed the generator starts from: a run that never seeds draws the same numbers every time (the test
/// host reseeds with it before every test).
inline constexpr uint64_t kStartupSeed = 0x48617E6D6F6E79ull;

/// Reseeds the generator (the application seeds it with the time at start).
void seedRandom(uint64_t seed);
/// A uniform integer in 0 ... 2,147,483,647.
int32_t randomInt31();
/// What the next `randomInt31` will give, without drawing it: for loading ahead what that draw will pick.
int32_t peekRandomInt31();
/// A uniform float in [0, 1): a 32-bit draw times 2^-32.
float random01();

}  // namespace engine
