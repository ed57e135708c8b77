// Reading Standard MIDI Files: bytes to a parsed song with every event timed, side by side with libsmf and
// with FluidSynth's own file loading, over the real-world corpus and a large generated orchestral file.
// Prints a Markdown table: nanoseconds per event for each reader and the ratios against ours.
//
//   bench_midi_read [corpus-dir]      (default: the shared test data's midi folder)

#include <fluidsynth.h>
#include <glib.h>
#include <smf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/MessageBox.h"
#include "midi/MIDISong.h"
#include "tests/support/SmfWriter.h"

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

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
    bool load(const Bytes& bytes) {
        fluid_player_t* player = new_fluid_player(synth);
        bool ok = fluid_player_add_mem(player, bytes.data(), bytes.size()) == FLUID_OK &&
                  fluid_player_play(player) == FLUID_OK;
        fluid_synth_write_float(synth, 64, scratch, 0, 2, scratch, 1, 2);
        ok = ok && fluid_player_get_total_ticks(player) >= 0;
        fluid_player_stop(player);
        delete_fluid_player(player);
        return ok;
    }
};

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

size_t eventCount(const MIDISong& song) {
    size_t n = static_cast<size_t>(song.getTempoChangeCount());
    for (size_t t = 0; t < song.getTrackListSize(); ++t) {
        n += song.getTrack(t)->getEventCount();
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    engine::setMessageBoxHandler([](const std::string&, const std::string&) {});
    g_log_set_handler(
        "libsmf", GLogLevelFlags(G_LOG_LEVEL_MASK),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(HQ_TESTDATA_DIR) / "midi";

    std::vector<std::pair<std::string, Bytes>> files;
    files.emplace_back("generated orchestral (200,000 events)", orchestralFile(200000));
    std::vector<fs::path> paths;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.is_regular_file() && entry.path().extension() != ".tsv") {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
        files.emplace_back(p.filename().string(), readFile(p));
    }

    Fluid fluid;
    const Bytes minimal{'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
                        96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    // FluidSynth's fixed cost (player, one rendered block) is measured on a minimal file and taken off.
    const double fluidBase = timeSideBySide({[&] { return fluid.load(minimal); }}, 0.2)[0];

    std::printf(
        "| file | events | ours ns/event | libsmf ns/event | FluidSynth ns/event | libsmf / ours | "
        "FluidSynth / ours |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    double sumOurs = 0, sumSmf = 0, sumFluid = 0, sumOursSmf = 0, sumOursFluid = 0;
    size_t totalEvents = 0;
    for (const auto& [name, bytes] : files) {
        MIDISong probe;
        if (probe.Parse(bytes.data(), bytes.size()) != 1 || eventCount(probe) < 100) {
            continue;  // files we reject, and the tiny ones whose times are all overhead
        }
        const size_t events = eventCount(probe);
        const bool smfOk = libsmfSurvives(bytes);
        std::vector<std::function<bool()>> readers;
        readers.push_back([&] {
            MIDISong song;
            return song.Parse(bytes.data(), bytes.size()) == 1;
        });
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
        readers.push_back([&] { return fluid.load(bytes); });
        const double budget = events > 50000 ? 3.0 : 0.4;
        const std::vector<double> t = timeSideBySide(readers, budget);
        const double fluidTime = t[2] >= 0 ? std::max(0.0, t[2] - fluidBase) : -1.0;
        auto ns = [&](double s) { return s * 1e9 / double(events); };
        auto cell = [&](double s) {
            static char buf[32];
            if (s < 0) {
                return std::string("-");
            }
            std::snprintf(buf, sizeof buf, "%.1f", ns(s));
            return std::string(buf);
        };
        auto ratio = [&](double s) {
            static char buf[32];
            if (s < 0) {
                return std::string("-");
            }
            std::snprintf(buf, sizeof buf, "%.2f", s / t[0]);
            return std::string(buf);
        };
        std::printf("| %s | %zu | %s | %s | %s | %s | %s |\n", name.c_str(), events, cell(t[0]).c_str(),
                    cell(t[1]).c_str(), cell(fluidTime).c_str(), ratio(t[1]).c_str(),
                    ratio(fluidTime).c_str());
        if (t[1] >= 0 && fluidTime >= 0) {
            sumOurs += t[0];
            sumSmf += t[1];
            sumFluid += fluidTime;
            totalEvents += events;
        }
        if (t[1] >= 0) {
            sumOursSmf += t[0];
        }
        if (fluidTime >= 0) {
            sumOursFluid += t[0];
        }
    }
    const double n = double(totalEvents);
    std::printf("| **all files read by all three** | %zu | %.1f | %.1f | %.1f | %.2f | %.2f |\n", totalEvents,
                sumOurs * 1e9 / n, sumSmf * 1e9 / n, sumFluid * 1e9 / n, sumSmf / sumOurs,
                sumFluid / sumOurs);
    return 0;
}
