#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/AnimationCache.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Scene.h"
#include "engine/SdlRenderer.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "support/TestHost.h"

using namespace engine;

namespace {

std::thread::id decodeThread;
std::atomic<int> decodeCalls{0};

void recordingDecode(const std::string&, unsigned char*, long&, int) {
    decodeThread = std::this_thread::get_id();
    ++decodeCalls;
}

class CacheTest : public hqtest::EngineTest {
  protected:
    // Writes a w x h PNG into the package, every pixel `value`.
    void writePng(const std::string& name, int w, int h, uint8_t value = 200) {
        Image image;
        image.width = w;
        image.height = h;
        image.rgba.assign(static_cast<size_t>(w * h * 4), value);
        std::filesystem::create_directories((packageDir() / name).parent_path());
        ASSERT_TRUE(savePng(image, (packageDir() / name).string()));
    }
    TextureCache& textures() { return TextureCache::instance(); }
    SpriteFrameCache& sheets() { return SpriteFrameCache::instance(); }
    // Waits for the loaders to decode what is pending, then runs frames until every callback has run. Each
    // frame completes one request at least, so the frames needed depend on the requests, not on how busy
    // the machine is.
    bool completeAll() {
        if (!textures().waitForLoaders(std::chrono::seconds(120)))
            return false;
        for (size_t left = textures().getPendingAsyncCount() + 2; left > 0; --left) {
            if (textures().getPendingAsyncCount() == 0)
                return true;
            frames(1);
        }
        return textures().getPendingAsyncCount() == 0;
    }
};

// Asks for the loads the schedule tests follow: a, cached.png (already cached), a missing file, b, a again,
// c, then `extra`. Each callback records its name in `frame` ("null" added for no texture) and then takes
// `cost`, so a test can make its frames depend on the completion budget.
void askForScheduledLoads(std::vector<std::string>& frame, std::chrono::milliseconds cost,
                          std::initializer_list<const char*> extra = {}) {
    auto record = [&frame, cost](std::string name) {
        return [&frame, cost, name](Texture2D* texture) {
            frame.push_back(name + (texture ? "" : " null"));
            std::this_thread::sleep_for(cost);
        };
    };
    auto& cache = TextureCache::instance();
    cache.addImageAsync("a.png", record("a"));
    cache.addImageAsync("cached.png", record("cached"));
    cache.addImageAsync("missing.png", record("missing"));
    cache.addImageAsync("b.png", record("b"));
    cache.addImageAsync("a.png", record("a again"));
    cache.addImageAsync("c.png", record("c"));
    for (const char* name : extra)
        cache.addImageAsync(std::string(name) + ".png", record(name));
}

// Restores the default completion budget when a test that changes it ends.
struct BudgetScope {
    explicit BudgetScope(std::chrono::microseconds budget) {
        TextureCache::instance().setCompletionBudget(budget);
    }
    ~BudgetScope() { TextureCache::instance().setCompletionBudget(TextureCache::kDefaultCompletionBudget); }
};

const char* kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>frames</key><dict>
  <key>plain.png</key><dict>
    <key>frame</key><string>{{0,0},{20,10}}</string>
    <key>offset</key><string>{0,0}</string>
    <key>rotated</key><false/>
    <key>sourceSize</key><string>{20,10}</string>
  </dict>
  <key>trimmed.png</key><dict>
    <key>frame</key><string>{{20,0},{10,10}}</string>
    <key>offset</key><string>{3,-2}</string>
    <key>rotated</key><false/>
    <key>sourceSize</key><string>{20,20}</string>
  </dict>
  <key>turned.png</key><dict>
    <key>frame</key><string>{{0,10},{30,10}}</string>
    <key>offset</key><string>{0,0}</string>
    <key>rotated</key><true/>
    <key>sourceSize</key><string>{30,10}</string>
  </dict>
  <key>old.png</key><dict>
    <key>x</key><integer>30</integer><key>y</key><integer>0</integer>
    <key>width</key><integer>10</integer><key>height</key><integer>5</integer>
    <key>offsetX</key><real>1</real><key>offsetY</key><real>0</real>
    <key>originalWidth</key><integer>12</integer><key>originalHeight</key><integer>-5</integer>
  </dict>
  <key>outside.png</key><dict>
    <key>frame</key><string>{{35,35},{10,10}}</string>
    <key>sourceSize</key><string>{10,10}</string>
  </dict>
  <key>garbled.png</key><dict>
    <key>frame</key><string>{{1,2},{oops}}</string>
  </dict>
  <key>notadict.png</key><string>hello</string>
</dict>
<key>metadata</key><dict>
  <key>format</key><integer>2</integer>
  <key>textureFileName</key><string>sheet.png</string>
</dict>
</dict></plist>)";

}  // namespace

