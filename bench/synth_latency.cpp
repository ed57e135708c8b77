// Note latency at the desktop synthesizer, for each installed General MIDI SoundFont: the time to load the
// font and the memory it adds, then for a note sent with sendNoteOn at the start of an audio buffer the
// frames until the first non-silent sample and until the note reaches -20 dB and 90% of its peak. Rendered
// offline in buffers of the device size, so the figures are what the audio thread produces; the device adds
// its own one buffer of output latency on top. Each font runs in its own process so memory is its own.
//
//   bench_synth_latency [rate] [buffer-frames]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/SynthesizerHost.h"

namespace {

constexpr float kSilent = 1e-4f;  // above the reverb's noise floor, far below any note

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Attack {
    int firstFrame = -1;
    int minus20dB = -1;
    int ninetyPercent = -1;
};

/// Renders a fresh note in `buffer`-frame blocks and measures its attack.
Attack measure(desktop::SynthesizerHost& host, int program, int key, int buffer, int rate) {
    std::vector<float> block(size_t(2 * buffer));
    // Let earlier notes die away, then select the program.
    for (int ch = 0; ch < 16; ++ch) {
        host.sendControlChange(ch, 123, 0);
    }
    for (int i = 0; i < 2 * rate / buffer; ++i) {
        host.renderOffline(block.data(), buffer);
    }
    host.sendProgramChange(0, program);
    host.renderOffline(block.data(), buffer);
    host.sendNoteOn(0, key, 100);
    const int total = rate * 2;
    std::vector<float> envelope;  // per frame: the louder channel
    envelope.reserve(size_t(total));
    for (int done = 0; done < total; done += buffer) {
        host.renderOffline(block.data(), buffer);
        for (int f = 0; f < buffer; ++f) {
            envelope.push_back(std::max(std::fabs(block[2 * f]), std::fabs(block[2 * f + 1])));
        }
    }
    host.sendNoteOff(0, key, 0);
    const float peak = *std::max_element(envelope.begin(), envelope.end());
    Attack a;
    for (size_t f = 0; f < envelope.size(); ++f) {
        if (a.firstFrame < 0 && envelope[f] > kSilent) {
            a.firstFrame = int(f);
        }
        if (a.minus20dB < 0 && envelope[f] >= peak * 0.1f) {
            a.minus20dB = int(f);
        }
        if (a.ninetyPercent < 0 && envelope[f] >= peak * 0.9f) {
            a.ninetyPercent = int(f);
            break;
        }
    }
    return a;
}

void runFont(const std::string& font, int rate, int buffer) {
    const long before = residentKiB();
    desktop::SynthesizerHost host;
    host.setSoundFontPath(font);
    const auto t0 = std::chrono::steady_clock::now();
    if (!host.start(rate, false)) {
        return;
    }
    const auto tStart = std::chrono::steady_clock::now();
    if (!host.waitUntilReady(60000)) {
        std::printf("| %s | failed to load |\n", font.c_str());
        return;
    }
    const double startMs = std::chrono::duration<double, std::milli>(tStart - t0).count();
    const double readyMs = host.loadSeconds() * 1000.0;
    const long added = residentKiB() - before;
    const struct {
        int program;
        const char* name;
    } instruments[] = {{40, "violin"}, {41, "viola"}, {42, "cello"}, {48, "strings"}, {0, "piano"}};
    auto ms = [&](int frames) { return frames < 0 ? -1.0 : frames * 1000.0 / rate; };
    const std::string name = std::filesystem::path(font).filename().string();
    for (const auto& ins : instruments) {
        const Attack a = measure(host, ins.program, 69, buffer, rate);
        std::printf("| %s | %.1f | %.0f | %.1f | %s | %d (%.1f ms) | %d (%.1f ms) | %d (%.1f ms) |\n",
                    name.c_str(), readyMs, added / 1024.0, startMs, ins.name, a.firstFrame, ms(a.firstFrame),
                    a.minus20dB, ms(a.minus20dB), a.ninetyPercent, ms(a.ninetyPercent));
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int rate = argc > 1 ? std::atoi(argv[1]) : 44100;
    const int buffer = argc > 2 ? std::atoi(argv[2]) : 256;
    std::printf("Rate %d Hz, buffer %d frames (%.1f ms); note A4 velocity 100 sent at a buffer start.\n\n",
                rate, buffer, buffer * 1000.0 / rate);
    std::printf(
        "| SoundFont | load ms (worker) | MiB added | start() ms (caller) | program | first sound | "
        "-20 dB | 90%% of peak |\n");
    std::printf("|---|---:|---:|---:|---|---:|---:|---:|\n");
    std::fflush(stdout);
    for (const std::string& font : desktop::SynthesizerHost::defaultSoundFonts()) {
        if (!std::filesystem::exists(font) || std::filesystem::is_symlink(font)) {
            continue;
        }
        const pid_t child = fork();
        if (child == 0) {
            runFont(font, rate, buffer);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}
