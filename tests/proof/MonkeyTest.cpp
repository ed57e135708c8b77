// The monkey: a first-time player's game on the built package, driven by a seeded stream of random
// touches (taps on whatever shows, stray touches, several fingers, drags), keys, and switches to the
// background and back, until it has been through every scene. It must not crash, trip the sanitizers or
// end the game on its own, and every scene must have run. HQ_MONKEY_SECONDS sets the game time (default
// 600), HQ_PROOF_SEED the seed.

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "ProofFixture.h"
#include "desktop/Autoplay.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/Random.h"

namespace {

class MonkeyTest : public proof::ProofFixture {
  protected:
    /// Nodes showing on stage whose centre is on the screen: what a player's finger could aim at.
    std::vector<engine::Node*> visibleTargets() const {
        std::vector<engine::Node*> out;
        std::function<void(engine::Node*)> walk = [&](engine::Node* node) {
            if (!node->isVisible())
                return;
            const engine::Size size = node->getContentSize();
            if (size.width > 0 && size.height > 0) {
                const engine::Vec2 centre = centreOf(node);
                if (centre.x >= 0 && centre.x <= 720 && centre.y >= 0 && centre.y <= 1280)
                    out.push_back(node);
            }
            for (engine::Node* child : node->getChildren())
                walk(child);
        };
        if (running())
            walk(running());
        return out;
    }
};

TEST_F(MonkeyTest, RandomInputThroughEveryScene) {
    const uint32_t seed = proof::runSeed();
    const double seconds = static_cast<double>(proof::envNumber("HQ_MONKEY_SECONDS", 600));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    auto pick = [&](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); };
    auto anywhere = [&] {
        return engine::Vec2(std::uniform_real_distribution<float>(0, 720)(random),
                            std::uniform_real_distribution<float>(0, 1280)(random));
    };

    useBuiltPackage();
    GameApplication app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    engine::seedRandom(seed);

    // Now and then the bot plays a song for a while, so that runs also last long enough to earn stars.
    desktop::Autoplay bot;
    std::map<std::string, int> framesIn;
    std::map<int, engine::Vec2> fingers;  // touches down, by id
    bool background = false;
    int botFrames = 0;
    const std::array<engine::KeyCode, 9> keys = {
        engine::KeyCode::Back,  engine::KeyCode::Menu, engine::KeyCode::Enter,
        engine::KeyCode::Space, engine::KeyCode::Left, engine::KeyCode::Right,
        engine::KeyCode::Up,    engine::KeyCode::Down, engine::KeyCode::Other};

    const int totalFrames = static_cast<int>(seconds * 60);
    for (int frame = 0; frame < totalFrames; ++frame) {
        const std::string kind = proof::ProofFixture::sceneKind();
        framesIn[kind]++;
        if (background) {
            if (chance(5)) {  // back after a moment away
                app.applicationWillEnterForeground();
                background = false;
            }
        } else if (botFrames > 0) {
            --botFrames;
            bot.advance();
            if (botFrames == 0)
                bot.release();
        } else if (chance(12)) {
            const int roll = std::uniform_int_distribution<int>(0, 99)(random);
            if (roll < 45) {
                // A tap on something showing.
                const std::vector<engine::Node*> targets = visibleTargets();
                if (!targets.empty())
                    tapNode(targets[pick(targets.size())]);
            } else if (roll < 70) {
                // A finger goes down, moves or lifts somewhere; up to three at once.
                const int id = static_cast<int>(pick(3));
                auto held = fingers.find(id);
                if (held == fingers.end()) {
                    fingers[id] = anywhere();
                    touchBegan(id, fingers[id]);
                } else if (chance(50)) {
                    held->second = anywhere();
                    touchMoved(id, held->second);
                } else {
                    chance(10) ? touchCancelled(id, held->second) : touchEnded(id, held->second);
                    fingers.erase(held);
                }
            } else if (roll < 85) {
                // Any key but back on the home screen, which would end the game.
                const engine::KeyCode key = keys[pick(keys.size())];
                if (!(key == engine::KeyCode::Back && kind == "home"))
                    pressKey(key);
            } else if (roll < 93) {
                for (const auto& [id, at] : fingers)
                    touchCancelled(id, at);
                fingers.clear();
                app.applicationDidEnterBackground();
                background = true;
            } else if (kind == "song") {
                botFrames = std::uniform_int_distribution<int>(60, 1200)(random);
            }
        }
        frames(1);
        if (kind == "splash")  // the splash waits for the texture loader, which needs real time
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(engine::Director::instance().hasEnded()) << "the game ended itself in frame " << frame;
        ASSERT_NE(running(), nullptr) << "no scene in frame " << frame;
    }
    if (background)
        app.applicationWillEnterForeground();

    std::string seen;
    for (const auto& [kind, count] : framesIn)
        seen += kind + " " + std::to_string(count) + " frames; ";
    RecordProperty("scenes", seen);
    for (const char* kind : {"splash", "song", "results", "home"})
        EXPECT_GT(framesIn[kind], 0) << "the monkey never reached the " << kind << " scene (" << seen << ")";
}

}  // namespace
