// harmonyquest: the desktop host. Sets up the package and data directories and the host services, makes
// the application object, launches it and runs the frame loop.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/GameApplication.h"
#include "desktop/CommandLine.h"
#include "desktop/LocaleHost.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HostBridge.h"
#include "engine/NullRenderer.h"
#include "engine/TextureCache.h"

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;

int runHeadless(GameApplication& app, int frames) {
    engine::NullRenderer renderer;
    engine::Director& director = engine::Director::instance();
    director.setRenderer(&renderer);
    if (!app.applicationDidFinishLaunching()) {
        director.setRenderer(nullptr);
        return 1;
    }
    for (int i = 0; i < frames && !director.hasEnded(); ++i) {
        director.frame(kFrameSeconds);
    }
    director.setRenderer(nullptr);
    return 0;
}

}  // namespace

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

    auto registry = std::make_unique<engine::HostRegistry>();
    desktop::LocaleHost locale;
    if (options.lang) {
        locale.setOverride(*options.lang);
    }
    locale.registerOn(*registry);
    engine::HostBridge::instance().setBackend(std::move(registry));

    if (!options.headless) {
        std::fprintf(stderr, "harmonyquest: this build has no window yet; running headless\n");
    }
    int status = 0;
    {
        GameApplication app;
        status = runHeadless(app, options.frames.value_or(desktop::CommandLine::kDefaultHeadlessFrames));
        engine::Director::instance().reset();
        engine::TextureCache::instance().reset();
    }
    return status;
}