TEST_F(CacheTest, SynchronousLoadsAreCachedAndFailuresAreNull) {
    writePng("img/a.png", 4, 2);
    writePackageFile("img/bad.png", "not an image");
    Texture2D* a = textures().addImage("img/a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getPixelsWide(), 4);
    EXPECT_EQ(a->getPixelsHigh(), 2);
    EXPECT_EQ(textures().addImage("img/a.png"), a);
    EXPECT_EQ(textures().getTextureForKey("img/a.png"), a);
    EXPECT_EQ(textures().addImage("img/missing.png"), nullptr);
    EXPECT_EQ(textures().addImage("img/bad.png"), nullptr);
    EXPECT_EQ(textures().addImage(""), nullptr);
    EXPECT_EQ(Sprite::create("img/missing.png"), nullptr);
    Sprite* sprite = Sprite::create("img/a.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(4, 2));

    // A cached texture that sprites still use lives on after removal from the cache.
    sprite->retain();
    textures().removeAllTextures();
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 4);
    sprite->release();
}

TEST_F(CacheTest, AsyncLoadsDecodeOnTheLoaderAndCompleteInRequestOrderOnTheMainThread) {
    writePng("big.png", 512, 512);
    writePng("small.png", 2, 2);
    ASSERT_NE(textures().addImage("small.png"), nullptr);  // cached already
    FileUtils::instance().setEnableDataCrypto("png", 0x5A);
    FileUtils::instance().setDataDecodeFun(recordingDecode);  // leaves the bytes as they are
    decodeCalls = 0;

    std::vector<std::string> done;
    std::vector<std::thread::id> callbackThreads;
    auto record = [&](std::string name) {
        return [&, name](Texture2D* texture) {
            done.push_back(name + (texture ? "" : " null"));
            callbackThreads.push_back(std::this_thread::get_id());
        };
    };
    textures().addImageAsync("big.png", record("big"));
    textures().addImageAsync("small.png", record("small"));
    textures().addImageAsync("missing.png", record("missing"));
    textures().addImageAsync("big.png", record("big again"));
    EXPECT_TRUE(done.empty());  // never before the next frame
    ASSERT_TRUE(completeAll());
    EXPECT_EQ(done, (std::vector<std::string>{"big", "small", "missing null", "big again"}));
    for (auto id : callbackThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(decodeCalls.load(), 1);  // the second request for "big.png" waited for the first
    EXPECT_NE(decodeThread, std::this_thread::get_id());
    EXPECT_EQ(textures().getPendingAsyncCount(), 0u);
    EXPECT_NE(textures().getTextureForKey("big.png"), nullptr);

    // A cached path completes on the next frame.
    done.clear();
    textures().addImageAsync("small.png", record("cached"));
    frames(1);
    EXPECT_EQ(done, std::vector<std::string>{"cached"});
}

TEST_F(CacheTest, WithoutALoaderThreadAsyncLoadsDecodeOnePerFrameOnTheMainThreadInRequestOrder) {
    writePng("big.png", 64, 64);
    writePng("small.png", 2, 2);
    ASSERT_NE(textures().addImage("small.png"), nullptr);  // cached already
    FileUtils::instance().setEnableDataCrypto("png", 0x5A);
    FileUtils::instance().setDataDecodeFun(recordingDecode);
    decodeCalls = 0;
    textures().setDecodeOnMainThread(true);
    struct Restore {
        ~Restore() { TextureCache::instance().setDecodeOnMainThread(false); }
    } restore;

    std::vector<std::string> done;
    auto record = [&](std::string name) {
        return [&, name](Texture2D* texture) { done.push_back(name + (texture ? "" : " null")); };
    };
    textures().addImageAsync("big.png", record("big"));
    textures().addImageAsync("small.png", record("small"));
    textures().addImageAsync("missing.png", record("missing"));
    textures().addImageAsync("big.png", record("big again"));
    EXPECT_TRUE(done.empty());
    frames(1);  // one image decoded; the cached one behind it completes with it
    EXPECT_EQ(done, (std::vector<std::string>{"big", "small"}));
    EXPECT_EQ(decodeThread, std::this_thread::get_id());
    frames(1);
    EXPECT_EQ(done, (std::vector<std::string>{"big", "small", "missing null", "big again"}));
    EXPECT_EQ(decodeCalls.load(), 1);  // the missing file has nothing to decode, the second "big" waited
    EXPECT_EQ(textures().getPendingAsyncCount(), 0u);

    // Reset drops what is still waiting.
    int late = 0;
    writePng("other.png", 8, 8);
    textures().addImageAsync("other.png", [&](Texture2D*) { ++late; });
    textures().reset();
    textures().setDecodeOnMainThread(true);
    frames(3);
    EXPECT_EQ(late, 0);
}

namespace {

// Restores the default mode when a test that changes it ends.
struct ModeScope {
    explicit ModeScope(TextureCache::DecodeMode mode) { TextureCache::instance().setDecodeMode(mode); }
    ~ModeScope() { TextureCache::instance().setDecodeMode(TextureCache::DecodeMode::Loaders); }
};

std::mutex decodersMutex;
std::condition_variable decodersChanged;
std::set<std::thread::id> decoders;
int decodingNow = 0;
int mostDecodingAtOnce = 0;
int decodersWanted = 0;

// Holds each decoding thread until `decodersWanted` threads decode at the same time (or ten seconds pass).
void gatheringDecode(const std::string&, unsigned char*, long&, int) {
    std::unique_lock lock(decodersMutex);
    decoders.insert(std::this_thread::get_id());
    mostDecodingAtOnce = std::max(mostDecodingAtOnce, ++decodingNow);
    decodersChanged.notify_all();
    decodersChanged.wait_for(lock, std::chrono::seconds(10),
                             [] { return mostDecodingAtOnce >= decodersWanted; });
    --decodingNow;
}

}  // namespace

TEST_F(CacheTest, FileTexturesGoToTheRendererAsTheyAreMadeAndKeepNoDecodedCopy) {
    writePng("now.png", 8, 4, 200);
    writePng("later.png", 6, 6, 90);
    auto sdl = SdlRenderer::createSoftware(16, 16);
    ASSERT_NE(sdl, nullptr);
    Director::instance().setRenderer(sdl.get());
    Texture2D* now = textures().addImage("now.png");
    Texture2D* later = nullptr;
    textures().addImageAsync("later.png", [&](Texture2D* texture) { later = texture; });
    const bool loaded = completeAll();
    Director::instance().setRenderer(&renderer());
    ASSERT_TRUE(loaded);
    ASSERT_NE(later, nullptr);
    ASSERT_NE(now, nullptr);
    // Made by the renderer before any draw: nothing waits for a first frame to let the pixels go.
    for (auto [texture, value] : {std::pair{now, 200}, std::pair{later, 90}}) {
        SCOPED_TRACE(texture->getPath());
        EXPECT_TRUE(texture->getImage().rgba.empty());
        const Image* again = texture->pixels();  // from the file
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->width, texture->getPixelsWide());
        EXPECT_EQ(again->rgba.size(),
                  static_cast<size_t>(texture->getPixelsWide() * texture->getPixelsHigh() * 4));
        EXPECT_TRUE(
            std::all_of(again->rgba.begin(), again->rgba.end(), [&](uint8_t v) { return v == value; }));
    }
    textures().removeAllTextures();
}

TEST_F(CacheTest, RemovingUnusedTexturesDropsFileTexturesNothingHoldsAndTheyLoadAgainFromTheirFile) {
    writePng("held.png", 4, 4, 10);    // a sprite shows it
    writePng("unused.png", 4, 4, 20);  // its sprite is gone
    writePng("ahead.png", 4, 4, 30);   // still loading
    Image made;
    made.width = made.height = 2;
    made.rgba.assign(16, 40);
    ASSERT_NE(textures().addImage(std::move(made), "#made"), nullptr);  // from memory: no file behind it
    RefPtr<Sprite> held(Sprite::create("held.png"));
    ASSERT_NE(Sprite::create("unused.png"), nullptr);
    frames(1);  // the unused sprite's autorelease goes
    bool loaded = false;
    textures().addImageAsync("ahead.png", [&](Texture2D* texture) { loaded = texture != nullptr; });

    EXPECT_EQ(textures().removeUnusedTextures(), 1u);
    const auto cached = [&](const char* path) { return textures().getTextureForKey(path) != nullptr; };
    EXPECT_TRUE(cached("held.png"));
    EXPECT_FALSE(cached("unused.png"));
    EXPECT_TRUE(cached("#made"));
    ASSERT_TRUE(completeAll());  // a pending load completes and is cached as always
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(cached("ahead.png"));

    Texture2D* again = textures().addImage("unused.png");
    ASSERT_NE(again, nullptr);
    const Image* pixels = again->pixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->rgba, std::vector<uint8_t>(64, 20));
    EXPECT_EQ(held->getTexture(), textures().getTextureForKey("held.png"));
}

