// The songs folder: how fast a scan reads the player's files, and whether it delays the home scene.
//
//   bench_songs_folder [rounds]
//
// Folders of 0, 500 and 5,000 MIDI files (the test corpus's files up to 64 KB, cycled, each made distinct
// by a trailing counter byte run, which the reader ignores) are scanned cold (nothing known) and warm (every
// file known: what a return to the home scene costs). Then, with the game launched on the software renderer
// at 720 x 1280, a home scene is shown on each folder in turn: the time from creating it to the end of its
// first frame (the scan runs on the worker meanwhile), and the time until the list has filled in (the frame
// that merges the scan included). Rounds alternate the folders so the three are measured side by side;
// medians are printed, with each figure's ratio to the empty folder.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/SdlRenderer.h"
#include "engine/Settings.h"
#include "engine/TextureCache.h"
#include "engine/View.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "home/HomeScene.h"
#include "songdata/GameData.h"
#include "songdata/OwnSongsFolder.h"
#include "songdata/SongRecordManager.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kFrame = 1.0f / 60.0f;
const int kSizes[] = {0, 500, 5000};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::vector<std::vector<char>> sampleFiles() {
    std::vector<std::vector<char>> files;
    for (const auto& entry : fs::directory_iterator(fs::path(HQ_TESTDATA_DIR) / "midi")) {
        if (entry.path().extension() == ".mid" && entry.file_size() <= 64 * 1024) {
            std::ifstream in(entry.path(), std::ios::binary);
            files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return files;
}

void fillFolder(const fs::path& folder, int count, const std::vector<std::vector<char>>& samples) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const std::vector<char>& bytes = samples[static_cast<size_t>(i) % samples.size()];
        std::ofstream out(folder / ("song_" + std::to_string(i) + ".mid"), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out << i;  // distinct bytes after the last chunk
    }
}

engine::Director& director() {
    return engine::Director::instance();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path root = fs::temp_directory_path() / ("hq_bench_songs_" + std::to_string(::getpid()));
    const std::vector<std::vector<char>> samples = sampleFiles();
    if (samples.empty()) {
        std::fprintf(stderr, "no sample MIDI files in %s/midi\n", HQ_TESTDATA_DIR);
        return 1;
    }
    for (int n : kSizes) {
        fillFolder(root / std::to_string(n), n, samples);
    }
    fs::create_directories(root / "data");
    engine::FileUtils::instance().setPackageRoot(HQ_PACKAGE_DIR);
    engine::FileUtils::instance().setWritablePath((root / "data").string());
    engine::Settings::instance().open((root / "data" / "settings.xml").string());
    director().getView().setFrameSize(720, 1280);
    auto renderer = engine::SdlRenderer::createSoftware(720, 1280);
    if (!renderer) {
        std::fprintf(stderr, "no software renderer\n");
        return 1;
    }
    director().setRenderer(renderer.get());

    // Scan throughput, cold and warm.
    const std::vector<int> packaged = CSingleton<SongRecordManager>::getInstance()->getPackagedIds();
    std::vector<double> cold[3], warm[3], firstFrame[3], filled[3];
    size_t playable[3] = {};
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < 3; ++i) {
            SongsFolderScanner scanner;
            auto start = Clock::now();
            playable[i] = scanner.scan((root / std::to_string(kSizes[i])).string(), packaged).songs.size();
            cold[i].push_back(msSince(start));
            start = Clock::now();
            scanner.scan((root / std::to_string(kSizes[i])).string(), packaged);
            warm[i].push_back(msSince(start));
        }
    }

    // The home scene's first frame and the list filling in, with the game launched and the sheets loaded.
    int status = 0;
    {
        GameData::getInstance()->setHasGuided(true);  // straight home after loading
        GameApplication app;
        if (!app.applicationDidFinishLaunching()) {
            std::fprintf(stderr, "the game did not launch\n");
            return 1;
        }
        for (int i = 0; i < 600 && dynamic_cast<HomeScene*>(director().getRunningScene()) == nullptr; ++i) {
            director().frame(kFrame);
            usleep(5000);  // let the texture loader work
        }
        if (dynamic_cast<HomeScene*>(director().getRunningScene()) == nullptr) {
            std::fprintf(stderr, "the home scene never came\n");
            status = 1;
        }
        OwnSongsFolder& folder = OwnSongsFolder::instance();
        for (int r = 0; r < rounds && status == 0; ++r) {
            for (int i = 0; i < 3; ++i) {
                folder.reset();  // a cold start: nothing known of the files
                folder.setDirectory((root / std::to_string(kSizes[i])).string());
                auto start = Clock::now();
                HomeScene* home = HomeScene::create();
                director().replaceScene(home);
                director().frame(kFrame);  // the scene change: entering requests the scan
                director().frame(kFrame);  // its first frame on stage
                firstFrame[i].push_back(msSince(start));
                while (folder.isScanning() && msSince(start) < 60000.0) {
                    director().frame(kFrame);
                }
                filled[i].push_back(msSince(start));
            }
        }
        director().reset();
        director().setRenderer(nullptr);
        engine::TextureCache::instance().reset();
    }
    fs::remove_all(root);

    std::printf("songs folder, %zu sample files cycled, %d rounds, medians\n\n", samples.size(), rounds);
    std::printf(
        "| files | playable | cold scan ms | files/s | warm scan ms | home first frame ms | vs 0 files |"
        " list filled in ms |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    const double base = median(firstFrame[0]);
    for (int i = 0; i < 3; ++i) {
        const double c = median(cold[i]);
        std::printf("| %d | %zu | %.1f | %.0f | %.2f | %.2f | %.2f | %.1f |\n", kSizes[i], playable[i], c,
                    kSizes[i] > 0 && c > 0 ? kSizes[i] / (c / 1000.0) : 0.0, median(warm[i]),
                    median(firstFrame[i]), base > 0 ? median(firstFrame[i]) / base : 0.0, median(filled[i]));
    }
    return status;
}
