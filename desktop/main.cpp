// harmonyquest: the desktop host. Sets up the package and data directories and the host services, makes
// the application object, launches it and runs the frame loop: in a window, or headless (software
// rendering, game time as fast as it runs) with --headless or when there is no display.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "app/GameApplication.h"
#include "desktop/Autoplay.h"
#include "desktop/CommandLine.h"
#include "desktop/DesktopHost.h"
#include "desktop/LocaleHost.h"
#include "desktop/SongStarter.h"
#include "desktop/SynthesizerHost.h"
#include "desktop/ToolkitHost.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HostBridge.h"
#include "engine/Log.h"
#include "engine/TextureCache.h"
#include "game/GameScene.h"
#include "guilib/Classes/gui/CStrinCfg.h"

int main(int argc, char** argv) {
    desktop::CommandLine options;
    if (!options.parse(argc, argv)) {
        std::fprintf(stderr, "harmonyquest: %s\n\n%s", options.error().c_str(),
                     desktop::CommandLine::usage("harmonyquest").c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(desktop::CommandLine::usage("harmonyquest").c_str(), stdout);
        return 0;
    }

    const std::string dataDir =
        options.dataDir.empty() ? desktop::CommandLine::defaultDataDir() : options.dataDir;
    if (dataDir.empty()) {
        std::fprintf(stderr, "harmonyquest: no data directory: set HOME or pass --data-dir\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(dataDir, error);
    if (error || !std::filesystem::is_directory(dataDir)) {
        std::fprintf(stderr, "harmonyquest: cannot use data directory %s: %s\n", dataDir.c_str(),
                     error ? error.message().c_str() : "not a directory");
        return 1;
    }
    engine::FileUtils& files = engine::FileUtils::instance();
    files.setPackageRoot(options.packageDir.empty() ? std::string(HQ_PACKAGE_DIR) : options.packageDir);
    files.setWritablePath(dataDir);

    engine::setLogEnabled(options.verbose);

    desktop::HostOptions hostOptions;
    hostOptions.headless = options.headless;
    hostOptions.frames = options.frames;
    hostOptions.seconds = options.seconds;
    hostOptions.screenshot = options.screenshot;
    hostOptions.fullscreen = options.fullscreen;
    hostOptions.rememberWindow = true;
    hostOptions.fallbackScreenshot = (std::filesystem::path(dataDir) / "screenshot.png").string();
    if (options.headless && !options.frames && !options.seconds) {
        hostOptions.frames = desktop::CommandLine::kDefaultHeadlessFrames;
    }
    desktop::DesktopHost host(hostOptions);
    if (!host.start()) {
        std::fprintf(stderr, "harmonyquest: cannot draw, not even offscreen\n");
        return 1;
    }

    auto registry = std::make_unique<engine::HostRegistry>();
    desktop::LocaleHost locale;
    if (options.lang) {
        locale.setOverride(*options.lang);
    }
    locale.registerOn(*registry);
    desktop::SynthesizerHost synthesizer;
    synthesizer.setSoundFontPath(options.soundfont);
    synthesizer.start();
    synthesizer.registerOn(*registry);
    desktop::ToolkitHost toolkit(
        [&host](const std::string& text) {
            std::printf("%s\n", text.c_str());
            host.toast().show(text);
        },
        static_cast<float>(options.simulateBanner.value_or(0)));
    toolkit.registerOn(*registry);
    engine::HostBridge::instance().setBackend(std::move(registry));
    std::optional<desktop::SongStarter> songStarter;
    if (options.song) {
        songStarter.emplace(*options.song);
    }
    host.input().setLaneKeys(options.laneKeys);
    // P and Space pause a song; elsewhere there is nothing to pause.
    host.setPausePolicy(
        [] { return dynamic_cast<GameScene*>(engine::Director::instance().getRunningScene()) != nullptr; });
    host.setPausedText([] {
        return std::pair<std::string, std::string>(getLocalString("paused"), getLocalString("paused_hint"));
    });
    desktop::Autoplay autoplay(options.autoplayKeys ? &host.laneKeys() : nullptr);
    // Without a display the play command still shows something: a demo the bot plays.
    const bool autoplaying = options.autoplay || host.fellBackToHeadless();
    if (autoplaying && !options.autoplay) {
        std::printf("A bot plays this demo.\n");
    }
    host.setFrameHook([&](float dt) {
        toolkit.advance(dt);
        if (songStarter) {
            songStarter->advance();
        }
        if (autoplaying) {
            autoplay.advance();
        }
    });
    host.setSceneOverlay([&toolkit](engine::Renderer& renderer) {
        toolkit.drawBanner(renderer, engine::Director::instance().getVisibleSize());
    });

    int status = 0;
    {
        GameApplication app;
        status = host.run(app);
        if (autoplaying) {
            const desktop::Autoplay::Stats& played = autoplay.stats();
            std::printf("autoplay: %zu taps, %zu holds, %zu slides, score %d, runs lost %zu\n", played.taps,
                        played.holds, played.slides, played.score, played.misses);
        }
        autoplay.release();
        engine::Director::instance().reset();
        engine::TextureCache::instance().reset();
    }
    engine::HostBridge::instance().setBackend(nullptr);
    return status;
}