TEST_F(CacheTest, AsyncLoadsDecodeSideBySideOnSeveralLoaders) {
    const int wanted = static_cast<int>(
        std::min<unsigned>(TextureCache::kMaxLoaders, std::max(1u, std::thread::hardware_concurrency())));
    if (wanted < 2)
        GTEST_SKIP() << "one core: one loader";
    for (int i = 0; i < wanted; ++i)
        writePng("sheet" + std::to_string(i) + ".png", 64, 64);
    FileUtils::instance().setEnableDataCrypto("png", 0x5A);
    FileUtils::instance().setDataDecodeFun(gatheringDecode);
    decoders.clear();
    decodingNow = mostDecodingAtOnce = 0;
    decodersWanted = wanted;
    int done = 0;
    for (int i = 0; i < wanted; ++i)
        textures().addImageAsync("sheet" + std::to_string(i) + ".png",
                                 [&](Texture2D* t) { done += t != nullptr; });
    ASSERT_TRUE(completeAll());
    EXPECT_EQ(done, wanted);
    EXPECT_EQ(mostDecodingAtOnce, wanted);
    EXPECT_EQ(static_cast<int>(decoders.size()), wanted);
    EXPECT_EQ(decoders.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(textures().getLoaderCount(), static_cast<size_t>(wanted));
}

TEST_F(CacheTest, PacedLoadersCompleteInTheFramesOfMainThreadDecodingButDecodeOnLoaders) {
    writePng("a.png", 128, 128);
    writePng("b.png", 64, 64);
    writePng("c.png", 32, 32);
    writePng("cached.png", 2, 2);
    FileUtils::instance().setEnableDataCrypto("png", 0x5A);
    FileUtils::instance().setDataDecodeFun(recordingDecode);
    // The completion budget is not theirs: their frames are the same on every machine. Each callback
    // takes longer than a budget of a microsecond would allow.
    BudgetScope budget(std::chrono::microseconds(1));
    // What completes in each of the first five frames.
    // `switchTo`: made in `mode`, then switched before the first frame.
    auto schedule = [&](TextureCache::DecodeMode mode,
                        std::optional<TextureCache::DecodeMode> switchTo = {}) {
        textures().reset();
        ModeScope scope(mode);
        EXPECT_NE(textures().addImage("cached.png"), nullptr);
        decodeCalls = 0;
        std::vector<std::string> frame;
        askForScheduledLoads(frame, std::chrono::milliseconds(1));
        if (switchTo)
            textures().setDecodeMode(*switchTo);
        std::vector<std::vector<std::string>> frames;
        for (int i = 0; i < 5; ++i) {
            // Give the loaders time to run ahead: the schedule must not depend on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            this->frames(1);
            frames.push_back(frame);
            frame.clear();
        }
        return frames;
    };
    decodeThread = {};
    const auto onMain = schedule(TextureCache::DecodeMode::MainThread);
    EXPECT_EQ(decodeThread, std::this_thread::get_id());
    const std::vector<std::vector<std::string>> expected = {
        {"a", "cached"}, {"missing null"}, {"b", "a again"}, {"c"}, {}};
    EXPECT_EQ(onMain, expected);
    const auto paced = schedule(TextureCache::DecodeMode::PacedLoaders);
    EXPECT_EQ(paced, expected);
    EXPECT_EQ(decodeCalls.load(), 3);  // a, b and c, once each
    EXPECT_GE(textures().getLoaderCount(), 1u);
    // Loads asked for before the host chose the mode keep to the frames too.
    EXPECT_EQ(schedule(TextureCache::DecodeMode::Loaders, TextureCache::DecodeMode::PacedLoaders), expected);
    EXPECT_EQ(schedule(TextureCache::DecodeMode::Loaders, TextureCache::DecodeMode::MainThread), expected);
}

TEST_F(CacheTest, LoadersCompleteWhatFitsInAFramesBudgetInRequestOrderAndOneAtLeast) {
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        writePng(name, 64, 64);
    writePng("cached.png", 2, 2);
    // What completes in each frame once every image is decoded; each callback takes 3 ms, so the frames
    // depend on the budget alone. `stopped`: the frame loop is stopped meanwhile (only the main-thread
    // queue runs, and no frames are counted).
    auto schedule = [&](std::chrono::microseconds budget, bool stopped) {
        textures().reset();
        BudgetScope scope(budget);
        EXPECT_NE(textures().addImage("cached.png"), nullptr);
        std::vector<std::string> frame;
        askForScheduledLoads(frame, std::chrono::milliseconds(3), {"d"});
        EXPECT_TRUE(textures().waitForLoaders(std::chrono::seconds(120)));
        if (stopped)
            Director::instance().stopAnimation();
        std::vector<std::vector<std::string>> frames;
        for (int i = 0; i < 10 && textures().getPendingAsyncCount() > 0; ++i) {
            this->frames(1);
            frames.push_back(frame);
            frame.clear();
        }
        Director::instance().startAnimation();
        return frames;
    };
    const std::vector<std::vector<std::string>> all = {
        {"a", "cached", "missing null", "b", "a again", "c", "d"}};
    const std::vector<std::vector<std::string>> oneEach = {
        {"a"}, {"cached"}, {"missing null"}, {"b"}, {"a again"}, {"c"}, {"d"}};
    using std::chrono::microseconds;
    EXPECT_EQ(schedule(microseconds(0), false), all);           // no budget: everything ready at once
    EXPECT_EQ(schedule(microseconds(60'000'000), false), all);  // all of it fits
    EXPECT_EQ(schedule(microseconds(1000), false), oneEach);    // each callback uses the frame's budget up
    EXPECT_EQ(schedule(microseconds(1000), true), oneEach);     // a stopped loop still completes one a run
    EXPECT_EQ(textures().getTextureCount(), 5u);
    textures().reset();
}

TEST_F(CacheTest, ASynchronousLoadTakesTheImageOfAnAsyncRequestStillLoading) {
    writePng("big.png", 256, 256);
    writePng("next.png", 8, 8);
    FileUtils::instance().setEnableDataCrypto("png", 0x5A);
    FileUtils::instance().setDataDecodeFun(recordingDecode);
    for (const auto mode : {TextureCache::DecodeMode::Loaders, TextureCache::DecodeMode::MainThread,
                            TextureCache::DecodeMode::PacedLoaders}) {
        SCOPED_TRACE(static_cast<int>(mode));
        textures().reset();
        ModeScope scope(mode);
        decodeCalls = 0;
        std::vector<std::string> done;
        Texture2D* fromCallback = nullptr;
        textures().addImageAsync("big.png", [&](Texture2D* texture) {
            done.push_back("big");
            fromCallback = texture;
        });
        textures().addImageAsync("next.png", [&](Texture2D*) { done.push_back("next"); });
        Texture2D* now = textures().addImage("big.png");
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->getPixelsWide(), 256);
        EXPECT_TRUE(done.empty());  // callbacks still wait for a frame
        ASSERT_TRUE(completeAll());
        EXPECT_EQ(done, (std::vector<std::string>{"big", "next"}));
        EXPECT_EQ(fromCallback, now);
        EXPECT_EQ(decodeCalls.load(), 2);  // big once, next once
        EXPECT_EQ(textures().getTextureForKey("big.png"), now);
    }
    // The image taken costs no frame of its own: the next request decodes in the first frame.
    textures().reset();
    ModeScope scope(TextureCache::DecodeMode::MainThread);
    std::vector<std::string> done;
    textures().addImageAsync("big.png", [&](Texture2D*) { done.push_back("big"); });
    textures().addImageAsync("next.png", [&](Texture2D*) { done.push_back("next"); });
    ASSERT_NE(textures().addImage("big.png"), nullptr);
    frames(1);
    EXPECT_EQ(done, (std::vector<std::string>{"big", "next"}));
}

