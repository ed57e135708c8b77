#pragma once
// The engine's one random generator: seedable so tests are repeatable.

#include <cstdint>

namespace engine {

/// Reseeds the generator (the application seeds it with the time at start).
void seedRandom(uint64_t seed);
/// A uniform integer in 0 ... 2,147,483,647.
int32_t randomInt31();
/// A uniform float in [0, 1): a 32-bit draw times 2^-32.
float random01();

}  // namespace engine
