// Every frame of a whole first session against the 16.7 ms budget, drawn by the software renderer at
// 720 x 1280: launch, the tutorial and the first song after it (lost), the results, home, scrolling the
// list, a preview, a song start, play, the speed-up of the first star, a lost run, the results and home
// again. A fresh data directory makes it a first launch; the autoplay bot plays, touches go in as a
// player's would. Prints p50, p99 and the worst frame of each stage and exits 1 when the session could not
// be completed (a stage never reached).
//
//   bench_session_frames [--smoke] [--shots DIR] [--slow[=MS]] [width height]
//
// --smoke runs the same session at 180 x 320 with short fixed stages: a check that it works, not a timing.
// --shots DIR saves the last frame of every stage there as a PNG (NN-stage.png), to compare the look of two
// builds: the session is seeded, so the same frames come out of both.
// --slow lists every frame over the budget (in processor or in wall time: a frame over in wall time only
// waited for a core) with its stage, its number in the stage and when it started on the monotonic clock,
// to find it in a profile (`perf record -k CLOCK_MONOTONIC`); --slow=MS lists those over MS milliseconds
// instead (the frames that come near the budget).

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/GameApplication.h"
#include "desktop/Autoplay.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Random.h"
#include "engine/SdlRenderer.h"
#include "engine/Settings.h"
#include "engine/TableView.h"
#include "engine/TextureCache.h"
#include "engine/View.h"
#include "game/ChordLayer.h"
#include "game/GameOverScene.h"
#include "game/GameScene.h"
#include "guilib/Classes/gui/MySprite.h"
#include "guilib/Classes/gui/puxUITableView.h"
#include "home/HomeScene.h"
#include "home/SongSelectItem.h"
#include "home/TabUiControl.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudgetMs = 1000.0 / 60.0;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFinger = 90;  // clear of the bot's fingers

struct Stage {
    std::string name;
    std::vector<double> ms;      // wall time
    std::vector<double> cpu;     // this thread's processor time: what the frame cost, without the waits of a
                                 // machine with more runnable threads than cores
    std::vector<double> startS;  // when each frame started, seconds on the monotonic clock
};

double monotonicS() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

engine::Vec2 centreOf(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    return node->convertToWorldSpace({size.width / 2.0f, size.height / 2.0f});
}

void touch(void (engine::EventDispatcher::*phase)(std::span<const int>, std::span<const engine::Vec2>),
           engine::Vec2 at) {
    const int id = kFinger;
    (engine::Director::instance().getEventDispatcher().*phase)(std::span(&id, 1), std::span(&at, 1));
}

class Session {
  public:
    explicit Session(bool smoke) : smoke_(smoke) {}

    /// Saves each stage's last frame into `dir`, read from `renderer`.
    void keepShots(std::string dir, engine::Renderer* renderer) {
        shotsDir_ = std::move(dir);
        shotRenderer_ = renderer;
    }
    void begin(const std::string& name) {
        saveShot();
        stages_.push_back({name, {}, {}, {}});
    }
    /// The last frame of the stage under way, when shots are kept.
    void saveShot() {
        if (shotsDir_.empty() || stages_.empty() || stages_.back().ms.empty()) {
            return;
        }
        engine::Image image;
        std::string name;
        for (const char c : stages_.back().name) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                name += c;
            } else if (!name.empty() && name.back() != '-') {
                name += '-';
            }
        }
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%02zu-", stages_.size());
        if (!shotRenderer_->readPixels(image) ||
            !engine::savePng(image, shotsDir_ + "/" + prefix + name.substr(0, 24) + ".png")) {
            std::fprintf(stderr, "could not save the frame of %s\n", stages_.back().name.c_str());
        }
    }
    /// One timed frame; the bot plays first while it is on.
    void frame() {
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        stages_.back().startS.push_back(monotonicS());
        if (botOn_) {
            bot_.advance();
        }
        director().frame(kFrame);
        stages_.back().ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        stages_.back().cpu.push_back(threadCpuMs() - cpuStart);
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            frame();
        }
    }
    /// Fixed-length stages are shorter in the smoke run.
    void hold(int count) { frames(smoke_ ? std::max(2, count / 10) : count); }
    /// Frames until `done` holds (checked before each frame); false after `maxSeconds` of game time.
    bool until(const std::function<bool()>& done, double maxSeconds, bool paced = false) {
        for (int i = 0; i < int(maxSeconds * 60); ++i) {
            if (done()) {
                return true;
            }
            const auto start = Clock::now();
            frame();
            if (paced) {  // a real frame's length, so that the loader thread gets the time it would have
                std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
            }
        }
        return done();
    }
    void tap(const engine::Node* node) {
        const engine::Vec2 at = centreOf(node);
        touch(&engine::EventDispatcher::touchesBegan, at);
        frame();
        touch(&engine::EventDispatcher::touchesEnded, at);
    }
    /// A finger dragged `dy` points over `steps` frames, then lifted.
    void drag(engine::Vec2 from, float dy, int steps) {
        touch(&engine::EventDispatcher::touchesBegan, from);
        for (int i = 1; i <= steps; ++i) {
            frame();
            touch(&engine::EventDispatcher::touchesMoved, {from.x, from.y + dy * float(i) / float(steps)});
        }
        frame();
        touch(&engine::EventDispatcher::touchesEnded, {from.x, from.y + dy});
    }

    void play(bool on) {
        botOn_ = on;
        if (!on) {
            bot_.release();
        }
    }
    desktop::Autoplay& bot() { return bot_; }
    const std::vector<Stage>& stages() const { return stages_; }
    static engine::Director& director() { return engine::Director::instance(); }
    template <typename T>
    static T* running() {
        return dynamic_cast<T*>(director().getRunningScene());
    }

  private:
    bool smoke_;
    std::string shotsDir_;
    engine::Renderer* shotRenderer_ = nullptr;
    bool botOn_ = false;
    desktop::Autoplay bot_;
    std::vector<Stage> stages_;
};

