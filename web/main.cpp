// The browser build's entry: the page has put the package under /package and the player's storage under
// /data before main runs (web/shell/loader.js). Sets up the file utilities, the host services (language from
// the browser, the synthesizer, the toolkit's alerts as notices on the page) and hands the loop to the
// browser. The page's address may ask for a song and the bot (?song=1&autoplay), as the desktop's options do;
// autoplay=SECONDS lets the bot play that long of game time and then lift its fingers, so the run ends on
// the next tile and the results come up; frames=N steps N fixed frames of 1/60 s and keeps the last one's
// pixels, as the desktop's --headless --frames N does, and seed=N deals the fields the desktop's --seed N
// deals.

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/GameApplication.h"
#include "desktop/Autoplay.h"
#include "desktop/LocaleHost.h"
#include "desktop/SongStarter.h"
#include "desktop/ToolkitHost.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/FontCache.h"
#include "engine/HostBridge.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "songdata/GameData.h"
#include "web/WebHost.h"
#include "web/WebSynthesizer.h"

namespace {

// clang-format off
EM_JS(char*, hq_page_option, (const char* namePtr), {
    const value = (Module.hqOptions || {})[UTF8ToString(namePtr)];
    if (value === undefined || value === null) return 0;
    const text = String(value);
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
EM_JS(void, hq_notice, (const char* textPtr), {
    if (Module.hqNotice) Module.hqNotice(UTF8ToString(textPtr));
});
EM_JS(void, hq_autoplay_report, (int taps, int holds, int slides, int score, int misses), {
    Module.hqAutoplay = {taps, holds, slides, score, misses};
});
// clang-format on

std::optional<std::string> pageOption(const char* name) {
    char* value = hq_page_option(name);
    if (!value)
        return std::nullopt;
    std::string text(value);
    std::free(value);
    return text;
}

struct WebGame {
    web::WebHost host;
    web::WebSynthesizer synthesizer;
    desktop::ToolkitHost toolkit{[](const std::string& text) {
                                     std::printf("%s\n", text.c_str());
                                     hq_notice(text.c_str());
                                 },
                                 0.0f};
    std::optional<desktop::SongStarter> songStarter;
    desktop::Autoplay autoplay;
    bool autoplaying = false;
    double autoplaySeconds = 0;  // 0: for as long as the page runs
    double autoplayed = 0;
    GameApplication app;
};

WebGame* game = nullptr;

// The browser's first look-up of a font (each size of it) and the text canvas's first pixels cost a scene's
// first frame several milliseconds a text (measured: 25-40 ms in the first results frame); done once here,
// behind the loading scene, they are not paid again.
void warmText() {
    engine::FontCache& fonts = engine::FontCache::instance();
    const std::string family = GameData::getInstance()->getLanguageFont();
    int width = 0;
    int height = 0;
    for (int size = 12; size <= 96; size += 2)
        fonts.measureText("Aa0", family, static_cast<float>(size), width, height);
    engine::Image image;
    fonts.renderText("Aa0", family, 48.0f, engine::TextAlignment::Left, image);
}

}  // namespace

// A package file arrived behind the tutorial (the page's loader): names looked up before are looked up again.
extern "C" EMSCRIPTEN_KEEPALIVE void hq_web_package_changed() {
    engine::FileUtils::instance().packageChanged();
}

int main() {
    engine::FileUtils& files = engine::FileUtils::instance();
    files.setPackageRoot("/package");
    files.setWritablePath("/data/");
    engine::setLogEnabled(pageOption("verbose").has_value());

    game = new WebGame();  // lives as long as the page
    if (!game->host.start())
        return 1;
    auto registry = std::make_unique<engine::HostRegistry>();
    desktop::LocaleHost locale;
    const std::string language = pageOption("language").value_or("en");
    locale.setOverride(desktop::LocaleHost::parse(language).value_or(desktop::Locale{"en", ""}));
    locale.registerOn(*registry);
    game->synthesizer.registerOn(*registry);
    game->toolkit.registerOn(*registry);
    engine::HostBridge::instance().setBackend(std::move(registry));

    if (const auto song = pageOption("song")) {
        const int id = std::atoi(song->c_str());
        if (id > 0)
            game->songStarter.emplace(id);
    }
    if (const auto autoplay = pageOption("autoplay")) {
        game->autoplaying = true;
        game->autoplaySeconds = std::atof(autoplay->c_str());
    }
    game->host.setFrameHook([](float dt) {
        game->toolkit.advance(dt);
        if (game->songStarter)
            game->songStarter->advance();
        if (game->autoplaying && game->autoplaySeconds > 0 && game->autoplayed >= game->autoplaySeconds) {
            game->autoplaying = false;
            game->autoplay.release();
        }
        if (game->autoplaying) {
            game->autoplayed += dt;
            game->autoplay.advance();
            const desktop::Autoplay::Stats& played = game->autoplay.stats();
            hq_autoplay_report(static_cast<int>(played.taps), static_cast<int>(played.holds),
                               static_cast<int>(played.slides), played.score,
                               static_cast<int>(played.misses));
        }
    });
    game->host.setSceneOverlay([](engine::Renderer& renderer) {
        game->toolkit.drawBanner(renderer, engine::Director::instance().getVisibleSize());
    });
    if (const auto seed = pageOption("seed"))
        game->host.setSeed(std::strtoull(seed->c_str(), nullptr, 10));
    if (const auto frames = pageOption("frames"))
        game->host.setFixedFrames(std::max(1, std::atoi(frames->c_str())));
    game->host.watchForStorage(files.getWritablePath() + "settings.xml");
    if (!game->host.run(game->app))
        return 1;
    warmText();
    return 0;
}