TEST_F(CacheTest, ResetDropsPendingLoads) {
    writePng("big.png", 256, 256);
    int calls = 0;
    for (int i = 0; i < 5; ++i)
        textures().addImageAsync("big.png", [&](Texture2D*) { ++calls; });
    textures().reset();
    frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(textures().getTextureCount(), 0u);
}

TEST_F(CacheTest, SpriteSheetsLoadBothLayoutsAndSkipBadFrames) {
    writePng("img/sheet.png", 40, 40);
    writePackageFile("img/sheet.plist", kSheet);
    EXPECT_EQ(sheets().addSpriteFramesWithFile("img/sheet.plist"), 4);
    EXPECT_TRUE(sheets().isSpriteFramesWithFileLoaded("img/sheet.plist"));
    for (const char* skipped : {"outside.png", "garbled.png", "notadict.png"})
        EXPECT_EQ(sheets().getSpriteFrameByName(skipped), nullptr) << skipped;

    SpriteFrame* trimmed = sheets().getSpriteFrameByName("trimmed.png");
    ASSERT_NE(trimmed, nullptr);
    EXPECT_EQ(trimmed->getRect(), Rect(20, 0, 10, 10));
    EXPECT_EQ(trimmed->getOffset(), Vec2(3, -2));
    EXPECT_EQ(trimmed->getOriginalSize(), Size(20, 20));
    SpriteFrame* old = sheets().getSpriteFrameByName("old.png");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->getRect(), Rect(30, 0, 10, 5));
    EXPECT_EQ(old->getOffset(), Vec2(1, 0));
    EXPECT_EQ(old->getOriginalSize(), Size(12, 5));
    EXPECT_TRUE(sheets().getSpriteFrameByName("turned.png")->isRotated());

    sheets().removeSpriteFramesFromFile("img/sheet.plist");
    EXPECT_EQ(sheets().getSpriteFrameCount(), 0u);
}