/// The row of the home list at `index` when it is on screen.
SongSelectItem* rowAt(HomeScene* home, int index) {
    engine::TableViewCell* cell = home->getSongList()->getTableView()->cellAtIndex(index);
    return cell != nullptr ? dynamic_cast<SongSelectItem*>(cell->getChildByName("song")) : nullptr;
}

/// The whole session; false (with a line on stderr) at the first stage that is not reached.
bool runSession(Session& s) {
    auto fail = [](const char* what) {
        std::fprintf(stderr, "session: %s\n", what);
        return false;
    };
    s.begin("launch (loading, to the tutorial)");
    if (!s.until([] { return Session::running<GameScene>() != nullptr; }, 20.0, true)) {
        return fail("the tutorial did not start");
    }
    engine::RefPtr<GameScene> game(Session::running<GameScene>());
    s.begin("tutorial");
    s.play(true);
    if (!s.until([&] { return !game->getIsInGuideMode(); }, 90.0)) {
        return fail("the tutorial did not end");
    }
    s.begin("first song, then lost");
    s.hold(300);
    s.play(false);
    if (!s.until([] { return Session::running<GameOverScene>() != nullptr; }, 60.0)) {
        return fail("the first run was not lost");
    }
    game.reset();
    s.begin("results (first)");
    s.frames(180);  // the tab bar comes in
    s.tap(Session::running<GameOverScene>()->getTabBar()->getTab(GameOverScene::kTabHome)->button);
    if (!s.until([] { return Session::running<HomeScene>() != nullptr; }, 5.0)) {
        return fail("the results' home tab did not go home");
    }
    s.begin("home");
    s.hold(120);
    HomeScene* home = Session::running<HomeScene>();
    s.begin("scrolling the list");
    const engine::Vec2 listCentre = centreOf(home->getSongList()->getTableView());
    s.drag(listCentre, 500.0f, 30);
    s.hold(90);
    s.drag(listCentre, -500.0f, 30);
    s.hold(90);
    s.begin("a preview");
    SongSelectItem* row = rowAt(home, 1);
    if (row == nullptr || row->getListenButton() == nullptr) {
        return fail("no second row with a listen button");
    }
    s.tap(row->getListenButton());
    s.hold(180);
    s.begin("a song start (to the end of the countdown)");
    row = rowAt(home, 1);
    if (row == nullptr || row->getPlayButton() == nullptr) {
        return fail("no second row with a play button");
    }
    s.tap(row->getPlayButton());
    if (!s.until([] { return Session::running<GameScene>() != nullptr; }, 5.0)) {
        return fail("the song did not start");
    }
    game = Session::running<GameScene>();
    ChordLayer* layer = game->getChordLayer();
    s.play(true);
    if (!s.until([&] { return layer->getCurChordPlayedIndex() > 0; }, 10.0)) {
        return fail("the countdown did not end");
    }
    const int firstStar = game->getStarsInterval();
    s.begin("play");
    if (!s.until([&] { return layer->getCurChordPlayedIndex() >= firstStar - 3 || layer->getIsGameOver(); },
                 180.0)) {
        return fail("the first star was not reached");
    }
    s.begin("the first star's speed-up");
    if (!s.until([&] { return layer->getCurChordPlayedIndex() >= firstStar + 3 || layer->getIsGameOver(); },
                 30.0)) {
        return fail("the first star was not passed");
    }
    s.hold(120);
    if (layer->getIsGameOver()) {
        return fail("the bot lost the run");
    }
    s.begin("a lost run (to the results)");
    s.play(false);
    if (!s.until([] { return Session::running<GameOverScene>() != nullptr; }, 60.0)) {
        return fail("the run was not lost");
    }
    game.reset();
    s.begin("the results");
    s.frames(180);
    s.tap(Session::running<GameOverScene>()->getTabBar()->getTab(GameOverScene::kTabHome)->button);
    s.begin("home again");
    if (!s.until([] { return Session::running<HomeScene>() != nullptr; }, 5.0)) {
        return fail("the results' home tab did not go home");
    }
    s.hold(120);
    return true;
}

