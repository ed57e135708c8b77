#include "app/LoadingScene.h"
#include "home/HomeScene.h"

#include "app/GameApplication.h"
#include "engine/Director.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "support/game/AppFixture.h"

namespace {

class LoadingSceneTest : public AppFixture {
  protected:
    void writeSheets(const std::vector<std::string>& skip = {}) {
        const std::pair<std::string, std::string> sheets[] = {
            {"img/home.png", "img/home.plist"},
            {"img/game.png", "img/game.plist"},
            {"language.png", "language.plist"},
            {"img/effects.png", "img/effects.plist"},
        };
        for (const auto& [texture, plist] : sheets) {
            const std::string stem = std::filesystem::path(texture).stem().string();
            writeSheet(plist, texture, {stem + "_a.png", stem + "_b.png"}, 8, 8);
            if (std::find(skip.begin(), skip.end(), texture) == skip.end()) {
                writePackagePng(texture, 16, 8);
            }
        }
    }
    static bool hasFrame(const std::string& name) {
        return engine::SpriteFrameCache::instance().getSpriteFrameByName(name) != nullptr;
    }
    // The scene is held so that it can be looked at after it has moved the player on.
    LoadingScene* start() {
        LoadingScene* scene = LoadingScene::create();
        held_ = scene;
        engine::Director::instance().runWithScene(scene);
        frames(1);
        return scene;
    }
    // Loads the sheets with `file` holding `bytes`.
    void expectDamageTold(const std::string& file, const std::string& bytes) {
        hqtest::acceptToolkit(host());
        writePackageFile("config/strMap.xml",
                         "<string><item key=\"game_files_damaged\" value=\"Damaged: {files}\"/></string>");
        writeSheets();
        writePackageFile(file, bytes);
        LoadingScene* scene = start();
        ASSERT_TRUE(framesUntil([&] { return scene->getLoadedCount() == 4; }));
        frames(1);
        EXPECT_TRUE(std::any_of(logLines().begin(), logLines().end(), [&](const std::string& line) {
            return line.find(file) != std::string::npos && line.find(':') != std::string::npos;
        }));
        const std::vector<std::string> alerts = hqtest::alertTexts(host());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find(file), std::string::npos) << alerts[0];
        EXPECT_NE(dynamic_cast<HomeScene*>(engine::Director::instance().getRunningScene()), nullptr);
        EXPECT_TRUE(hasFrame("effects_a.png"));  // the sound sheets are still taken
    }
    void TearDown() override {
        held_ = nullptr;
        AppFixture::TearDown();
    }
    engine::RefPtr<LoadingScene> held_;
};

TEST_F(LoadingSceneTest, LoadsTheFourSheetsThenRegistersTheirFrames) {
    writeSheets();
    writePackagePng("splash_logo.png", 40, 20);
    LoadingScene* scene = start();

    const engine::Size win = engine::Director::instance().getWinSize();
    engine::Sprite* logo = nullptr;
    for (engine::Node* child : scene->getChildren()) {
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child)) {
            logo = sprite;
        }
    }
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->getPosition(), engine::Vec2(win.width / 2, win.height / 2));
    EXPECT_EQ(logo->getContentSize(), engine::Size(40, 20));

    ASSERT_TRUE(framesUntil([&] { return scene->getLoadedCount() == 4; }));
    for (const char* frame : {"home_a.png", "home_b.png", "game_a.png", "language_b.png", "effects_a.png"}) {
        EXPECT_TRUE(hasFrame(frame)) << frame;
    }
    // This package has no tutorial song: the player goes home.
    frames(1);
    EXPECT_NE(dynamic_cast<HomeScene*>(engine::Director::instance().getRunningScene()), nullptr);
}

TEST_F(LoadingSceneTest, MissingPicturesAreSkipped) {
    writeSheets({"language.png"});
    LoadingScene* scene = start();
    for (engine::Node* child : scene->getChildren()) {
        EXPECT_EQ(dynamic_cast<engine::Sprite*>(child), nullptr);
    }
    ASSERT_TRUE(framesUntil([&] { return scene->getLoadedCount() == 4; }));
    EXPECT_TRUE(hasFrame("home_a.png"));
    EXPECT_TRUE(hasFrame("effects_b.png"));
    EXPECT_FALSE(hasFrame("language_a.png"));
}

