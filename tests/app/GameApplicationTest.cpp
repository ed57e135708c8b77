/*
 * Checks what launching, pausing, resuming and destroying the application do to the engine around
 * it. The tests prepare files or host answers first, call the lifecycle methods directly as a
 * platform would, then read the effects from the search paths, the recorded host calls, the
 * running scene and the posted notifications. Order matters throughout: host answers have to be
 * registered before the launch that asks for them, and the first scene is examined only after a
 * frame has run.
 */
#include "app/GameApplication.h"

#include <algorithm>
#include <iterator>

#include "app/GameConfig.h"
#include "app/LoadingScene.h"
#include "engine/Language.h"
#include "engine/LayerColor.h"
#include "engine/SoundEngine.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "support/game/AppFixture.h"

namespace {

// Builds a stored file in the encoded form: each byte is XORed with the low byte of the build's
// key, then a plain 12-byte tag is appended. "content" becomes 7 + 12 = 19 bytes. XOR undoes
// itself, so decoding with the same byte restores the text.
std::vector<unsigned char> scrambled(const std::string& plain) {
    std::vector<unsigned char> out;
    for (char c : plain) {
        out.push_back(static_cast<unsigned char>(c) ^ static_cast<unsigned char>(HQ_DATA_KEY & 0xFF));
    }
    const std::string tag = "dataencrypto";
    out.insert(out.end(), tag.begin(), tag.end());
    return out;
}

// Goes through the engine's own lookup and decoding, so it returns what the game would see, not
// what is on disk.
std::string read(const std::string& name) {
    const std::vector<unsigned char> bytes = engine::FileUtils::instance().getDataFromFile(name);
    return {bytes.begin(), bytes.end()};
}

class GameApplicationTest : public AppFixture {};

TEST_F(GameApplicationTest, SurfaceAttributes) {
    GameApplication app;
    const engine::SurfaceAttributes a = app.getSurfaceAttributes();
    // Comparing all six as one vector makes a failure print the whole set.
    EXPECT_EQ((std::vector<int>{a.redBits, a.greenBits, a.blueBits, a.alphaBits, a.depthBits, a.stencilBits}),
              (std::vector<int>{8, 8, 8, 8, 24, 8}));
}

TEST_F(GameApplicationTest, LaunchSetsUpResourcesResolutionAndTheFirstScene) {
    // All four files hold the same bytes, so only the extension can make their results differ.
    for (const char* name : {"pic.png", "sheet.plist", "photo.jpg", "song.mid"}) {
        writePackageBytes(name, scrambled("content"));
    }
    host().acceptClass("cn/brimvale/toolkit/FunctionLibrary");
    GameApplication app;
    EXPECT_TRUE(app.applicationDidFinishLaunching());

    // The banner goes to the bottom, hidden.
    std::vector<std::pair<std::string, engine::HostValue>> banner;
    // Keeps only the calls to this class, so other host traffic during launch does not disturb the
    // comparison. The vector check then covers order and number as well as values.
    for (const auto& call : host().calls()) {
        if (call.classPath == "cn/brimvale/toolkit/FunctionLibrary") {
            banner.emplace_back(call.name, call.args.empty() ? engine::HostValue() : call.args.front());
        }
    }
    EXPECT_EQ(banner, (std::vector<std::pair<std::string, engine::HostValue>>{
                          {"setBannerIsTop", engine::HostValue(false)},
                          {"setBannerVisible", engine::HostValue(false)}}));

    // Only "png" is decoded, with the build's key.
    EXPECT_EQ(read("pic.png"), "content");
    const std::vector<unsigned char> stored = scrambled("content");
    for (const char* name : {"sheet.plist", "photo.jpg", "song.mid"}) {
        EXPECT_EQ(read(name), std::string(stored.begin(), stored.end())) << name;
    }

    // Root first, then the device language's folder (English here), then the other one.
    EXPECT_EQ(engine::FileUtils::instance().getSearchPaths(),
              (std::vector<std::string>{"", "english/", "chinese/"}));
    // Each name tests one rule: only.txt is found through the language folder, both.txt shows
    // English winning over Chinese, and top.txt shows the root winning over a language folder.
    writePackageFile("english/only.txt", "en");
    writePackageFile("chinese/both.txt", "zh");
    writePackageFile("english/both.txt", "en");
    writePackageFile("top.txt", "root");
    writePackageFile("chinese/top.txt", "zh");
    EXPECT_EQ(engine::FileUtils::instance().getStringFromFile("only.txt"), "en");
    EXPECT_EQ(engine::FileUtils::instance().getStringFromFile("both.txt"), "en");
    EXPECT_EQ(engine::FileUtils::instance().getStringFromFile("top.txt"), "root");

    EXPECT_EQ(GameConfig::getDesignDeviceSize(), engine::Size(720, 1280));
    const engine::View& view = engine::Director::instance().getView();
    EXPECT_EQ(view.getDesignResolutionSize(), GameConfig::getInstance()->getDesignResolutionSize());
    EXPECT_EQ(view.getDesignResolutionSize(), engine::Size(720, 1280));
    EXPECT_EQ(view.getResolutionPolicy(), engine::ResolutionPolicy::ShowAll);
    EXPECT_FALSE(engine::Director::instance().isDisplayStats());

    frames(1);
    // The cast yields null for any other scene type, and the ASSERT stops the test before the
    // pointer is used.
    auto* loading = dynamic_cast<LoadingScene*>(engine::Director::instance().getRunningScene());
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->getIsActive());
    // Background colour layers are off from launch on: the scene's only colour layer is its own white one.
    int colourLayers = 0;
    for (engine::Node* child : loading->getChildren()) {
        if (auto* layer = dynamic_cast<engine::LayerColor*>(child)) {
            ++colourLayers;
            // The background layer that CSceneEx adds sits at order -2, so order 0 identifies the
            // scene's own layer.
            EXPECT_EQ(layer->getLocalZOrder(), 0);
        }
    }
    EXPECT_EQ(colourLayers, 1);
}

