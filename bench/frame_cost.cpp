// The cost of one frame of a play-field-like scene (a background, four lanes, nine tiles with their
// effects, a particle system, two labels) against the 16.7 ms frame budget: the update (scheduler and
// actions) and the drawing through the software renderer, measured side by side in one run, plus the
// time to load four sprite-sheet-sized images asynchronously.
//
// usage: bench_frame_cost [frames] [width height]

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ActionInterval.h"
#include "engine/AutoreleasePool.h"
#include "engine/ClippingNode.h"
#include "engine/Director.h"
#include "engine/DrawNode.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/LabelAtlas.h"
#include "engine/LayerColor.h"
#include "engine/ParticleSystem.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/SdlRenderer.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "engine/View.h"
#include "support/TestImages.h"

using namespace engine;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Reads the processor time this thread has used, in milliseconds. The starting point is arbitrary,
// so only the difference between two calls on the same thread means anything, and time spent
// waiting or preempted is not in it.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

constexpr double kBudgetMs = 1000.0 / 60.0;

using hqtest::makeImage;

// Builds a texture pixel by pixel from one colour. With softEdge the alpha fades linearly from the
// centre to zero at the ellipse that touches the image's edges; without it every pixel is c
// unchanged.
Texture2D* texture(int w, int h, Color4B c, bool softEdge) {
    return Texture2D::createWithImage(makeImage(w, h, [&](int x, int y) {
        if (!softEdge)
            return c;
        // Samples at the pixel's centre and maps it to -1..1, so the fade is symmetric: for w =
        // 200, x = 0 gives -0.995 and x = 199 gives 0.995.
        const float dx = (x + 0.5f) / w * 2 - 1;
        const float dy = (y + 0.5f) / h * 2 - 1;
        // In the corners the distance reaches about 1.41, which would make f negative. The clamp
        // keeps the alpha within 0..c.a, since converting a negative float to uint8_t is
        // undefined.
        const float f = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        return Color4B{c.r, c.g, c.b, static_cast<uint8_t>(c.a * f)};
    }));
}