double quantile(std::vector<double> ms, double q) {
    std::sort(ms.begin(), ms.end());
    return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    const bool smoke = argc > arg && std::strcmp(argv[arg], "--smoke") == 0;
    arg += smoke ? 1 : 0;
    std::string shots;
    if (argc > arg + 1 && std::strcmp(argv[arg], "--shots") == 0) {
        shots = argv[arg + 1];
        arg += 2;
    }
    double slowMs = kBudgetMs;
    bool listSlow = false;
    if (argc > arg && std::strncmp(argv[arg], "--slow", 6) == 0 &&
        (argv[arg][6] == '\0' || argv[arg][6] == '=')) {
        listSlow = true;
        if (argv[arg][6] == '=') {
            slowMs = std::atof(argv[arg] + 7);
        }
        ++arg;
    }
    int width = smoke ? 180 : 720;
    int height = smoke ? 320 : 1280;
    if (argc > arg + 1) {
        width = std::max(90, std::atoi(argv[arg]));
        height = std::max(160, std::atoi(argv[arg + 1]));
    }

    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("hq_bench_session_" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    engine::FileUtils::instance().setPackageRoot(HQ_PACKAGE_DIR);
    engine::FileUtils::instance().setWritablePath(data.string());
    engine::Settings::instance().open((data / "settings.xml").string());
    engine::Settings::instance().setWriteInBackground(true);  // as the desktop game writes
    engine::Director& director = engine::Director::instance();
    director.getView().setFrameSize(float(width), float(height));
    auto renderer = engine::SdlRenderer::createSoftware(width, height);
    if (!renderer) {
        std::fprintf(stderr, "no software renderer\n");
        return 1;
    }
    director.setRenderer(renderer.get());

    bool completed = false;
    Session session(smoke);
    if (!shots.empty()) {
        std::filesystem::create_directories(shots);
        session.keepShots(shots, renderer.get());
    }
    {
        GameApplication app;
        if (!app.applicationDidFinishLaunching()) {
            std::fprintf(stderr, "the game did not launch\n");
            return 1;
        }
        engine::seedRandom(20261225);  // the launch seeds from the clock; the session should repeat
        completed = runSession(session);
        session.saveShot();
        session.play(false);
        director.reset();
        director.setRenderer(nullptr);
        engine::TextureCache::instance().reset();
    }
    engine::Settings::instance().setWriteInBackground(false);

    std::printf("%d x %d, software renderer%s\n\n", width, height, smoke ? " (smoke run)" : "");
    std::printf(
        "| stage | frames | p50 ms | p99 ms | worst ms | worst / 16.7 ms | frames over budget | CPU p50 ms | "
        "CPU p99 ms | CPU worst ms | CPU over budget |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    size_t total = 0, over = 0, cpuOver = 0;
    double worst = 0, cpuWorst = 0;
    for (const Stage& stage : session.stages()) {
        if (stage.ms.empty()) {
            continue;
        }
        const size_t late =
            size_t(std::count_if(stage.ms.begin(), stage.ms.end(), [](double t) { return t > kBudgetMs; }));
        const size_t cpuLate =
            size_t(std::count_if(stage.cpu.begin(), stage.cpu.end(), [](double t) { return t > kBudgetMs; }));
        const double max = *std::max_element(stage.ms.begin(), stage.ms.end());
        const double cpuMax = *std::max_element(stage.cpu.begin(), stage.cpu.end());
        std::printf("| %s | %zu | %.2f | %.2f | %.2f | %.2f | %zu | %.2f | %.2f | %.2f | %zu |\n",
                    stage.name.c_str(), stage.ms.size(), quantile(stage.ms, 0.5), quantile(stage.ms, 0.99),
                    max, max / kBudgetMs, late, quantile(stage.cpu, 0.5), quantile(stage.cpu, 0.99), cpuMax,
                    cpuLate);
        total += stage.ms.size();
        over += late;
        cpuOver += cpuLate;
        worst = std::max(worst, max);
        cpuWorst = std::max(cpuWorst, cpuMax);
    }
    std::printf("| **whole session** | %zu | | | %.2f | %.2f | %zu | | | %.2f | %zu |\n", total, worst,
                worst / kBudgetMs, over, cpuWorst, cpuOver);
    if (listSlow) {
        std::printf("\n| stage | frame | started (monotonic s) | ms | CPU ms |\n|---|---:|---:|---:|---:|\n");
        for (const Stage& stage : session.stages()) {
            for (size_t i = 0; i < stage.cpu.size(); ++i) {
                if (stage.cpu[i] > slowMs || stage.ms[i] > slowMs) {
                    std::printf("| %s | %zu | %.6f | %.2f | %.2f |\n", stage.name.c_str(), i, stage.startS[i],
                                stage.ms[i], stage.cpu[i]);
                }
            }
        }
    }
    const desktop::Autoplay::Stats& played = session.bot().stats();
    std::printf("\nbot: %zu taps, %zu holds, %zu slides; session %s\n", played.taps, played.holds,
                played.slides, completed ? "completed" : "NOT completed");
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    return completed ? 0 : 1;
}
