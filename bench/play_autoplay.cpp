// The cost of frames of a real run: the game launched on the built package, a catalogue song played by the
// autoplay bot, every frame timed with the update alone (no renderer) and with drawing through the software
// renderer at 720 x 1280, against the 16.7 ms frame budget. The bot's result shows the run was a real one.
//
// usage: bench_play_autoplay [frames per phase] [song ID]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/GameApplication.h"
#include "desktop/Autoplay.h"
#include "desktop/SongStarter.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/SdlRenderer.h"
#include "engine/Settings.h"
#include "engine/View.h"
#include "game/ChordLayer.h"
#include "game/GameScene.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudgetMs = 1000.0 / 60.0;
constexpr float kFrame = 1.0f / 60.0f;

struct Summary {
    double median, p99, max;
};

Summary summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))]; };
    return {at(0.5), at(0.99), ms.back()};
}

/// Times `frames` frames with the bot playing; stops early when the run is lost.
std::vector<double> timeFrames(desktop::Autoplay& bot, int frames) {
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const auto start = Clock::now();
        bot.advance();
        engine::Director::instance().frame(kFrame);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 3600;
    const int songId = argc > 2 ? std::atoi(argv[2]) : 1;

    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("hq_bench_play_" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    engine::FileUtils::instance().setPackageRoot(HQ_PACKAGE_DIR);
    engine::FileUtils::instance().setWritablePath(data.string());
    engine::Settings::instance().open((data / "settings.xml").string());
    engine::Director& director = engine::Director::instance();
    director.getView().setFrameSize(720.0f, 1280.0f);

    int status = 0;
    {
        GameApplication app;
        app.applicationDidFinishLaunching();
        desktop::SongStarter starter(songId);
        desktop::Autoplay bot;
        // Loading: the sheets load on the texture thread.
        for (int i = 0; i < 20000 && !starter.started() && !starter.failed(); ++i) {
            starter.advance();
            director.frame(kFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!starter.started()) {
            std::fprintf(stderr, "song %d did not start\n", songId);
            return 1;
        }
        timeFrames(bot, 150);  // the countdown

        const Summary update = summarise(timeFrames(bot, frames));
        auto renderer = engine::SdlRenderer::createSoftware(720, 1280);
        if (!renderer) {
            std::fprintf(stderr, "no software renderer\n");
            return 1;
        }
        director.setRenderer(renderer.get());
        const Summary drawn = summarise(timeFrames(bot, frames));
        director.setRenderer(nullptr);

        const desktop::Autoplay::Stats& played = bot.stats();
        std::printf("song %d, %d frames per phase (%.0f s of game time each)\n", songId, frames,
                    frames / 60.0);
        std::printf("%-28s %10s %10s %10s %12s\n", "frame", "median ms", "p99 ms", "max ms", "p99/budget");
        std::printf("%-28s %10.3f %10.3f %10.3f %12.3f\n", "update only (null renderer)", update.median,
                    update.p99, update.max, update.p99 / kBudgetMs);
        std::printf("%-28s %10.3f %10.3f %10.3f %12.3f\n", "update + software drawing", drawn.median,
                    drawn.p99, drawn.max, drawn.p99 / kBudgetMs);
        std::printf("bot: %zu taps, %zu holds, %zu slides, score %d, runs lost %zu\n", played.taps,
                    played.holds, played.slides, played.score, played.misses);
        status = played.misses == 0 ? 0 : 1;
        bot.release();
        director.reset();
    }
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    return status;
}
