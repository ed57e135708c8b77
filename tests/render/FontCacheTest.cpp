/*
 * Checks which font file a family name and sample text resolve to, and what pixels the rendered
 * text leaves in its image. Both tests use the one shared cache and whatever faces the machine has
 * installed, so they compare paths with each other or set loose lower bounds instead of expecting
 * exact glyphs. The image checks go by alpha alone, through one helper that counts ink in a range
 * of columns.
 */
#include "engine/FontCache.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Counts from column x0 up to but not including x1, and over image.height rows, so a caller can
// narrow the area by lowering the height of a copy.
int coveredPixels(const Image& image, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = x0; x < x1; ++x)
            n += image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + 3] > 128;
    return n;
}

TEST(FontCacheTest, FamiliesResolveToInstalledFacesAndChineseToACoveringFace) {
    FontCache& fonts = FontCache::instance();
    const std::string latin = fonts.resolve("Verdana", "1. Twinkle");
    ASSERT_FALSE(latin.empty()) << "fontconfig found no sans face at all";
    EXPECT_EQ(fonts.resolve("NoSuchFamilyAnywhere"), fonts.resolve("sans-serif"));
    const std::string chinese = fonts.resolve("Verdana", "1. 小星星");
    ASSERT_FALSE(chinese.empty());
    EXPECT_NE(chinese, latin) << "the Latin face has no CJK glyphs, a fallback covers them";
    EXPECT_EQ(fonts.resolve("/some/dir/face.ttf"), "/some/dir/face.ttf");
}

TEST(FontCacheTest, TextRendersWhiteWithCoverageInAlphaAndAlignsLines) {
    FontCache& fonts = FontCache::instance();
    Image one;
    ASSERT_TRUE(fonts.renderText("Hi", "Verdana", 40, TextAlignment::Left, one));
    EXPECT_GT(one.width, 20);
    EXPECT_GE(one.height, 40);
    EXPECT_GT(coveredPixels(one, 0, one.width), 50);
    EXPECT_EQ(one.rgba[0], 255) << "colour comes from the label's tint, not the image";

    // "W" alone on its line ends up at the left, centre or right of the "WWWWWW" block.
    const std::pair<TextAlignment, int> cases[] = {
        {TextAlignment::Left, 0}, {TextAlignment::Center, 1}, {TextAlignment::Right, 2}};
    for (auto [align, third] : cases) {
        Image two;
        ASSERT_TRUE(fonts.renderText("W\nWWWWWW", "Verdana", 30, align, two));
        Image firstLine = two;
        // Only the height changes: the width, and with it the row stride, stays valid. The two
        // rows taken off keep the second line's ink out of the count.
        firstLine.height = two.height / 2 - 2;
        const int w = two.width / 3;
        for (int t = 0; t < 3; ++t) {
            const int covered = coveredPixels(firstLine, t * w, (t + 1) * w);
            if (t == third) {
                EXPECT_GT(covered, 10) << "third " << t;
            } else {
                EXPECT_EQ(covered, 0) << "third " << t;
            }
        }
    }

    Image chinese;
    ASSERT_TRUE(fonts.renderText("小星星", "Verdana", 40, TextAlignment::Center, chinese));
    EXPECT_GT(coveredPixels(chinese, 0, chinese.width), 200);

    Image empty;
    EXPECT_FALSE(fonts.renderText("", "Verdana", 40, TextAlignment::Left, empty));
    EXPECT_EQ(empty.width, 0);
}

}  // namespace
}  // namespace engine