TEST_F(CacheTest, MalformedSheetsAddNothing) {
    writePng("s.png", 8, 8);
    Texture2D* texture = textures().addImage("s.png");
    const char* bad[] = {"", "<plist><dict><key>frames</key>", "<plist><array/></plist>",
                         "<plist><dict><key>frames</key><string>x</string></dict></plist>"};
    for (const char* text : bad) {
        writePackageFile("s.plist", text);
        EXPECT_EQ(sheets().addSpriteFramesWithFile("s.plist", texture), 0) << text;
    }
    EXPECT_EQ(sheets().addSpriteFramesWithFile("none.plist", texture), 0);
    EXPECT_EQ(sheets().addSpriteFramesWithFile("s.plist", static_cast<Texture2D*>(nullptr)), 0);
}

TEST_F(CacheTest, SpritesPlaceTrimmedAndRotatedFramesInTheirOriginalBox) {
    writePng("img/sheet.png", 40, 40);
    writePackageFile("img/sheet.plist", kSheet);
    ASSERT_EQ(sheets().addSpriteFramesWithFile("img/sheet.plist"), 4);
    Vec2 pos[4], uv[4];

    Sprite* trimmed = Sprite::createWithSpriteFrameName("trimmed.png");
    ASSERT_NE(trimmed, nullptr);
    EXPECT_EQ(trimmed->getContentSize(), Size(20, 20));
    trimmed->getQuad(pos, uv);
    EXPECT_EQ(pos[0], Vec2(8, 3));  // centred in the 20 x 20 box, moved by the offset
    EXPECT_EQ(pos[3], Vec2(18, 13));
    EXPECT_EQ(uv[0], Vec2(0.5f, 0.25f));  // bottom-left texel: left edge of the rect, its bottom row
    trimmed->setFlippedX(true);
    trimmed->getQuad(pos, uv);
    EXPECT_EQ(pos[0], Vec2(2, 3));
    EXPECT_EQ(uv[0], Vec2(0.75f, 0.25f));

    Sprite* turned = Sprite::createWithSpriteFrameName("turned.png");
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->getContentSize(), Size(30, 10));
    turned->getQuad(pos, uv);
    // Stored turned clockwise in the 10 x 30 region at (0,10): the image's bottom-left is the region's
    // top-left, its top-right the region's bottom-right.
    EXPECT_EQ(uv[0], Vec2(0.0f, 0.25f));
    EXPECT_EQ(uv[3], Vec2(0.25f, 1.0f));

    EXPECT_EQ(Sprite::createWithSpriteFrameName("nothing.png"), nullptr);
    // An unknown frame name leaves a sprite as it was.
    turned->setSpriteFrame("nothing.png");
    EXPECT_EQ(turned->getContentSize(), Size(30, 10));
    turned->setSpriteFrame("plain.png");
    EXPECT_EQ(turned->getContentSize(), Size(20, 10));
    EXPECT_TRUE(turned->isFrameDisplayed(sheets().getSpriteFrameByName("plain.png")));
}

