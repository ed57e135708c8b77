/*
 * Serves random numbers from one generator, created at first use and shared by all threads behind
 * a mutex. Each randomInt31 or random01 uses up one 64-bit draw and keeps its upper bits, so the
 * order of calls decides which caller gets which number. peekRandomInt31 leaves the sequence where
 * it was.
 */
#include "engine/Random.h"

#include <mutex>

#include "engine/SingletonRegistry.h"

namespace engine {
namespace {

// xoshiro256**: small state, fast, good statistical quality; seeded through splitmix64 so that any
// 64-bit seed (including 0) gives a well-mixed state.
class Xoshiro256 {
  public:
    explicit Xoshiro256(uint64_t seed) { reseed(seed); }

    // Four different inputs pass through a one-to-one mix, so at most one state word can be zero.
    // An all-zero state would yield zeros forever.
    void reseed(uint64_t seed) {
        for (uint64_t& word : state_) {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word = z ^ (z >> 31);
        }
    }

    uint64_t next() {
        const uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }

  private:
    // k must be 1 to 63, as a shift by 64 is undefined.
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t state_[4];
};

struct Generator {
    std::mutex mutex;
    Xoshiro256 rng{kStartupSeed};
};

Generator& generator() {
    static Generator instance;
    // The static's initialiser makes the registration run once. The callback reseeds the generator
    // instead of destroying it.
    static const bool registered = (registerSingleton(&instance, "random generator", SingletonScope::Engine,
                                                      [] {
                                                          std::lock_guard lock(instance.mutex);
                                                          instance.rng.reseed(kStartupSeed);
                                                      }),
                                    true);
    (void)registered;
    return instance;
}

uint64_t draw() {
    Generator& g = generator();
    std::lock_guard lock(g.mutex);
    return g.rng.next();
}

}  // namespace

void seedRandom(uint64_t seed) {
    Generator& g = generator();
    std::lock_guard lock(g.mutex);
    g.rng.reseed(seed);
}

int32_t randomInt31() {
    return static_cast<int32_t>(draw() >> 33);
}

int32_t peekRandomInt31() {
    Generator& g = generator();
    std::lock_guard lock(g.mutex);
    // Stepping a copy leaves the shared state alone. The forecast holds until another draw or a
    // reseed.
    Xoshiro256 ahead = g.rng;
    return static_cast<int32_t>(ahead.next() >> 33);
}

float random01() {
    const auto bits = static_cast<uint32_t>(draw() >> 32);
    // A double holds all 32 bits exactly: 0x80000000 gives 0.5.
    const float value = static_cast<float>(static_cast<double>(bits) * 0x1p-32);
    // Draws within 2^-25 of 1 round up to 1.0f; keep the promised half-open range.
    return value < 1.0f ? value : 0x1.fffffep-1f;
}

}  // namespace engine