TEST_F(GameApplicationTest, AChineseDeviceLooksInTheChineseFolderFirst) {
    for (const auto& [method, answer] :
         {std::pair{"getCurrentLanguage", "zh"}, std::pair{"getCurrentCountry", "TW"}}) {
        // The lambda keeps its own copy, because the host calls it during the launch, after this
        // loop has finished.
        const std::string value = answer;
        // The signature is in JNI form: no arguments, returning a Java String.
        host().registerMethod(
            engine::kLanguageHostClass, method, "()Ljava/lang/String;",
            [value](std::span<const engine::HostValue>) -> engine::HostValue { return value; });
    }
    GameApplication app;
    EXPECT_TRUE(app.applicationDidFinishLaunching());
    // Only the order changes with the language; the other folder stays last as a fallback for
    // files that exist in one language.
    EXPECT_EQ(engine::FileUtils::instance().getSearchPaths(),
              (std::vector<std::string>{"", "chinese/", "english/"}));
    writePackageFile("chinese/both.txt", "zh");
    writePackageFile("english/both.txt", "en");
    EXPECT_EQ(engine::FileUtils::instance().getStringFromFile("both.txt"), "zh");
}

TEST_F(GameApplicationTest, SecondLaunchReplacesTheSceneAndKeepsTheSearchPaths) {
    GameApplication app;
    app.applicationDidFinishLaunching();
    frames(1);
    engine::Scene* first = engine::Director::instance().getRunningScene();
    app.applicationDidFinishLaunching();
    frames(1);
    // The old scene is not held, so its pointer is compared by address only and must not be
    // dereferenced.
    EXPECT_NE(engine::Director::instance().getRunningScene(), first);
    // A count of 1 shows the new scene took the old one's place instead of being pushed on top.
    // The path check below likewise shows three entries, not six.
    EXPECT_EQ(engine::Director::instance().getSceneCount(), 1u);
    EXPECT_EQ(engine::FileUtils::instance().getSearchPaths(),
              (std::vector<std::string>{"", "english/", "chinese/"}));
}

TEST_F(GameApplicationTest, BackgroundPausesAtOnceAndForegroundResumesOneSecondLater) {
    GameApplication app;
    app.applicationDidFinishLaunching();
    frames(1);
    // Marks where the launch's own notifications end, so posts() looks only at later ones.
    const size_t before = notificationNames().size();
    // Only the pause and resume posts: the launch also starts work of its own (the songs-folder scan) whose
    // notification may arrive at any frame.
    const auto posts = [&] {
        // One copy is taken so that both iterators below belong to the same vector.
        const std::vector<std::string> all = notificationNames();
        std::vector<std::string> since;
        std::copy_if(all.begin() + static_cast<long>(before), all.end(), std::back_inserter(since),
                     [](const std::string& name) { return name == "pause" || name == "resume"; });
        return since;
    };

    app.applicationDidEnterBackground();
    EXPECT_FALSE(engine::Director::instance().isAnimating());
    EXPECT_EQ(posts(), std::vector<std::string>{"pause"});
    // 120 frames would be two seconds, twice the resume delay, so a countdown still running in the
    // background would show up here.
    frames(120);  // the loop is stopped: nothing is counting towards a resume
    EXPECT_EQ(posts(), std::vector<std::string>{"pause"});

    app.applicationWillEnterForeground();
    EXPECT_TRUE(engine::Director::instance().isAnimating());
    // 57 frames, then 63 in all, stay three frames clear of the one-second mark on either side, so
    // rounding in the summed frame times cannot decide the result.
    frames(57);  // 0.95 s
    EXPECT_EQ(posts(), std::vector<std::string>{"pause"});
    frames(6);  // 1.05 s
    EXPECT_EQ(posts(), (std::vector<std::string>{"pause", "resume"}));
    // Two more seconds would expose a timer that repeats instead of firing once.
    frames(120);
    const std::vector<std::string> all = posts();
    EXPECT_EQ(std::count(all.begin(), all.end(), "resume"), 1);
}

TEST_F(GameApplicationTest, EndingReleasesTheStringTableThenEndsSound) {
    std::vector<std::string> sound;
    // The observer runs at the moment of the sound event, so the suffix records whether the string
    // table still existed then. It uses peekInstance() because getInstance() would create the
    // table it is looking for.
    engine::SoundEngine::instance().setObserver([&](const std::string& event) {
        sound.push_back(event +
                        (CSingleton<CStrinCfg>::peekInstance() ? " with strings" : " without strings"));
    });
    {
        // The inner block destroys the application at its closing brace, while the observer is
        // still listening.
        GameApplication app;
        // Creates the table so that there is something to release; without it the test would pass
        // trivially.
        CSingleton<CStrinCfg>::getInstance();
    }
    // The observer refers to the local `sound`, so it is removed before that goes out of scope.
    engine::SoundEngine::instance().setObserver(nullptr);
    EXPECT_EQ(CSingleton<CStrinCfg>::peekInstance(), nullptr);
    EXPECT_EQ(sound, std::vector<std::string>{"end without strings"});
}

}  // namespace