TEST_F(CacheTest, AnimationCacheKeepsAnimationsByName) {
    Animation* animation = Animation::create();
    AnimationCache::instance().addAnimation(animation, "walk");
    frames(1);  // the pool's reference is gone; the cache's remains
    EXPECT_EQ(AnimationCache::instance().getAnimation("walk"), animation);
    EXPECT_EQ(animation->getReferenceCount(), 1u);
    EXPECT_EQ(AnimationCache::instance().getAnimation("run"), nullptr);
    AnimationCache::instance().removeAnimation("walk");
    EXPECT_EQ(AnimationCache::instance().size(), 0u);
}

TEST_F(CacheTest, SpritesDrawOneTintedQuadAndTexturesTellTheRendererWhenTheyGo) {
    Image image;
    image.width = 4;
    image.height = 4;
    image.rgba.assign(64, 255);
    Texture2D* texture = textures().addImage(std::move(image), "mem:white");
    ASSERT_NE(texture, nullptr);
    Scene* scene = Scene::create();
    Sprite* sprite = Sprite::createWithTexture(texture);
    sprite->setColor({10, 20, 30});
    sprite->setOpacity(40);
    sprite->setBlendFunc(BlendFunc::additive());
    scene->addChild(sprite);
    runScene(scene);
    EXPECT_EQ(renderer().drawCalls(), 1);
    EXPECT_EQ(renderer().triangles(), 2);
    EXPECT_EQ(renderer().lastColor(), (Color4B{10, 20, 30, 40}));
    EXPECT_EQ(renderer().lastBlend(), BlendFunc::additive());
    EXPECT_EQ(renderer().texturesDrawn().count(texture), 1u);

    // An empty sprite draws nothing.
    scene->addChild(Sprite::create());
    frames(1);
    EXPECT_EQ(renderer().drawCalls(), 1);

    sprite->removeFromParent();
    textures().removeAllTextures();
    EXPECT_EQ(renderer().releasedTextures(), 1);
}
