// The scene graph's own cost, against the frame budget and against bare loops doing the same arithmetic,
// measured side by side in one run: a frame of N tiles that each move by an action, run a per-frame
// callback and draw one quad (null renderer), and touch dispatch over L node-bound listeners.
//
// usage: bench_scene_graph [frames]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/ActionInterval.h"
#include "engine/AutoreleasePool.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouchOneByOne.h"
#include "engine/NullRenderer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kBudgetMs = 1000.0 / 60.0;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its own copy, so the caller's samples keep their order. An even count gives the upper of
// the two middle values: 200 samples return index 100, the 101st smallest. The vector must not be
// empty, which the minimum of 5 frames set in main ensures.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What the engine's frame does for one tile, written as a bare loop over plain structs.
struct BareTile {
    float x, y, vx, vy, acc;
    float quad[8];
};

// Returns the milliseconds for one pass over the tiles: the first loop stands for the action and
// the callback, the second for the quad.
double bareFrame(std::vector<BareTile>& tiles, float dt) {
    const auto start = Clock::now();
    for (auto& t : tiles) {
        t.x += t.vx * dt;
        t.y += t.vy * dt;
        t.acc += dt;
    }
    // Volatile writes are observable, so the optimiser cannot drop the second loop as unused work.
    volatile float sink = 0;
    for (auto& t : tiles) {
        const float corners[8] = {t.x - 5, t.y - 5, t.x + 5, t.y - 5, t.x - 5, t.y + 5, t.x + 5, t.y + 5};
        std::copy(corners, corners + 8, t.quad);
        sink = sink + t.quad[3];
    }
    return msSince(start);
}

// Prints one table row. Engine and bare frames alternate within the same loop, so a change in the
// machine's speed affects both medians alike.
void frameRow(int tiles, int frames, Texture2D* texture, NullRenderer& renderer) {
    Director& director = Director::instance();
    director.reset();
    director.setRenderer(&renderer);
    Scene* scene = Scene::create();
    // Captured by reference in every tile's callback, so it has to outlive the last frame run on
    // this scene.
    float counter = 0;
    for (int i = 0; i < tiles; ++i) {
        Sprite* tile = Sprite::createWithTexture(texture);
        // The two moduli differ, so positions spread over the 720 x 1280 area: tile 1300 lands at
        // (580, 20).
        tile->setPosition(static_cast<float>(i % 720), static_cast<float>(i % 1280));
        // One point per second downwards for 1000 s, the same speed as the bare tiles' vy of -1.
        // At 60 frames a second the move lasts about 60,000 frames, so a 200-frame run never
        // reaches its end.
        tile->runAction(MoveBy::create(1000.0f, {0, -1000}));
        tile->schedule([&counter](float dt) { counter += dt; }, 0.0f, "tick");
        scene->addChild(tile, i % 3);
    }
    director.runWithScene(scene);
    // Left out of the samples, so the scene change does not count as a tile frame.
    director.frame(1.0f / 60.0f);
    std::vector<BareTile> bare(static_cast<size_t>(tiles), BareTile{0, 0, 0, -1, 0, {}});
    std::vector<double> engineMs, bareMs;
    for (int f = 0; f < frames; ++f) {
        auto start = Clock::now();
        director.frame(1.0f / 60.0f);
        engineMs.push_back(msSince(start));
        bareMs.push_back(bareFrame(bare, 1.0f / 60.0f));
    }
    // The floor keeps the ratio finite when the bare loop is too short for the clock to measure.
    const double e = median(engineMs), b = std::max(median(bareMs), 1e-6);
    // Milliseconds times 1e6 are nanoseconds: a 0.5 ms frame of 1000 tiles prints 500 ns per tile
    // and 3.0% of the budget.
    std::printf("| %d | %.3f | %.1f | %.1f%% | %.4f | %.1f |\n", tiles, e, e * 1e6 / tiles,
                100.0 * e / kBudgetMs, b, e / b);
    director.reset();
}

void touchRow(int listeners, int touches) {
    Director& director = Director::instance();
    director.reset();
    Scene* scene = Scene::create();
    int claimed = 0;
    for (int i = 0; i < listeners; ++i) {
        Node* node = Node::create();
        scene->addChild(node, i % 5);
        auto* listener = EventListenerTouchOneByOne::create();
        const bool claims = i == 0;  // the back-most claims, so every listener is asked
        listener->onTouchBegan = [&claimed, claims](Touch*, Event*) {
            claimed += claims;
            return claims;
        };
        listener->onTouchEnded = [](Touch*, Event*) {};
        director.getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, node);
    }
    director.runWithScene(scene);
    director.frame(1.0f / 60.0f);
    std::vector<double> ms;
    // Began and ended share this ID, so each round is one complete tap and the next starts afresh.
    const int id = 0;
    const Vec2 at{10, 10};
    for (int t = 0; t < touches; ++t) {
        auto start = Clock::now();
        director.getEventDispatcher().touchesBegan(std::span(&id, 1), std::span(&at, 1));
        director.getEventDispatcher().touchesEnded(std::span(&id, 1), std::span(&at, 1));
        ms.push_back(msSince(start));
    }
    const double m = median(ms);
    // The whole tap is divided by the listener count, so its fixed cost weighs most in the row of
    // 10.
    std::printf("| %d | %.4f | %.0f |\n", listeners, m, m * 1e6 / listeners);
    director.reset();
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 5. The same count sets the taps per
    // row.
    const int frames = argc > 1 ? std::max(5, std::atoi(argv[1])) : 200;
    Image image;
    image.width = image.height = 10;
    // 10 x 10 pixels of 4 bytes, all opaque white.
    image.rgba.assign(400, 255);
    Texture2D* texture = TextureCache::instance().addImage(std::move(image), "bench:tile");
    NullRenderer renderer;

    std::printf("Frame of N tiles (action + per-frame callback + one quad each), median of %d frames\n\n",
                frames);
    std::printf("| tiles | engine ms | ns per tile | of 16.7 ms | bare loop ms | engine / bare |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|\n");
    for (int tiles : {100, 1000, 5000})
        frameRow(tiles, frames, texture, renderer);

    std::printf("\nOne tap (began + ended) through L node-bound listeners, median of %d taps\n\n", frames);
    std::printf("| listeners | ms per tap | ns per listener |\n|---:|---:|---:|\n");
    for (int listeners : {10, 100, 1000})
        touchRow(listeners, frames);
    // The director was given a pointer to the local renderer, so it is cleared before main
    // returns.
    Director::instance().setRenderer(nullptr);
    AutoreleasePool::instance().drain();
    return 0;
}
