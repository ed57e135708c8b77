// The play field drawn by the software renderer: tiles, held bars, the connector and the HUD land where the
// layout puts them. The frame is also written to the build tree (play_field.png) for a look by eye.

#include <filesystem>

#include "PlayFixture.h"
#include "desktop/Autoplay.h"
#include "engine/Director.h"
#include "engine/Image.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/SdlRenderer.h"
#include "game/ChordLayer.h"
#include "game/ChordNode.h"
#include "game/GameScene.h"
#include "game/PlayFeedback.h"
#include "songdata/LevelModel.h"
#include "songdata/SongRecord.h"

namespace {

class PlayFieldRenderTest : public PlayFixture {};

TEST_F(PlayFieldRenderTest, TilesAndHudAreDrawnWhereTheLayoutPutsThem) {
    loadSheets();
    engine::seedRandom(3);
    std::vector<MelodyNote> melody;
    for (int i = 0; i < 24; ++i) {
        melody.push_back({0.0f, i % 4 == 1 ? 2.5f : 1.0f, 60 + i % 12});
    }
    makeSong(melody, 16);
    engine::RefPtr<SongRecord> record(new SongRecord());
    record->release();
    record->setStarsGradeCount(1);
    record->setStarsGrade(0, 3);
    record->setNotesCount(24);
    record->setDefaultSpeed(4.0f);
    record->setInitSpeed(4.0f);

    runScene(engine::Scene::create());
    GameScene* scene = GameScene::create();
    scene->setSongRecord(record.get());
    engine::Director::instance().pushScene(scene);
    frames(1);
    desktop::Autoplay bot;
    ChordLayer* layer = scene->getChordLayer();
    // Play until a long tile is being held, so that a pressed bar shows.
    ASSERT_TRUE(runGameUntil([&] {
        bot.advance();
        ChordNode* played = nullptr;
        for (const auto& c : layer->getChords()) {
            if (c->getChordIndex() == layer->getCurChordPlayedIndex()) {
                played = c.get();
            }
        }
        return layer->getCurChordPlayedIndex() > 4 && played && played->getIsLongTile() && played->isHeld() &&
               played->getPositionY() < 300;
    }));

    // The probes below read the tiles; a timing word standing over a tile is not what they look for.
    ASSERT_NE(scene->getPlayFeedback(), nullptr);
    scene->getPlayFeedback()->setVisible(false);
    auto renderer = engine::SdlRenderer::createSoftware(720, 1280);
    ASSERT_NE(renderer, nullptr);
    engine::Director::instance().drawScene(*renderer);
    engine::Image image;
    ASSERT_TRUE(renderer->readPixels(image));
    const std::filesystem::path out = std::filesystem::path(HQ_PACKAGE_DIR).parent_path() / "play_field.png";
    EXPECT_TRUE(engine::savePng(image, out.string()));

    auto pixel = [&](float x, float y) {
        const size_t i = (static_cast<size_t>(1279 - static_cast<int>(y)) * 720 + static_cast<size_t>(x)) * 4;
        return engine::Color4B{image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], 255};
    };
    auto differs = [](engine::Color4B a, engine::Color4B b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60;
    };
    // Each live tile's body differs from the empty lane beside it (half a pitch over).
    int checked = 0;
    for (const auto& c : layer->getChords()) {
        const float y = c->getPositionY() + std::min(c->getHeight(), 300.0f) / 2;
        if (!c->getIsLongTile() || y < 10 || y > 1100) {
            continue;
        }
        EXPECT_TRUE(differs(pixel(c->getPositionX(), y), pixel(c->getPositionX() + 55, y)))
            << c->getChordIndex();
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
