// Sprite frames drawn through the software renderer: a frame stored turned clockwise in its sheet and a
// trimmed frame come out upright and where their original box says.

#include <gtest/gtest.h>

#include <memory>

#include "engine/AutoreleasePool.h"
#include "engine/Node.h"
#include "engine/SdlRenderer.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "support/TestImages.h"

using namespace engine;

namespace {

constexpr Color4B kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

class SpriteFrameDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        renderer_ = SdlRenderer::createSoftware(100, 100);
        ASSERT_NE(renderer_, nullptr);
    }
    void TearDown() override { AutoreleasePool::instance().drain(); }

    Color4B at(const Image& frame, int x, int y) const {
        const size_t i = (static_cast<size_t>(frame.height - 1 - y) * frame.width + x) * 4;
        return {frame.rgba[i], frame.rgba[i + 1], frame.rgba[i + 2], 255};
    }
    Image draw(Sprite* sprite) {
        renderer_->beginFrame({0, 0, 0, 255});
        sprite->visit(*renderer_, AffineTransform::identity());
        renderer_->endFrame();
        Image frame;
        EXPECT_TRUE(renderer_->readPixels(frame));
        return frame;
    }
    static Texture2D* texture(int w, int h, Color4B (*fill)(int x, int y)) {
        return Texture2D::createWithImage(hqtest::makeImage(w, h, fill));
    }

    std::unique_ptr<SdlRenderer> renderer_;
};

}  // namespace

TEST_F(SpriteFrameDrawTest, RotatedFrameComesOutUpright) {
    // The upright 20 x 10 image has red, green on top and blue, white below. Turned clockwise into a
    // 10 x 20 region (rows top to bottom): blue | red above, white | green below.
    Texture2D* sheet = texture(10, 20, [](int x, int y) {
        if (y < 10)
            return x < 5 ? kBlue : kRed;
        return x < 5 ? kWhite : kGreen;
    });
    Sprite* sprite = Sprite::createWithSpriteFrame(
        SpriteFrame::createWithTexture(sheet, Rect(0, 0, 20, 10), true, {}, Size(20, 10)));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(20, 10));
    sprite->setPosition(50, 50);  // spans x 40..60, y 45..55
    const Image frame = draw(sprite);
    EXPECT_EQ(at(frame, 44, 53), kRed);
    EXPECT_EQ(at(frame, 56, 53), kGreen);
    EXPECT_EQ(at(frame, 44, 47), kBlue);
    EXPECT_EQ(at(frame, 56, 47), kWhite);
    EXPECT_EQ(at(frame, 62, 50), (Color4B{0, 0, 0, 255}));  // nothing outside the box

    // Flips mirror the upright image. Corners: top-left, top-right, bottom-left, bottom-right.
    struct Flip {
        bool x, y;
        Color4B tl, tr, bl, br;
    };
    const Flip flips[] = {{true, false, kGreen, kRed, kWhite, kBlue},
                          {false, true, kBlue, kWhite, kRed, kGreen},
                          {true, true, kWhite, kBlue, kGreen, kRed}};
    for (const Flip& f : flips) {
        sprite->setFlippedX(f.x);
        sprite->setFlippedY(f.y);
        const Image flipped = draw(sprite);
        EXPECT_EQ(at(flipped, 44, 53), f.tl) << f.x << f.y;
        EXPECT_EQ(at(flipped, 56, 53), f.tr) << f.x << f.y;
        EXPECT_EQ(at(flipped, 44, 47), f.bl) << f.x << f.y;
        EXPECT_EQ(at(flipped, 56, 47), f.br) << f.x << f.y;
    }
}

TEST_F(SpriteFrameDrawTest, TrimmedFrameSitsAtItsOffsetInsideTheOriginalBox) {
    Texture2D* sheet = texture(10, 10, [](int, int) { return kWhite; });
    // A 10 x 10 trimmed image whose centre lies 5 right of and 5 above the centre of its 40 x 40 original.
    Sprite* sprite = Sprite::createWithSpriteFrame(
        SpriteFrame::createWithTexture(sheet, Rect(0, 0, 10, 10), false, {5, 5}, Size(40, 40)));
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(20, 20);  // the box spans 20..60; the image 40..50 both ways
    const Image frame = draw(sprite);
    EXPECT_EQ(at(frame, 45, 45), kWhite);
    EXPECT_EQ(at(frame, 35, 45), (Color4B{0, 0, 0, 255}));
    EXPECT_EQ(at(frame, 45, 35), (Color4B{0, 0, 0, 255}));
    EXPECT_EQ(at(frame, 52, 45), (Color4B{0, 0, 0, 255}));
}
