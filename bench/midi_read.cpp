// Reading Standard MIDI Files: bytes to a parsed song with every event timed, side by side with libsmf and
// with FluidSynth's own file loading, over the real-world corpus, a large generated orchestral file and a
// ladder of generated sizes (1k to 1M events). Prints Markdown tables of nanoseconds per event.
//
// Warm: the same bytes parsed again and again in this process, readers interleaved run by run (median).
// Cold: one parse in a fresh process (this program started again with --cold), so the page faults and the
// allocator's first growth of a one-shot load are counted; median over several processes per reader.
// A file counts towards the totals only when both we and FluidSynth read it whole (FluidSynth logs nothing
// while loading it and its length in ticks is the file's).
//
//   bench_midi_read [--smoke] [corpus-dir]   (default: the shared test data's midi folder)
//   bench_midi_read --cold ours|fluid FILE|gen:EVENTS|minimal     (internal: prints one parse's seconds)

#include <fluidsynth.h>
#include <glib.h>
#include <smf.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/MessageBox.h"
#include "midi/MIDISong.h"
#include "support/SmfWriter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using hqtest::smf::Bytes;
using Clock = std::chrono::steady_clock;

using hqtest::smf::appendBE;
using hqtest::smf::appendVarLen;

/// About `events` events of orchestral texture: a tempo track with a rubato tempo map and sixteen
/// instrument tracks (strings, winds, brass, drums) of notes with running status, controllers and bends.
Bytes orchestralFile(int events) {
    constexpr int kTracks = 16;
    const int perTrack = events / (kTracks + 1);
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    appendBE(file, kTracks + 1, 2);
    appendBE(file, 480, 2);
    auto chunk = [&](const Bytes& body) {
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        appendBE(file, uint32_t(body.size() + 4), 4);
        file.insert(file.end(), body.begin(), body.end());
        file.insert(file.end(), {0x00, 0xFF, 0x2F, 0x00});
    };
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    Bytes tempo;
    for (int i = 0; i < perTrack; ++i) {
        appendVarLen(tempo, 120);
        const uint32_t micros = 400000 + rnd(200000);
        tempo.insert(tempo.end(),
                     {0xFF, 0x51, 0x03, uint8_t(micros >> 16), uint8_t(micros >> 8), uint8_t(micros)});
    }
    chunk(tempo);
    const int programs[kTracks] = {40, 40, 41, 42, 43, 48, 73, 71, 68, 70, 60, 56, 57, 58, 47, 0};
    for (int t = 0; t < kTracks; ++t) {
        const int ch = t == 15 ? 9 : t % 9;
        Bytes body;
        const char* name = "Orchestra part";
        body.insert(body.end(), {0x00, 0xFF, 0x03, uint8_t(std::strlen(name))});
        body.insert(body.end(), name, name + std::strlen(name));
        body.insert(body.end(), {0x00, uint8_t(0xC0 | ch), uint8_t(programs[t])});
        body.insert(body.end(), {0x00, uint8_t(0xB0 | ch), 7, 100, 0x00, 10, uint8_t(rnd(128))});
        int written = 5;
        while (written + 4 <= perTrack) {
            const uint8_t key = uint8_t(36 + rnd(60));
            appendVarLen(body, rnd(4) == 0 ? 0 : 60 * (1 + rnd(4)));
            body.insert(body.end(), {uint8_t(0x90 | ch), key, uint8_t(40 + rnd(80))});
            appendVarLen(body, 60 * (1 + rnd(8)));
            body.insert(body.end(), {key, 0});  // running status: note-on with velocity 0
            written += 2;
            if (rnd(8) == 0) {
                appendVarLen(body, 0);
                body.insert(body.end(), {uint8_t(0xB0 | ch), 11, uint8_t(rnd(128))});
                appendVarLen(body, 0);
                body.insert(body.end(), {uint8_t(0xE0 | ch), uint8_t(rnd(128)), uint8_t(rnd(128))});
                written += 2;
            }
        }
        chunk(body);
    }
    return file;
}

