// harmonyquest: the desktop host. Sets up the package and data directories and the host services, makes
// the application object, launches it and runs the frame loop: in a window, or headless (software
// rendering, game time as fast as it runs) with --headless or when there is no display.

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/GameApplication.h"
#include "desktop/Autoplay.h"
#include "desktop/CommandLine.h"
#include "desktop/DesktopHost.h"
#include "desktop/Folders.h"
#include "desktop/LocaleHost.h"
#include "desktop/SongListing.h"
#include "desktop/SongStarter.h"
#include "desktop/StartupTrace.h"
#include "desktop/SynthesizerHost.h"
#include "desktop/ToolkitHost.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HostBridge.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/SoundEngine.h"
#include "engine/TextureCache.h"
#include "game/GameScene.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "songdata/OwnSongsFolder.h"
#include "songdata/PlayTiming.h"

int main(int argc, char** argv) {
    desktop::startup::begin();
    // Decoded images are megabytes each and live only until the renderer has its copy. Blocks of 256 KiB
    // and more get a mapping of their own, so that freeing one gives its memory back at once; left to
    // itself the allocator raises this bound as large blocks are freed and keeps their memory in its heaps.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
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

    if (options.version) {
        std::printf("harmonyquest %s\n", HQ_VERSION);
        return 0;
    }

    // Without a display the play command runs a demo; unless a data directory is named, it plays in a
    // scratch one, so that the player's tutorial and progress stay as they are.
    const bool demo = !options.headless && !desktop::DesktopHost::displayAvailable();
    std::string scratchDir;
    std::string dataDir = options.dataDir;
    if (dataDir.empty() && demo) {
        scratchDir = dataDir = desktop::makeScratchDirectory();
    }
    if (dataDir.empty()) {
        dataDir = desktop::CommandLine::defaultDataDir();
    }
    if (dataDir.empty()) {
        std::fprintf(stderr, "harmonyquest: no data directory: set HOME or pass --data-dir\n");
        return 2;
    }
    // A data directory that cannot be written still lets the game be played; the player is told.
    const std::string unwritable = desktop::writeProblem(dataDir);
    if (!unwritable.empty()) {
        std::fprintf(stderr, "harmonyquest: progress cannot be saved in %s: %s\n", dataDir.c_str(),
                     unwritable.c_str());
    }
    const std::string packageDir =
        options.packageDir.empty() ? desktop::defaultPackageDir(HQ_PACKAGE_DIR) : options.packageDir;
    if (std::string missing; !desktop::holdsPackage(packageDir, missing)) {
        std::fprintf(stderr,
                     "harmonyquest: %s holds no game package (%s is missing); --package-dir names the "
                     "package folder (the build makes one at build/<preset>/package)\n",
                     packageDir.c_str(), missing.c_str());
        desktop::removeScratchDirectory(scratchDir);
        return 1;
    }
    engine::FileUtils& files = engine::FileUtils::instance();
    files.setPackageRoot(packageDir);
    files.setWritablePath(dataDir);

    engine::setLogEnabled(options.verbose);
    engine::log("harmonyquest %s: package %s, data %s", HQ_VERSION, packageDir.c_str(), dataDir.c_str());
    if (!options.songsDir.empty()) {
        OwnSongsFolder::instance().setDirectory(options.songsDir);
    }
    if (options.listSongs) {
        // Song titles follow the player's language, so the locale is answered before the catalogue is read.
        auto registry = std::make_unique<engine::HostRegistry>();
        desktop::LocaleHost locale;
        if (options.lang) {
            locale.setOverride(*options.lang);
        }
        locale.registerOn(*registry);
        engine::HostBridge::instance().setBackend(std::move(registry));
        desktop::loadAllSongs();
        std::fputs(desktop::songListing().c_str(), stdout);
        engine::HostBridge::instance().setBackend(nullptr);
        return 0;
    }

    desktop::HostOptions hostOptions;
    hostOptions.headless = options.headless;
    hostOptions.frames = options.frames;
    hostOptions.seconds = options.seconds;
    hostOptions.screenshot = options.screenshot;
    hostOptions.fullscreen = options.fullscreen;
    hostOptions.rememberWindow = true;
    hostOptions.seed = options.seed;
    // The demo's picture goes where the player's files are (the scratch directory goes at the end).
    const std::string pictureDir =
        options.dataDir.empty() ? desktop::CommandLine::defaultDataDir() : options.dataDir;
    hostOptions.fallbackScreenshot =
        (std::filesystem::path(pictureDir.empty() ? dataDir : pictureDir) / "screenshot.png").string();
    if (demo) {
        std::error_code ignored;
        std::filesystem::create_directories(
            std::filesystem::path(hostOptions.fallbackScreenshot).parent_path(), ignored);
    }
    if (options.headless && !options.frames && !options.seconds) {
        hostOptions.frames = desktop::CommandLine::kDefaultHeadlessFrames;
    }
    desktop::DesktopHost host(hostOptions);
    // Alerts for the player: a toast over the game, and a line on the terminal.
    const auto tellPlayer = [&host](const std::string& text) {
        std::printf("%s\n", text.c_str());
        host.toast().show(text);
    };
    // Sound first: the SoundFont loads on its worker while the window opens (with a software OpenGL
    // driver that takes a good part of the start).
    host.openAudio();
    desktop::SynthesizerHost synthesizer;
    synthesizer.setSoundFontPath(options.soundfont);
    synthesizer.setNoticeHandler([&tellPlayer](const std::string& notice) {
        engine::Director::instance().performInMainThread([&tellPlayer, notice] {
            tellPlayer(getLocalStringWith("soundfont_unusable", {{"problem", notice}}));
        });
    });
    synthesizer.start();
    auto registry = std::make_unique<engine::HostRegistry>();
    desktop::LocaleHost locale;
    if (options.lang) {
        locale.setOverride(*options.lang);
    }
    locale.registerOn(*registry);
    synthesizer.registerOn(*registry);
    // Told in the player's language once the game has launched (it sets up the string tables).
    if (!unwritable.empty()) {
        engine::Director::instance().performInMainThread([&tellPlayer, unwritable] {
            // Settings that cannot even be read are already reported, with the same consequence.
            if (engine::Settings::instance().loadReport().state != engine::Settings::LoadState::Unreadable) {
                tellPlayer(getLocalStringWith("progress_unsaved", {{"reason", unwritable}}));
            }
        });
    }
    desktop::ToolkitHost toolkit(tellPlayer, static_cast<float>(options.simulateBanner.value_or(0)));
    toolkit.registerOn(*registry);
    engine::HostBridge::instance().setBackend(std::move(registry));
    // The sheets decode while the window opens.
    GameApplication::prepareLoading();
    if (!host.start()) {
        std::fprintf(stderr, "harmonyquest: cannot draw, not even offscreen\n");
        synthesizer.stop();
        engine::SoundEngine::instance().end();
        engine::TextureCache::instance().reset();
        engine::HostBridge::instance().setBackend(nullptr);
        desktop::removeScratchDirectory(scratchDir);
        return 1;
    }
    if (host.fellBackToHeadless() && options.dataDir.empty() && scratchDir.empty()) {
        // A display was named but no window opened: a demo as well.
        scratchDir = desktop::makeScratchDirectory();
        if (!scratchDir.empty()) {
            files.setWritablePath(scratchDir);
            engine::Settings::instance().open((std::filesystem::path(scratchDir) / "settings.xml").string());
        }
    }

    // An audio offset given here becomes the player's setting (kept for later runs).
    if (options.audioOffset) {
        PlayTiming::setAudioOffsetMs(*options.audioOffset);
    }

    std::optional<desktop::SongStarter> songStarter;
    if (options.song) {
        desktop::loadAllSongs();
        if (!desktop::hasSong(*options.song)) {
            std::fprintf(stderr,
                         "harmonyquest: no song has the ID %d; harmonyquest --list-songs lists them\n",
                         *options.song);
            engine::TextureCache::instance().reset();
            engine::HostBridge::instance().setBackend(nullptr);
            return 2;
        }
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
    // The start-up trace: the first frame drawn (the splash) and the first frame of the scene after it.
    engine::Scene* splash = nullptr;
    bool pastSplash = false;
    host.setFrameDoneHook([&splash, &pastSplash] {
        if (pastSplash || !desktop::startup::enabled())
            return;
        engine::Director& director = engine::Director::instance();
        engine::Scene* running = director.getRunningScene();
        if (splash == nullptr) {
            splash = running;
            desktop::startup::mark("first frame");
            return;
        }
        if (running == splash || running == nullptr)
            return;
        pastSplash = true;
        auto* game = dynamic_cast<GameScene*>(running);
        desktop::startup::mark(game == nullptr            ? "home first frame"
                               : game->getIsInGuideMode() ? "tutorial first frame"
                                                          : "game first frame");
        if (desktop::startup::quitAfterFirstScene())
            director.end();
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
            const TimingTally& timing = played.timing;
            std::printf(
                "autoplay: %zu taps, %zu holds, %zu slides, score %d, runs lost %zu, %d perfect, %d good, "
                "%d early, %d late\n",
                played.taps, played.holds, played.slides, played.score, played.misses,
                timing.count(TimingGrade::Perfect), timing.count(TimingGrade::Good),
                timing.count(TimingGrade::Early), timing.count(TimingGrade::Late));
        }
        autoplay.release();
        engine::Director::instance().reset();
        engine::TextureCache::instance().reset();
    }
    engine::HostBridge::instance().setBackend(nullptr);
    desktop::removeScratchDirectory(scratchDir);
    return status;
}
