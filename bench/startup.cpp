// Cold start: the built game launched afresh, again and again, until the first frame of the scene after
// the splash: the home scene for a returning player (the tutorial done), the tutorial for a first-time one.
// The moment comes from the game's own start-up trace (HQ_STARTUP_TRACE=quit: milestone lines on stderr,
// and the game ends after that frame), measured on the monotonic clock from just before the process is
// started, so loading the executable and its libraries counts. Every run gets a fresh data directory.
//
//   bench_startup [--runs N] [--exe PATH] [--before PATH] [--modes LIST] [--players LIST] [--smoke]
//
// Modes (comma-separated, all by default):
//   headless   --headless: fixed steps of game time, frames back to back, images decoded on a fixed
//              schedule (what screenshots and the determinism check use)
//   offscreen  SDL's dummy video driver: the windowed host in real time (clock-paced, software renderer),
//              without a display
//   window     a real window on $DISPLAY (skipped without one), e.g. under Xvfb
// Players: returning, first (both by default). Audio goes to SDL's dummy driver, so the synthesizer loads
// its SoundFont as it would with a sound card.
//
// --before PATH runs a second executable (an older build) interleaved with the first, run for run, and
// prints the medians side by side with their ratio. --smoke launches each mode once for each player and
// checks that every milestone arrives; its timings are not checked.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Settings.h"
#include "songdata/GameData.h"

#ifndef HQ_GAME_EXE
#define HQ_GAME_EXE "harmonyquest"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = "startup: ";
constexpr double kRunTimeoutSeconds = 30.0;

long long monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Milestone {
    std::string name;
    double sinceMainMs = 0;
    double sinceLaunchMs = 0;
};

struct Run {
    bool ok = false;
    std::string problem;
    std::vector<Milestone> milestones;
    double cpuMs = 0;  // the whole process's processor time, every thread, until it quit
    const Milestone* find(const std::string& name) const {
        for (const Milestone& m : milestones) {
            if (m.name == name)
                return &m;
        }
        return nullptr;
    }
};

// "startup: <name> <ms> ms, clock <ns>"
std::optional<Milestone> parseLine(const std::string& line, long long launchNs) {
    if (line.rfind(kPrefix, 0) != 0)
        return std::nullopt;
    const size_t clockAt = line.rfind(" ms, clock ");
    if (clockAt == std::string::npos)
        return std::nullopt;
    const std::string head = line.substr(std::strlen(kPrefix), clockAt - std::strlen(kPrefix));
    const size_t space = head.rfind(' ');
    if (space == std::string::npos)
        return std::nullopt;
    Milestone m;
    m.name = head.substr(0, space);
    m.sinceMainMs = std::strtod(head.c_str() + space + 1, nullptr);
    const long long ns = std::strtoll(line.c_str() + clockAt + std::strlen(" ms, clock "), nullptr, 10);
    m.sinceLaunchMs = static_cast<double>(ns - launchNs) / 1e6;
    return m;
}

struct Mode {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // set; an empty value unsets
};

std::vector<Mode> allModes() {
    return {
        {"headless", {"--headless", "--frames", "100000"}, {{"SDL_VIDEODRIVER", ""}}},
        {"offscreen", {}, {{"SDL_VIDEODRIVER", "dummy"}}},
        {"window", {}, {{"SDL_VIDEODRIVER", ""}}},
    };
}

// A settings file saying the tutorial is done, made once through the game's own settings code.
fs::path returningSettings(const fs::path& scratch) {
    const fs::path dir = scratch / "returning";
    fs::create_directories(dir);
    engine::Settings::instance().open((dir / "settings.xml").string());
    GameData::getInstance()->setHasGuided(true);
    return dir / "settings.xml";
}

// Milestones in the order a start passes them; the last is the one the goal is about.
const std::vector<std::string>& milestoneOrder(const std::string& player) {
    static const std::vector<std::string> returning = {
        "offscreen renderer made", "window open", "audio open",      "game launched",
        "soundfont loaded",        "first frame", "home first frame"};
    static const std::vector<std::string> first = {
        "offscreen renderer made", "window open", "audio open",          "game launched",
        "soundfont loaded",        "first frame", "tutorial first frame"};
    return player == "first" ? first : returning;
}