const Bytes kMinimalFile{'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
                         96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The bytes a --cold source names.
Bytes sourceBytes(const std::string& source) {
    if (source == "minimal") {
        return kMinimalFile;
    }
    if (source.rfind("gen:", 0) == 0) {
        return orchestralFile(std::atoi(source.c_str() + 4));
    }
    return readFile(source);
}

bool libsmfSurvives(const Bytes& bytes) {
    const pid_t child = fork();
    if (child == 0) {
        g_log_set_handler(
            "libsmf", GLogLevelFlags(G_LOG_LEVEL_MASK),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        _exit(smf_load_from_memory(bytes.data(), int(bytes.size())) != nullptr ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Counts FluidSynth's warnings and errors: a file it stops reading part-way always says so.
int gFluidComplaints = 0;

void quietFluid(bool countComplaints) {
    // With no SoundFont loaded every program change warns of a missing preset; that says nothing of reading.
    fluid_log_function_t count = [](int, const char* message, void*) {
        if (std::strncmp(message, "No preset found", 15) != 0) {
            ++gFluidComplaints;
        }
    };
    fluid_set_log_function(FLUID_WARN, countComplaints ? count : nullptr, nullptr);
    fluid_set_log_function(FLUID_ERR, countComplaints ? count : nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}

struct Fluid {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    float scratch[2 * 64] = {};
    Fluid() {
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        fluid_settings_setint(settings, "synth.lock-memory", 0);
        synth = new_fluid_synth(settings);
    }
    ~Fluid() {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    /// FluidSynth reads a queued file on the player's first tick, which the first rendered block runs.
    /// Returns the file's length in ticks as FluidSynth read it, or -1 when it did not load.
    int load(const Bytes& bytes) {
        fluid_player_t* player = new_fluid_player(synth);
        const bool queued = fluid_player_add_mem(player, bytes.data(), bytes.size()) == FLUID_OK &&
                            fluid_player_play(player) == FLUID_OK;
        fluid_synth_write_float(synth, 64, scratch, 0, 2, scratch, 1, 2);
        const int ticks = queued ? fluid_player_get_total_ticks(player) : -1;
        fluid_player_stop(player);
        delete_fluid_player(player);
        return ticks;
    }
};

/// The file's length in ticks (the latest End of Track over the tracks), from the chunk structure alone;
/// -1 when a track has no End of Track inside its chunk. Only used to tell whether FluidSynth read it all.
int64_t lengthInTicks(const Bytes& b) {
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v = (v << 8) | b[at + i];
        }
        return v;
    };
    if (b.size() < 14) {
        return -1;
    }
    const int tracks = int(be(10, 2));
    size_t at = 8 + be(4, 4);
    int64_t longest = 0;
    for (int t = 0; t < tracks; ++t) {
        if (at + 8 > b.size() || std::memcmp(&b[at], "MTrk", 4) != 0) {
            return -1;
        }
        const size_t end = at + 8 + be(at + 4, 4);
        if (end > b.size()) {
            return -1;
        }
        size_t p = at + 8;
        int64_t tick = 0;
        unsigned char running = 0;
        bool ended = false;
        auto varLen = [&] {
            uint32_t v = 0;
            while (p < end) {
                const unsigned char c = b[p++];
                v = (v << 7) | (c & 0x7F);
                if ((c & 0x80) == 0) {
                    break;
                }
            }
            return v;
        };
        while (p < end && !ended) {
            tick += varLen();
            if (p >= end) {
                break;
            }
            unsigned char status = b[p];
            if (status >= 0x80) {
                ++p;
            } else {
                status = running;
            }
            if (status == 0xFF) {
                if (p >= end) {
                    break;
                }
                ended = b[p++] == 0x2F;
                p += varLen();
            } else if (status == 0xF0 || status == 0xF7) {
                p += varLen();
            } else if (status >= 0x80) {
                running = status;
                p += (status & 0xE0) == 0xC0 ? 1 : 2;
            } else {
                break;
            }
        }
        if (!ended) {
            return -1;
        }
        longest = std::max(longest, tick);
        at = end;
    }
    return longest;
}

/// Median of the per-run times (seconds) of each reader, runs interleaved so that machine noise hits all.
std::vector<double> timeSideBySide(const std::vector<std::function<bool()>>& readers, double budget) {
    std::vector<std::vector<double>> runs(readers.size());
    std::vector<bool> ok(readers.size(), true);
    const auto start = Clock::now();
    for (int round = 0; round < 1000; ++round) {
        for (size_t r = 0; r < readers.size(); ++r) {
            if (!ok[r]) {
                continue;
            }
            const auto t0 = Clock::now();
            ok[r] = readers[r]();
            runs[r].push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        }
        if (round >= 4 && std::chrono::duration<double>(Clock::now() - start).count() > budget) {
            break;
        }
    }
    std::vector<double> medians;
    for (size_t r = 0; r < readers.size(); ++r) {
        auto& v = runs[r];
        std::sort(v.begin(), v.end());
        medians.push_back(ok[r] && !v.empty() ? v[v.size() / 2] : -1.0);
    }
    return medians;
}

double median(std::vector<double> v) {
    if (v.empty()) {
        return -1.0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

size_t eventCount(const MIDISong& song) {
    size_t n = static_cast<size_t>(song.getTempoChangeCount());
    for (size_t t = 0; t < song.getTrackListSize(); ++t) {
        n += song.getTrack(t)->getEventCount();
    }
    return n;
}

bool parseOurs(const Bytes& bytes) {
    MIDISong song;
    return song.Parse(bytes.data(), bytes.size()) == 1;
}

/// The --cold child: one parse in this fresh process, timed after the bytes (and FluidSynth's synthesizer)
/// are ready. Prints the seconds, or -1 when the reader failed.
int coldChild(const std::string& reader, const std::string& source) {
    const Bytes bytes = sourceBytes(source);
    double seconds = -1.0;
    if (reader == "ours") {
        const auto t0 = Clock::now();
        const bool ok = parseOurs(bytes);
        seconds = ok ? std::chrono::duration<double>(Clock::now() - t0).count() : -1.0;
    } else {
        quietFluid(false);
        Fluid fluid;
        const auto t0 = Clock::now();
        const bool ok = fluid.load(bytes) >= 0;
        seconds = ok ? std::chrono::duration<double>(Clock::now() - t0).count() : -1.0;
    }
    std::printf("%.9f\n", seconds);
    return 0;
}

std::string gSelf;

/// One cold parse: this program started afresh with --cold. Returns its seconds, or -1.
double coldOnce(const char* reader, const std::string& source) {
    int out[2];
    if (pipe(out) != 0) {
        return -1.0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {gSelf, "--cold", reader, source};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, gSelf.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[128];
    ssize_t n = 0;
    while ((n = read(out[0], buf, sizeof buf)) > 0) {
        text.append(buf, size_t(n));
    }
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1.0;
    }
    return std::atof(text.c_str());
}

/// Medians of `runs` cold parses by us and by FluidSynth (FluidSynth's fixed cost taken off), interleaved.
std::pair<double, double> coldSideBySide(const std::string& source, int runs, double fluidBase) {
    std::vector<double> ours, fluid;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(coldOnce("ours", source));
        fluid.push_back(coldOnce("fluid", source));
    }
    const double o = median(ours), f = median(fluid);
    return {o, f < 0 ? -1.0 : std::max(0.0, f - fluidBase)};
}

std::string fmt(const char* format, double value) {
    if (value < 0) {
        return "-";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    engine::setMessageBoxHandler([](const std::string&, const std::string&) {});
    g_log_set_handler(
        "libsmf", GLogLevelFlags(G_LOG_LEVEL_MASK),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    if (argc == 4 && std::strcmp(argv[1], "--cold") == 0) {
        return coldChild(argv[2], argv[3]);
    }
    gSelf = fs::canonical("/proc/self/exe").string();
    quietFluid(true);
    int arg = 1;
    const bool smoke = argc > arg && std::strcmp(argv[arg], "--smoke") == 0;
    arg += smoke ? 1 : 0;
    const fs::path dir = argc > arg ? fs::path(argv[arg]) : fs::path(HQ_TESTDATA_DIR) / "midi";
    const int coldRuns = smoke ? 1 : 5;
    const double warmBudget = smoke ? 0.001 : 0.4;

    struct Input {
        std::string name, source;
        Bytes bytes;
    };
    std::vector<Input> files;
    files.push_back({"generated orchestral (200,000 events)", "gen:200000", orchestralFile(200000)});
    std::vector<fs::path> paths;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.is_regular_file() && entry.path().extension() != ".tsv") {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
        files.push_back({p.filename().string(), p.string(), readFile(p)});
        if (smoke && files.size() >= 4) {
            break;
        }
    }

    Fluid fluid;
    // FluidSynth's fixed cost (player, one rendered block) is measured on a minimal file and taken off,
    // warm in this process and cold in fresh ones.
    const double fluidBase = timeSideBySide({[&] { return fluid.load(kMinimalFile) >= 0; }}, 0.2)[0];
    std::vector<double> coldBases;
    for (int i = 0; i < std::max(coldRuns, 3); ++i) {
        coldBases.push_back(coldOnce("fluid", "minimal"));
    }
    const double fluidColdBase = std::max(0.0, median(coldBases));

    std::printf(
        "| file | events | FluidSynth reads it whole | ours warm | libsmf warm | FluidSynth warm | ours cold "
        "| "
        "FluidSynth cold | libsmf / ours warm | FluidSynth / ours warm | FluidSynth / ours cold |\n");
    std::printf("|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    struct Sum {
        double ours = 0, other = 0;
        size_t events = 0;
    } smfWarm, fluidWarm, fluidCold;
    for (const Input& input : files) {
        const Bytes& bytes = input.bytes;
        MIDISong probe;
        if (probe.Parse(bytes.data(), bytes.size()) != 1 || eventCount(probe) < 100) {
            continue;  // files we reject, and the tiny ones whose times are all overhead
        }
        const size_t events = eventCount(probe);
        const bool smfOk = libsmfSurvives(bytes);
        gFluidComplaints = 0;
        const int fluidTicks = fluid.load(bytes);
        const int64_t ticks = lengthInTicks(bytes);
        const bool fluidWhole = gFluidComplaints == 0 && fluidTicks >= 0 && ticks >= 0 && fluidTicks == ticks;
        std::vector<std::function<bool()>> readers;
        readers.push_back([&] { return parseOurs(bytes); });
        readers.push_back([&] {
            if (!smfOk) {
                return false;
            }
            smf_t* smf = smf_load_from_memory(bytes.data(), int(bytes.size()));
            if (smf == nullptr) {
                return false;
            }
            smf_delete(smf);
            return true;
        });
        readers.push_back([&] { return fluid.load(bytes) >= 0; });
        const double budget = events > 50000 ? 7.5 * warmBudget : warmBudget;
        const std::vector<double> t = timeSideBySide(readers, budget);
        const double fluidTime = t[2] >= 0 && fluidWhole ? std::max(0.0, t[2] - fluidBase) : -1.0;
        const auto [oursCold, fluidColdTime] =
            fluidWhole ? coldSideBySide(input.source, coldRuns, fluidColdBase) : std::pair{-1.0, -1.0};
        auto ns = [&](double s) { return s < 0 ? -1.0 : s * 1e9 / double(events); };
        auto ratio = [](double a, double b) { return a < 0 || b <= 0 ? -1.0 : a / b; };
        std::printf("| %s | %zu | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", input.name.c_str(), events,
                    fluidWhole ? "yes" : "no", fmt("%.1f", ns(t[0])).c_str(), fmt("%.1f", ns(t[1])).c_str(),
                    fmt("%.1f", ns(fluidTime)).c_str(), fmt("%.1f", ns(oursCold)).c_str(),
                    fmt("%.1f", ns(fluidColdTime)).c_str(), fmt("%.2f", ratio(t[1], t[0])).c_str(),
                    fmt("%.2f", ratio(fluidTime, t[0])).c_str(),
                    fmt("%.2f", ratio(fluidColdTime, oursCold)).c_str());
        if (t[1] >= 0) {
            smfWarm = {smfWarm.ours + t[0], smfWarm.other + t[1], smfWarm.events + events};
        }
        if (fluidTime >= 0) {
            fluidWarm = {fluidWarm.ours + t[0], fluidWarm.other + fluidTime, fluidWarm.events + events};
        }
        if (oursCold >= 0 && fluidColdTime >= 0) {
            fluidCold = {fluidCold.ours + oursCold, fluidCold.other + fluidColdTime,
                         fluidCold.events + events};
        }
    }
    auto total = [](const char* what, const Sum& s) {
        const double n = double(s.events);
        std::printf("| **%s** | %zu | ours %s ns/event | other %s ns/event | other / ours **%s** |\n", what,
                    s.events, fmt("%.1f", s.ours * 1e9 / n).c_str(), fmt("%.1f", s.other * 1e9 / n).c_str(),
                    fmt("%.2f", s.ours > 0 ? s.other / s.ours : -1.0).c_str());
    };
    std::printf("\n| totals over the files both read whole | events | ours | other | ratio |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    total("FluidSynth, warm", fluidWarm);
    total("FluidSynth, cold", fluidCold);
    total("libsmf, warm (the files libsmf reads)", smfWarm);

    // Linearity: the generated orchestral texture at sizes from 1k to 1M events.
    std::printf(
        "\n| generated events | ours warm ns/event | ours cold ns/event | FluidSynth warm ns/event | "
        "FluidSynth cold ns/event | FluidSynth / ours warm | FluidSynth / ours cold |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
    const std::vector<int> sizes =
        smoke ? std::vector<int>{1000, 10000} : std::vector<int>{1000, 10000, 100000, 1000000};
    for (const int size : sizes) {
        const Bytes bytes = orchestralFile(size);
        MIDISong probe;
        if (probe.Parse(bytes.data(), bytes.size()) != 1) {
            std::printf("| %d | generated file not read |\n", size);
            return 1;
        }
        const double events = double(eventCount(probe));
        const std::vector<double> t =
            timeSideBySide({[&] { return parseOurs(bytes); }, [&] { return fluid.load(bytes) >= 0; }},
                           size >= 1000000 ? 15 * warmBudget : 2 * warmBudget);
        const double fluidWarmTime = t[1] < 0 ? -1.0 : std::max(0.0, t[1] - fluidBase);
        const auto [oursCold, fluidColdTime] =
            coldSideBySide("gen:" + std::to_string(size), coldRuns, fluidColdBase);
        auto ns = [&](double s) { return s < 0 ? -1.0 : s * 1e9 / events; };
        std::printf("| %.0f | %s | %s | %s | %s | %s | %s |\n", events, fmt("%.1f", ns(t[0])).c_str(),
                    fmt("%.1f", ns(oursCold)).c_str(), fmt("%.1f", ns(fluidWarmTime)).c_str(),
                    fmt("%.1f", ns(fluidColdTime)).c_str(), fmt("%.2f", fluidWarmTime / t[0]).c_str(),
                    fmt("%.2f", oursCold > 0 ? fluidColdTime / oursCold : -1.0).c_str());
    }
    return fluidWarm.events > 0 ? 0 : 1;
}