// Assembles a fresh scene in 720 x 1280 design units. The two flags each change one thing against
// the base scene, so a difference in draw time can be put down to the spinning effects or to the
// clipped overlay.
Scene* buildPlayField(const std::string& digitsPath, bool spinEffects, bool guide) {
    Scene* scene = Scene::create();
    Sprite* background = Sprite::createWithTexture(texture(720, 1280, {24, 20, 40, 255}, false));
    background->setPosition({360, 640});
    scene->addChild(background, -1);
    // Lanes are 180 units wide, so the thin strips stand at x = 0, 180, 360 and 540, the left edge
    // of each lane.
    for (int lane = 0; lane < 4; ++lane) {
        LayerColor* strip = LayerColor::create({255, 255, 255, 18}, 2, 1280);
        strip->setPosition({180.0f * lane, 0});
        scene->addChild(strip);
    }
    // Both textures are made once, outside the loop, and shared by all nine tiles and effects.
    // Creating them per tile would change the texture load that the drawing is measured with.
    Texture2D* tile = texture(180, 320, {20, 24, 36, 255}, false);
    Texture2D* glow = texture(200, 200, {255, 220, 160, 255}, true);
    for (int i = 0; i < 9; ++i) {
        Sprite* t = Sprite::createWithTexture(tile);
        t->setAnchorPoint({0.5f, 0.0f});
        // Tiles cycle through the lanes while climbing 150 units each: i = 5 lands in the second
        // lane at x = 270, y = 750. The anchor is the middle of the bottom edge, so y is where the
        // tile begins, and 320-unit tiles overlap in height with their neighbours in other lanes.
        t->setPosition({90.0f + 180.0f * (i % 4), 150.0f * i});
        t->runAction(RepeatForever::create(MoveBy::create(1.0f, {0, -30})));
        scene->addChild(t);
        Sprite* effect = Sprite::createWithTexture(glow);
        // The effect is a child of the tile, so this is relative to it: 90 is half the tile's
        // width of 180.
        effect->setPosition({90, 0});
        effect->setScale(1.5f);
        effect->setBlendFunc(BlendFunc::screen());
        // The game's effects are frame animations that pulse in place; spinning them is the costly case
        // for the software rasteriser (turned quads leave its blitting fast path).
        if (spinEffects)
            effect->runAction(RepeatForever::create(RotateBy::create(1.0f, 90)));
        else
            effect->runAction(RepeatForever::create(
                Sequence::create(ScaleTo::create(0.4f, 1.7f), ScaleTo::create(0.4f, 1.5f))));
        t->addChild(effect);
    }
    // The capacity matches the steady state: 40 particles a second living 2 seconds gives 80
    // alive. Reaching it takes about 2 seconds, or 120 frames at 1/60 s, so a run with few frames
    // measures a thinner particle cloud.
    ParticleSystem* stars = ParticleSystem::createWithTotalParticles(80);
    stars->setTexture(texture(32, 32, {255, 255, 255, 255}, true));
    stars->setLife(2);
    stars->setEmissionRate(40);
    stars->setSpeed(150);
    stars->setSpeedVar(60);
    stars->setAngleVar(180);
    stars->setStartSize(24);
    stars->setEndSize(4);
    stars->setBlendFunc(BlendFunc::additive());
    stars->setPosition({360, 700});
    scene->addChild(stars);
    // The cell size and first character must fit the strip that main writes: 600 x 86 pixels, ten
    // cells of 60, starting at '0'. If the label cannot be created, the scene simply goes without
    // a score.
    if (LabelAtlas* score = LabelAtlas::create("1234", digitsPath, 60, 86, '0')) {
        score->setPosition({360, 1150});
        scene->addChild(score, 2);
    }
    Label* title = Label::createWithSystemFont("12. Twinkle, Twinkle", "Verdana", 40);
    title->setPosition({360, 1230});
    scene->addChild(title, 2);
    if (guide) {
        // The tutorial's overlay: the screen veiled except a circle and a tile-sized hole.
        DrawNode* stencil = DrawNode::create();
        stencil->drawSolidCircle({450, 400}, 100, 0, 360, 1, 1, {1, 1, 1, 1});
        // The first corner is repeated as the fifth point to close the outline of the 100 x 340
        // hole.
        const Vec2 hole[5] = {{400, 400}, {400, 740}, {500, 740}, {500, 400}, {400, 400}};
        stencil->drawPolygon(hole, 5, {1, 1, 1, 1}, 1.0f, {1, 1, 1, 1});
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setInverted(true);
        clip->addChild(LayerColor::create({0, 0, 0, 190}, 720, 1280));
        // The high order puts the veil above the labels, which sit at 2, so they are covered too.
        scene->addChild(clip, 1001);
    }
    return scene;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the vector by value, so sorting leaves the caller's samples in their order. With an even
// count it returns the upper of the two middle values: for the four sheet times, the third
// smallest. An empty vector gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // At least 10 frames are run, also when the argument is not a number and atoi gives 0. The
    // later max_element relies on there being a sample.
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    // The size is taken only when both numbers are given; a width alone is ignored.
    const int width = argc > 3 ? std::atoi(argv[2]) : 720;
    const int height = argc > 3 ? std::atoi(argv[3]) : 1280;
    // Seeded before the sheets are made, because their alpha channel draws on the random
    // generator; the same seed gives the same pixels on every run.
    seedRandom(1);
    // The process id in the name keeps two runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("hq_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);

    // Four sheet-sized images (1024 x 1024, noisy enough that PNG cannot squash them to nothing).
    std::vector<std::string> sheets;
    for (int i = 0; i < 4; ++i) {
        const Image sheet = makeImage(1024, 1024, [i](int x, int y) {
            return Color4B{static_cast<uint8_t>(x * 7 + i), static_cast<uint8_t>(y * 3),
                           static_cast<uint8_t>((x ^ y) + i * 40),
                           static_cast<uint8_t>(randomInt31() & 0xFF)};
        });
        sheets.push_back((dir / ("sheet" + std::to_string(i) + ".png")).string());
        savePng(sheet, sheets.back());
    }
    const std::string digits = (dir / "digits.png").string();
    // Ten blank digit cells, each 50 opaque columns followed by a gap of 10: x = 49 is opaque, x =
    // 50 is clear, and x = 60 starts the next cell.
    savePng(makeImage(600, 86,
                      [](int x, int) {
                          return Color4B{255, 255, 255, static_cast<uint8_t>(x % 60 < 50 ? 255 : 0)};
                      }),
            digits);

    Director& director = Director::instance();
    // The frame size and design resolution have to be set first, since the viewport handed to the
    // renderer below is worked out from them.
    director.getView().setFrameSize(static_cast<float>(width), static_cast<float>(height));
    director.getView().setDesignResolutionSize(720, 1280, ResolutionPolicy::ShowAll);
    auto renderer = SdlRenderer::createSoftware(width, height);
    if (!renderer) {
        std::fprintf(stderr, "no software renderer\n");
        return 1;
    }
    renderer->setViewport(director.getView().getDesignResolutionSize(), director.getView().getViewport());

    // Asynchronous loading: request all four, pump frames until the last callback.
    const auto loadStart = Clock::now();
    int loaded = 0;
    for (const std::string& path : sheets)
        TextureCache::instance().addImageAsync(path, [&loaded](Texture2D* t) { loaded += t ? 1 : 0; });
    double longestFrameMs = 0;
    // Only successful loads are counted, so the second condition is what ends the loop when an
    // image fails: nothing is pending any more although loaded is below 4.
    while (loaded < 4 && TextureCache::instance().getPendingAsyncCount() > 0) {
        const auto f0 = Clock::now();
        director.frame(0.0f);
        longestFrameMs = std::max(longestFrameMs, ms(Clock::now() - f0));
    }
    const double loadMs = ms(Clock::now() - loadStart);
    std::vector<double> syncMs;
    for (const std::string& path : sheets) {
        // The asynchronous pass left this sheet in the cache. Without removing it, addImage could
        // return the cached texture and the timing would show a lookup, not a load.
        TextureCache::instance().removeTextureForKey(path);
        const auto t0 = Clock::now();
        TextureCache::instance().addImage(path);
        syncMs.push_back(ms(Clock::now() - t0));
    }
    double syncTotal = 0;
    for (double v : syncMs)
        syncTotal += v;

    struct Result {
        double update, draw;
        double worstDraw;
        double worstDrawCpu;  // this thread's processor time: honest when the machine has no core to spare
        int drawCalls, triangles;
    };
    // Runs one variant from a newly built scene, so no variant inherits the moved tiles or
    // particles of the one before. Update and draw get separate medians, as the two are called and
    // timed apart.
    auto measure = [&](bool spin, bool guide) {
        if (director.getRunningScene())
            director.replaceScene(buildPlayField(digits, spin, guide));
        else
            director.runWithScene(buildPlayField(digits, spin, guide));
        director.frame(0.0f);  // the scene comes on stage
        std::vector<double> update;
        std::vector<double> draw;
        Result r{};
        for (int i = 0; i < frames; ++i) {
            // With no renderer attached, frame() is timed as the update alone; the drawing is then
            // done explicitly by drawScene.
            director.setRenderer(nullptr);
            const auto t0 = Clock::now();
            director.frame(1.0f / 60);
            const auto t1 = Clock::now();
            const double cpu0 = threadCpuMs();
            director.drawScene(*renderer);
            const auto t2 = Clock::now();
            r.worstDrawCpu = std::max(r.worstDrawCpu, threadCpuMs() - cpu0);
            update.push_back(ms(t1 - t0));
            draw.push_back(ms(t2 - t1));
            // Overwritten on each pass, so the reported counts are those of the last frame, not an
            // average.
            r.drawCalls = renderer->drawCalls();
            r.triangles = renderer->triangles();
        }
        r.update = median(update);
        r.draw = median(draw);
        r.worstDraw = *std::max_element(draw.begin(), draw.end());
        return r;
    };
    const Result play = measure(false, false);
    const Result spin = measure(true, false);
    const Result guided = measure(false, true);
    // A window of another shape than the design: the letter-box bars black, then filled from the picture.
    const Rect viewport = director.getView().getViewport();
    // The half pixel of tolerance keeps float rounding in the viewport from passing for bars. A
    // 1280 x 1280 window has real ones: the picture keeps its shape at 720 wide, leaving 560
    // pixels at the sides.
    const bool bars = viewport.size.width < static_cast<float>(width) - 0.5f ||
                      viewport.size.height < static_cast<float>(height) - 0.5f;
    Result filled = play;
    if (bars) {
        // The fill is a setting of the shared renderer, so it is switched off again after this one
        // measurement.
        renderer->setLetterBoxFill(true);
        filled = measure(false, false);
        renderer->setLetterBoxFill(false);
    }
    std::printf("frame cost of a play-field-like scene, %d frames, software renderer at %dx%d (%s)\n", frames,
                width, height, renderer->name().c_str());
    std::printf("  draw calls per frame      %d (%d triangles)\n", play.drawCalls, play.triangles);
    std::printf("  update (median)           %8.3f ms  = %.3f of the 16.7 ms budget\n", play.update,
                play.update / kBudgetMs);
    std::printf("  draw, software (median)   %8.3f ms  = %.3f of the 16.7 ms budget\n", play.draw,
                play.draw / kBudgetMs);
    std::printf("  update + draw             %8.3f ms  = %.3f of the budget\n", play.update + play.draw,
                (play.update + play.draw) / kBudgetMs);
    std::printf(
        "  same scene, effects spinning: draw %.3f ms = %.3f of the budget (%.1f x the upright effects)\n",
        spin.draw, spin.draw / kBudgetMs, play.draw > 0 ? spin.draw / play.draw : 0.0);
    std::printf(
        "  same scene under the tutorial's inverted clip: draw %.3f ms = %.3f of the budget (%.1f x)\n",
        guided.draw, guided.draw / kBudgetMs, play.draw > 0 ? guided.draw / play.draw : 0.0);
    if (bars) {
        std::printf(
            "  same scene, letter-box bars filled from the picture: draw %.3f ms = %.3f of the budget "
            "(%.2f x black bars); worst frame %.3f ms (%.2f x the black bars' worst, %.3f ms); worst frame's "
            "processor time %.3f ms (%.2f x the black bars', %.3f ms)\n",
            filled.draw, filled.draw / kBudgetMs, play.draw > 0 ? filled.draw / play.draw : 0.0,
            filled.worstDraw, play.worstDraw > 0 ? filled.worstDraw / play.worstDraw : 0.0, play.worstDraw,
            filled.worstDrawCpu, play.worstDrawCpu > 0 ? filled.worstDrawCpu / play.worstDrawCpu : 0.0,
            play.worstDrawCpu);
    }
    // A ratio below 1 means that loading all four asynchronously took less time from start to
    // finish than the sum of the synchronous loads.
    std::printf(
        "  four 1024x1024 sheets     %8.3f ms asynchronously (decoded by the loaders, upload and\n"
        "                            callbacks in frames) vs %.3f ms loading them one by one: ratio %.2f\n",
        loadMs, syncTotal, syncTotal > 0 ? loadMs / syncTotal : 0.0);
    std::printf(
        "  longest frame while they load asynchronously: %.3f ms = %.3f of the budget; one sheet\n"
        "                            loaded synchronously stalls its frame for %.3f ms = %.3f of it\n",
        longestFrameMs, longestFrameMs / kBudgetMs, median(syncMs), median(syncMs) / kBudgetMs);
    // The extra frame after end() gives the director a pass in which to shut down. The pool is
    // drained after it, so that objects released on the way out are let go as well.
    director.end();
    director.frame(0.0f);
    AutoreleasePool::instance().drain();
    fs::remove_all(dir);
    return 0;
}
