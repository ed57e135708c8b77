// Reading the catalogues and the string table, against the bare parsers underneath, side by side in one
// run: what the element checks cost on top of building the document. Inputs: the packaged files and a
// generated catalogue at the 300-song capacity.
//
// usage: bench_catalogue_read [repeats]

#include <rapidjson/document.h>
#include <tinyxml2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "guilib/Classes/gui/CStrinCfg.h"
#include "songdata/CatalogueReader.h"

using Clock = std::chrono::steady_clock;

namespace {

// A file that cannot be opened yields an empty string, which main uses to detect a package that is
// not built. Binary mode keeps the bytes as they are on disk, so the printed sizes match the
// files.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string generatedSongs(int count) {
    std::string text = "{\"song_list\":[";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // The comma goes before each entry but the first, which keeps the array valid JSON. Levels
        // cycle through 1 to 5: song 7 gets 7 % 5 + 1 = 3.
        text += (i ? "," : "") + std::string("{\"index\":") + n + ",\"id\":" + n + ",\"midi\":\"songs/s" + n +
                ".mid\",\"nameEN\":\"Song number " + n + "\",\"nameCN\":\"歌曲" + n + "\",\"icon\":\"img/c" +
                n + ".png\",\"speed\":4.5,\"level\":" + std::to_string(i % 5 + 1) +
                ",\"starsGrade\":[30,60,90,120,150,180]}";
    }
    return text + "]}";
}

// Median microseconds of `repeats` runs of `work`.
template <typename Work>
double medianMicros(int repeats, Work&& work) {
    // Needs at least one repeat, since the median is read from the list without an empty check;
    // main guarantees it.
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        work();
        // The clock is read before push_back runs, so growing the vector is not part of the
        // measured time.
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // For 2001 runs this is index 1000, the exact middle; for an even count it is the upper of the
    // two middle values, such as index 2 of 4.
    return times[times.size() / 2];
}

// Each measured run adds something from its result here. Accesses to a volatile cannot be
// optimised away, so the parsing that feeds them has to take place.
volatile size_t g_sink = 0;

// Times three ways of reading the same text; `songs` chooses which catalogue reader is the third.
// Each document is created inside the timed lambda, so its allocation and release count towards
// the result.
void compareJson(const char* name, const std::string& text, bool songs, int repeats) {
    const double bare = medianMicros(repeats, [&] {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
        g_sink = g_sink + document.MemberCount();
    });
    // The recursive parser, which deep nesting could drive off the stack, for what iterating costs.
    const double recursive = medianMicros(repeats, [&] {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        g_sink = g_sink + document.MemberCount();
    });
    const double ours = medianMicros(repeats, [&] {
        g_sink = g_sink + (songs ? parseSongList(text, 300).size() : parseLevelList(text, 10).size());
    });
    // The ratio compares against the iterative parse, not the recursive one: 20 us for the entries
    // over 10 us for the document prints 2.00.
    std::printf("%-28s %6zu bytes  document %6.1f us (recursive %6.1f)  entries %6.1f us  ratio %.2f\n", name,
                text.size(), bare, recursive, ours, ours / bare);
}

// The XML counterpart of compareJson, with a single bare parse as the baseline.
void compareXml(const char* name, const std::string& text, int repeats) {
    const double bare = medianMicros(repeats, [&] {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        document.Parse(text.data(), text.size());
        g_sink = g_sink + (document.FirstChildElement() != nullptr);
    });
    const double ours = medianMicros(repeats, [&] {
        // A fresh table for each run, so no run finds the entries of the one before.
        CStrinCfg::Table table;
        CStrinCfg::parseTable(text.data(), text.size(), table);
        g_sink = g_sink + table.size();
    });
    std::printf("%-28s %6zu bytes  document %6.1f us                     table   %6.1f us  ratio %.2f\n",
                name, text.size(), bare, ours, ours / bare);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number makes atoi return 0, which is raised to 1 so that the median has a
    // sample.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2001;
    const std::string package = HQ_PACKAGE_DIR;
    // The files are read once, up front, so disk access stays out of the timings.
    const std::string songs = readFile(package + "/data/song_list.json");
    const std::string levels = readFile(package + "/data/level_list.json");
    const std::string english = readFile(package + "/english/config/strMap.xml");
    const std::string chinese = readFile(package + "/chinese/config/strMap.xml");
    if (songs.empty() || levels.empty() || english.empty()) {
        std::fprintf(stderr, "bench_catalogue_read: the package is not built in %s\n", package.c_str());
        return 1;
    }
    std::printf("median of %d runs, same input side by side\n", repeats);
    compareJson("song_list.json (package)", songs, true, repeats);
    // 300 entries match the limit compareJson passes to parseSongList. The text is generated
    // before the call, outside the timed work.
    compareJson("song_list, 300 songs", generatedSongs(300), true, repeats);
    compareJson("level_list.json (package)", levels, false, repeats);
    compareXml("english strMap.xml", english, repeats);
    compareXml("chinese strMap.xml", chinese, repeats);
    return 0;
}
