/*
 * Checks the engine's random numbers for repeatable sequences, range and even spread. The
 * generator is shared state behind free functions, so each test seeds it before drawing.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/Random.h"

namespace {

TEST(Random, SameSeedGivesSameSequenceAndDifferentSeedsDiffer) {
    auto sequence = [](uint64_t seed) {
        engine::seedRandom(seed);
        std::vector<int32_t> values;
        for (int i = 0; i < 32; ++i) {
            values.push_back(engine::randomInt31());
        }
        return values;
    };
    EXPECT_EQ(sequence(42), sequence(42));
    EXPECT_NE(sequence(42), sequence(43));
    EXPECT_NE(sequence(0), sequence(1));
}

TEST(Random, ValuesStayInRangeAndSpreadEvenly) {
    engine::seedRandom(2026);
    std::array<int, 10> buckets{};
    bool highBitSeen = false;
    constexpr int kDraws = 100000;
    for (int i = 0; i < kDraws; ++i) {
        const float f = engine::random01();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        // 0.37 lands in bucket 3. The check above that f is below 1 also keeps the index at 9 or
        // less.
        buckets[static_cast<size_t>(f * 10.0f)]++;
        const int32_t n = engine::randomInt31();
        ASSERT_GE(n, 0);
        // Bit 30 is the highest a non-negative 32-bit value can have; seeing it shows that the
        // upper half of the range is reached.
        highBitSeen = highBitSeen || n >= (1 << 30);
    }
    EXPECT_TRUE(highBitSeen);
    for (int count : buckets) {
        // 10000 draws are expected in each bucket, give or take 1000.
        EXPECT_NEAR(count, kDraws / 10, kDraws / 100);  // ~10 standard deviations of slack
    }
}

}  // namespace