Run launch(const std::string& exe, const Mode& mode, const fs::path& dataDir, const std::string& expected) {
    Run run;
    std::vector<std::string> args = {exe, "--data-dir", dataDir.string()};
    args.insert(args.end(), mode.args.begin(), mode.args.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["HQ_STARTUP_TRACE"] = "quit";
    env["SDL_AUDIODRIVER"] = "dummy";
    for (const auto& [key, value] : mode.env) {
        if (value.empty())
            env.erase(key);
        else
            env[key] = value;
    }
    std::vector<std::string> envText;
    for (const auto& [key, value] : env)
        envText.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        run.problem = "no pipe";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    const long long launchNs = monotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        run.problem = std::string("cannot start ") + exe + ": " + std::strerror(spawned);
        return run;
    }
    // Read stderr to its end (the game quits after the frame), or give up after the timeout.
    std::string text;
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kRunTimeoutSeconds);
    bool timedOut = false;
    for (;;) {
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);

    std::istringstream lines(text);
    std::string line;
    std::string other;
    while (std::getline(lines, line)) {
        if (std::optional<Milestone> m = parseLine(line, launchNs))
            run.milestones.push_back(*m);
        else if (other.empty() && !line.empty())
            other = line;
    }
    if (timedOut)
        run.problem = "no \"" + expected + "\" within the time limit";
    else if (run.find(expected) == nullptr)
        run.problem = "ended without \"" + expected + "\" (status " + std::to_string(status) + ")" +
                      (other.empty() ? "" : ": " + other);
    run.ok = run.problem.empty();
    return run;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            out.push_back(item);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    bool smoke = false;
    std::string exe = HQ_GAME_EXE;
    std::string before;
    std::vector<std::string> modeNames = {"headless", "offscreen", "window"};
    std::vector<std::string> players = {"returning", "first"};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--runs" && more)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--exe" && more)
            exe = argv[++i];
        else if (a == "--before" && more)
            before = argv[++i];
        else if (a == "--modes" && more)
            modeNames = split(argv[++i]);
        else if (a == "--players" && more)
            players = split(argv[++i]);
        else if (a == "--smoke")
            smoke = true;
        else {
            std::fprintf(stderr,
                         "usage: bench_startup [--runs N] [--exe PATH] [--before PATH] [--modes "
                         "headless,offscreen,window] [--players returning,first] [--smoke]\n");
            return 2;
        }
    }
    if (smoke) {
        runs = 1;
        before.clear();
        modeNames = {"headless", "offscreen"};
    }
    std::vector<Mode> modes;
    for (const Mode& m : allModes()) {
        if (std::find(modeNames.begin(), modeNames.end(), m.name) == modeNames.end())
            continue;
        if (m.name == "window" && (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0')) {
            std::printf("window: skipped (no DISPLAY; run under Xvfb for it)\n");
            continue;
        }
        modes.push_back(m);
    }

    char pattern[] = "/tmp/hq-startup-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        std::fprintf(stderr, "cannot make a scratch directory\n");
        return 1;
    }
    const fs::path scratch = made;
    const fs::path settings = returningSettings(scratch);

    struct Exe {
        std::string label;
        std::string path;
    };
    std::vector<Exe> exes;
    if (!before.empty())
        exes.push_back({"before", before});
    exes.push_back({before.empty() ? "this build" : "after", exe});

    // results[exe][mode][player] = runs
    std::map<std::string, std::map<std::string, std::map<std::string, std::vector<Run>>>> results;
    int failures = 0;
    int serial = 0;
    for (int r = 0; r < runs; ++r) {
        for (const Mode& mode : modes) {
            for (const std::string& player : players) {
                for (const Exe& e : exes) {
                    const fs::path dataDir = scratch / ("run" + std::to_string(serial++));
                    fs::create_directories(dataDir);
                    if (player == "returning")
                        fs::copy_file(settings, dataDir / "settings.xml");
                    Run run = launch(e.path, mode, dataDir, milestoneOrder(player).back());
                    std::error_code ignored;
                    fs::remove_all(dataDir, ignored);
                    if (!run.ok) {
                        ++failures;
                        std::fprintf(stderr, "%s, %s, %s player: %s\n", e.label.c_str(), mode.name.c_str(),
                                     player.c_str(), run.problem.c_str());
                    }
                    if (smoke) {
                        for (const std::string& name : milestoneOrder(player)) {
                            const bool needed =
                                name != "soundfont loaded" &&
                                name != (mode.name == "headless" ? "window open" : "offscreen renderer made");
                            if (needed && run.find(name) == nullptr && run.ok) {
                                ++failures;
                                std::fprintf(stderr, "%s, %s player: no \"%s\" line\n", mode.name.c_str(),
                                             player.c_str(), name.c_str());
                            }
                        }
                    }
                    results[e.label][mode.name][player].push_back(std::move(run));
                }
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);

    std::printf("Cold start, %d run%s per case, medians in ms from the launch (from main in brackets)\n",
                runs, runs == 1 ? "" : "s");
    for (const Mode& mode : modes) {
        for (const std::string& player : players) {
            std::printf("\n%s, %s player\n", mode.name.c_str(), player.c_str());
            std::printf("| milestone |");
            for (const Exe& e : exes)
                std::printf(" %s |", e.label.c_str());
            if (exes.size() == 2)
                std::printf(" after / before |");
            std::printf("\n|---|");
            for (size_t i = 0; i < exes.size() + (exes.size() == 2 ? 1 : 0); ++i)
                std::printf("---:|");
            std::printf("\n");
            for (const std::string& name : milestoneOrder(player)) {
                std::vector<double> medians;
                std::vector<double> mainMedians;
                size_t seen = 0;
                for (const Exe& e : exes) {
                    std::vector<double> launchMs;
                    std::vector<double> mainMs;
                    for (const Run& run : results[e.label][mode.name][player]) {
                        if (const Milestone* m = run.find(name)) {
                            launchMs.push_back(m->sinceLaunchMs);
                            mainMs.push_back(m->sinceMainMs);
                        }
                    }
                    seen += launchMs.size();
                    medians.push_back(launchMs.empty() ? -1 : median(launchMs));
                    mainMedians.push_back(mainMs.empty() ? -1 : median(mainMs));
                }
                if (seen == 0)
                    continue;
                std::printf("| %s |", name.c_str());
                for (size_t i = 0; i < exes.size(); ++i) {
                    if (medians[i] < 0)
                        std::printf(" - |");
                    else
                        std::printf(" %.1f (%.1f) |", medians[i], mainMedians[i]);
                }
                if (exes.size() == 2) {
                    if (medians[0] > 0 && medians[1] >= 0)
                        std::printf(" %.2f |", medians[1] / medians[0]);
                    else
                        std::printf(" - |");
                }
                std::printf("\n");
            }
            // Processor time shows how much work a start is, whatever the machine's load does to the clock.
            std::printf("| processor time until it quit (all threads) |");
            std::vector<double> cpu;
            for (const Exe& e : exes) {
                std::vector<double> all;
                for (const Run& run : results[e.label][mode.name][player])
                    if (run.ok)
                        all.push_back(run.cpuMs);
                cpu.push_back(all.empty() ? -1 : median(all));
                if (cpu.back() < 0)
                    std::printf(" - |");
                else
                    std::printf(" %.1f |", cpu.back());
            }
            if (exes.size() == 2) {
                if (cpu[0] > 0 && cpu[1] >= 0)
                    std::printf(" %.2f |", cpu[1] / cpu[0]);
                else
                    std::printf(" - |");
            }
            std::printf("\n");
        }
    }
    if (failures > 0) {
        std::fprintf(stderr, "%d run%s failed\n", failures, failures == 1 ? "" : "s");
        return 1;
    }
    return 0;
}