TEST_F(LoadingSceneTest, FramesWaitForTheFourthTexture) {
    writeSheets();
    for (const char* texture : {"img/home.png", "img/game.png", "language.png", "img/effects.png"}) {
        ASSERT_NE(engine::TextureCache::instance().addImage(texture), nullptr) << texture;
    }
    // Off stage, so no loads of its own are under way: only these completions count.
    engine::RefPtr<LoadingScene> scene(LoadingScene::create());
    for (int i = 0; i < 3; ++i) {
        scene->loadedCallback(nullptr);
    }
    EXPECT_FALSE(hasFrame("home_a.png"));
    frames(1);
    EXPECT_EQ(engine::Director::instance().getRunningScene(), nullptr);  // nothing started
    scene->loadedCallback(nullptr);
    EXPECT_TRUE(hasFrame("home_a.png"));
    EXPECT_TRUE(hasFrame("effects_b.png"));
}

TEST_F(LoadingSceneTest, EachEntryCountsAgain) {
    writeSheets();
    engine::RefPtr<LoadingScene> scene(start());
    ASSERT_TRUE(framesUntil([&] { return scene->getLoadedCount() == 4; }));
    frames(1);  // the player has moved on; the scene comes back
    ASSERT_NE(engine::Director::instance().getRunningScene(), scene.get());
    engine::Director::instance().pushScene(scene.get());
    frames(1);
    EXPECT_LT(scene->getLoadedCount(), 4);
    // Cached textures complete on the next frames.
    EXPECT_TRUE(framesUntil([&] { return scene->getLoadedCount() == 4; }));
}

TEST_F(LoadingSceneTest, LaunchWithTheBuiltPackageShowsTheSplashAndLoadsEverySheet) {
    useBuiltPackage();
    GameApplication app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    frames(1);
    auto* scene = dynamic_cast<LoadingScene*>(engine::Director::instance().getRunningScene());
    ASSERT_NE(scene, nullptr);
    bool splash = false;
    for (engine::Node* child : scene->getChildren()) {
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child)) {
            // The packaged picture is scrambled: it only has a texture if decoding worked.
            splash = sprite->getTexture() != nullptr && sprite->getTexture()->getPixelsWide() > 0;
        }
    }
    EXPECT_TRUE(splash);
    ASSERT_TRUE(framesUntil([&] { return scene->getLoadedCount() == 4; }));
    for (const char* frame :
         {"menu/rate.png", "chord/chord_connect_line.png", "counting_go.png", "click_effects/1.png"}) {
        EXPECT_TRUE(hasFrame(frame)) << frame;
    }
}

// A sheet that fails is logged with its name and reason, the player is told once that the game's files
// are damaged and that reinstalling mends it, and still reaches the home scene (whose back key leaves).
TEST_F(LoadingSceneTest, ADamagedPictureIsLoggedAndToldAndTheGameGoesHome) {
    expectDamageTold("img/game.png", "not a picture");
}

TEST_F(LoadingSceneTest, ADamagedFrameListIsLoggedAndToldAndTheGameGoesHome) {
    expectDamageTold("img/home.plist", "<plist><dict>");
}

// A picture and its frame list come from one folder: with the first language's frame list missing, the
// sheet is the next language's whole, never the first one's picture cut by the other's frames.
TEST_F(LoadingSceneTest, APictureAndItsFrameListComeFromTheSameFolder) {
    hqtest::acceptToolkit(host());
    writeSheets({"language.png"});
    std::filesystem::remove(packagePath("language.plist"));
    for (const char* folder : {"english", "chinese"}) {
        writeSheet(std::string(folder) + "/language.plist", "language.png", {"language_a.png"}, 8, 8);
        writePackagePng(std::string(folder) + "/language.png", folder[0] == 'e' ? 16 : 32, 8);
    }
    std::filesystem::remove(packagePath("english/language.plist"));
    engine::FileUtils::instance().setSearchPaths({"", "english/", "chinese/"});
    LoadingScene* scene = start();
    ASSERT_TRUE(framesUntil([&] { return scene->getLoadedCount() == 4; }));
    frames(1);
    engine::SpriteFrame* frame = engine::SpriteFrameCache::instance().getSpriteFrameByName("language_a.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getTexture()->getPixelsWide(), 32);  // the Chinese picture
    EXPECT_TRUE(logContains("english/language.plist"));
    EXPECT_EQ(hqtest::alertTexts(host()).size(), 1u);
}

}  // namespace
