// Touch to sound, end to end in one process: the game runs in the desktop host's real-time loop (a window
// through SDL's dummy video driver unless another is chosen, the audio device through SDL's dummy driver
// unless another is chosen), a catalogue song is played by pressing the lane keys, and every key press is
// pushed into SDL's event queue from another thread at a random moment, as a player's would arrive. Timed
// for each press: when the synthesizer receives the tile's note-on, and when its first non-silent output
// sample (|x| > 1e-4) is due, taken from the buffer in which the audio callback renders it. The note's
// sound is found in a twin synthesizer that receives only the measured note (the accompaniment plays on in
// the audible one), so the accompaniment never hides it. The device's own output latency, one buffer of
// the size it really takes, comes on top and is printed beside.
//
//   bench_touch_latency [--smoke] [presses] [song ID]

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "app/GameApplication.h"
#include "desktop/DesktopHost.h"
#include "desktop/InputMapper.h"
#include "desktop/PlayField.h"
#include "desktop/SongStarter.h"
#include "desktop/SynthesizerHost.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HostBridge.h"
#include "engine/Settings.h"
#include "engine/SoundEngine.h"
#include "engine/TextureCache.h"
#include "game/ChordLayer.h"
#include "game/ChordNode.h"
#include "midi/MIDIEvent.h"
#include "songdata/GameData.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

/// Pushes key events into SDL's queue at chosen moments, from its own thread.
class Injector {
  public:
    Injector() : thread_([this] { run(); }) {}
    ~Injector() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    /// `key` goes down (or up) at `at`; `pushedNs` receives the moment it entered the queue.
    void push(Clock::time_point at, SDL_Keycode key, bool down, std::atomic<int64_t>* pushedNs) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({at, key, down, pushedNs});
        }
        wake_.notify_all();
    }
    bool idle() {
        std::lock_guard lock(mutex_);
        return queue_.empty() && !busy_;
    }

  private:
    struct Item {
        Clock::time_point at;
        SDL_Keycode key;
        bool down;
        std::atomic<int64_t>* pushedNs;
    };
    void run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (queue_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const Item item = queue_.front();
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            std::this_thread::sleep_until(item.at);
            SDL_Event event{};
            event.type = item.down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.state = item.down ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = item.key;
            if (item.pushedNs) {
                item.pushedNs->store(nowNs());
            }
            SDL_PushEvent(&event);
            lock.lock();
            busy_ = false;
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

/// One measured press, shared between the main thread, the synthesizer's caller and the audio thread.
struct Probe {
    std::atomic<bool> armed{false};  // the next note-on of (channel, key) is the measured one
    std::atomic<int> channel{0}, key{0};
    std::atomic<int64_t> pushedNs{0}, noteOnNs{0}, soundNs{0};
    std::atomic<bool> listening{false};  // the audio thread looks for the twin's first sound
    bool busy = false;                   // main thread: a measurement is under way
};

struct Sample {
    double toNoteOn, toSound;  // ms after the key event entered the queue
};

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    const bool smoke = argc > arg && std::strcmp(argv[arg], "--smoke") == 0;
    arg += smoke ? 1 : 0;
    const int wanted = argc > arg ? std::max(5, std::atoi(argv[arg])) : (smoke ? 8 : 200);
    const int songId = argc > arg + 1 ? std::atoi(argv[arg + 1]) : 1;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("hq_bench_touch_" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    engine::FileUtils::instance().setPackageRoot(HQ_PACKAGE_DIR);
    engine::FileUtils::instance().setWritablePath(data.string());
    engine::Settings::instance().open((data / "settings.xml").string());

    desktop::HostOptions options;
    options.seconds = smoke ? 60.0 : 240.0;
    desktop::DesktopHost host(options);
    if (!host.start() || host.isHeadless()) {
        std::fprintf(stderr, "no window (SDL_VIDEODRIVER=%s)\n", std::getenv("SDL_VIDEODRIVER"));
        return 1;
    }
    engine::SoundEngine& output = engine::SoundEngine::instance();
    if (!output.isOpen()) {
        std::fprintf(stderr, "no audio device\n");
        return 1;
    }
    desktop::SynthesizerHost audible, twin;
    if (!audible.start(output.sampleRate(), false) || !twin.start(output.sampleRate(), false) ||
        !audible.waitUntilReady(10000) || !twin.waitUntilReady(10000)) {
        std::fprintf(stderr, "no synthesizer (is a General MIDI SoundFont installed?)\n");
        return 1;
    }
    const int rate = output.sampleRate();

    Probe probe;
    std::vector<float> scratch(2 * 16384);
    output.setPostMix([&](float* stereo, int frames) {
        const int64_t start = nowNs();
        audible.mixInto(stereo, frames);
        if (!probe.listening.load() || frames > 16384) {
            return;
        }
        twin.renderOffline(scratch.data(), frames);
        for (int i = 0; i < frames; ++i) {
            if (std::fabs(scratch[2 * i]) > 1e-4f || std::fabs(scratch[2 * i + 1]) > 1e-4f) {
                probe.soundNs.store(start + int64_t(double(i) * 1e9 / rate));
                probe.listening.store(false);
                break;
            }
        }
    });

    // The game's MIDI output: everything to the audible synthesizer; the measured note-on, and what sets
    // up its channel, also to the twin.
    auto registry = std::make_unique<engine::HostRegistry>();
    audible.registerOn(*registry);
    using Args = std::span<const engine::HostValue>;
    auto intArg = [](Args args, size_t i) {
        return i < args.size() && std::holds_alternative<int>(args[i]) ? std::get<int>(args[i]) : 0;
    };
    const char* cls = desktop::SynthesizerHost::kClassPath;
    registry->registerMethod(cls, "sendNoteOn", "(III)V", [&](Args a) {
        const int ch = intArg(a, 0), key = intArg(a, 1), vel = intArg(a, 2);
        audible.sendNoteOn(ch, key, vel);
        if (probe.armed.load() && ch == probe.channel.load() && key == probe.key.load() && vel > 0) {
            probe.armed.store(false);
            probe.noteOnNs.store(nowNs());
            twin.sendNoteOn(ch, key, vel);
            probe.listening.store(true);
        }
        return engine::HostValue{};
    });
    registry->registerMethod(cls, "sendProgramChange", "(II)V", [&](Args a) {
        audible.sendProgramChange(intArg(a, 0), intArg(a, 1));
        twin.sendProgramChange(intArg(a, 0), intArg(a, 1));
        return engine::HostValue{};
    });
    registry->registerMethod(cls, "sendControlChange", "(III)V", [&](Args a) {
        audible.sendControlChange(intArg(a, 0), intArg(a, 1), intArg(a, 2));
        twin.sendControlChange(intArg(a, 0), intArg(a, 1), intArg(a, 2));
        return engine::HostValue{};
    });
    engine::HostBridge::instance().setBackend(std::move(registry));

    desktop::SongStarter starter(songId);
    Injector injector;
    std::mt19937 random(20261225);
    std::vector<Sample> samples;
    int lost = 0;  // presses whose sound never came
    // The smoke run proves the path works on a machine that may be busy with builds, where frames and the
    // audio thread can be late by seconds; the measuring run gives up on a note after half a second.
    const int64_t giveUpNs = smoke ? 5'000'000'000 : 500'000'000;
    const size_t fewestSamples = smoke ? 1 : 5;
    const desktop::LaneKeySet keys = desktop::kDefaultLaneKeys;
    auto keyOf = [&](int lane) { return keys[static_cast<size_t>(std::clamp(lane, 0, 3))]; };
    // The player: each tile's key goes down at a random moment of the frame before the one in which the
    // bot would touch it (so the game sees it in that frame or sooner), short tiles are let go at once,
    // long tiles held through their chain of port tiles.
    engine::RefPtr<ChordNode> pressed, held;
    int pressedLane = 0, heldLane = 0, pressFrames = 0;
    float lastBottom = 0;
    ChordNode* lastSeen = nullptr;
    bool finished = false;
    bool lostRun = false;
    auto upNow = [&](int lane) { injector.push(Clock::now(), keyOf(lane), false, nullptr); };

    host.setFrameHook([&](float dt) {
        starter.advance();
        if (probe.busy) {
            const int64_t now = nowNs();
            if (probe.soundNs.load() != 0) {
                const double pushed = double(probe.pushedNs.load());
                samples.push_back({(double(probe.noteOnNs.load()) - pushed) / 1e6,
                                   (double(probe.soundNs.load()) - pushed) / 1e6});
                twin.sendControlChange(probe.channel.load(), 120, 0);  // all sound off: silent for the next
                probe.busy = false;
            } else if (probe.pushedNs.load() != 0 && now - probe.pushedNs.load() > giveUpNs) {
                probe.armed.store(false);
                probe.listening.store(false);
                twin.sendControlChange(probe.channel.load(), 120, 0);
                ++lost;
                probe.busy = false;
            }
        }
        if (int(samples.size()) >= wanted && !finished) {
            finished = true;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        ChordLayer* layer = desktop::playfield::findChordLayer();
        if (smoke && samples.empty()) {
            // On a machine busy enough that a late key lost the run before a press was measured, play the
            // song again once the results show, rather than end the smoke run with nothing.
            if (layer && layer->getIsGameOver()) {
                lostRun = true;
            } else if (!layer && lostRun) {
                lostRun = false;
                starter = desktop::SongStarter(songId);
            }
        }
        if (!layer || !layer->getIsStarted() || layer->getIsGameOver() || layer->getIsPaused()) {
            return;
        }
        if (held) {
            if (desktop::playfield::chainBusy(held.get())) {
                ChordNode* port = desktop::playfield::waitingPort(held.get());
                if (port && port->getColIndex() != heldLane) {
                    const int from = heldLane;
                    heldLane = port->getColIndex();
                    injector.push(Clock::now(), keyOf(heldLane), true, nullptr);
                    upNow(from);
                }
                return;
            }
            upNow(heldLane);
            held = nullptr;
            return;
        }
        if (pressed) {
            if (!injector.idle()) {
                return;  // still to come
            }
            if (pressed->getIsPlayStarted()) {
                if (pressed->getIsLongTile()) {
                    held = pressed;
                    heldLane = pressedLane;
                } else {
                    upNow(pressedLane);
                }
                pressed = nullptr;
            } else if (++pressFrames > 2) {
                upNow(pressedLane);  // refused: let go and try again
                pressed = nullptr;
            }
            return;
        }
        ChordNode* next = desktop::playfield::nextChord(layer);
        if (!next || next->getIsPlayStarted() || !next->hasTouchListener()) {
            return;
        }
        const float unit = GameData::getInstance()->getBlockUnitHeight();
        const float bottom = layer->convertToWorldSpace(next->getPosition()).y;
        const float step = next == lastSeen ? std::max(0.0f, lastBottom - bottom) : 0.0f;
        lastSeen = next;
        lastBottom = bottom;
        if (bottom - step > 2.0f * unit) {
            return;  // not due in the next frame
        }
        pressed = next;
        pressedLane = next->getColIndex();
        pressFrames = 0;
        const auto delay =
            std::chrono::duration<double>(std::uniform_real_distribution<double>(0.0, dt)(random));
        std::atomic<int64_t>* stamp = nullptr;
        MIDINote* note = next->getStartMIDINode();
        if (!probe.busy && note != nullptr) {
            probe.busy = true;
            probe.pushedNs.store(0);
            probe.noteOnNs.store(0);
            probe.soundNs.store(0);
            probe.channel.store(note->channel);
            probe.key.store(note->note);
            probe.armed.store(true);
            stamp = &probe.pushedNs;
        }
        injector.push(Clock::now() + std::chrono::duration_cast<Clock::duration>(delay), keyOf(pressedLane),
                      true, stamp);
    });

    {
        GameApplication app;
        host.run(app);
        pressed = nullptr;
        held = nullptr;
        engine::Director::instance().reset();
        engine::TextureCache::instance().reset();
    }
    output.setPostMix(nullptr);
    engine::HostBridge::instance().setBackend(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);

    const double bufferMs = 1000.0 * output.bufferFrames() / rate;
    std::printf(
        "song %d, %zu presses measured (%d whose note never came), %d Hz, device buffer %d frames (%.1f "
        "ms)\n\n",
        songId, samples.size(), lost, rate, output.bufferFrames(), bufferMs);
    if (samples.size() < fewestSamples) {
        std::fprintf(stderr, "too few presses measured\n");
        return 1;
    }
    std::vector<double> toNoteOn, toSound;
    for (const Sample& s : samples) {
        toNoteOn.push_back(s.toNoteOn);
        toSound.push_back(s.toSound);
    }
    std::printf(
        "| from the key event entering the queue to | p50 ms | p90 ms | worst ms | p50 / 10 ms | worst / "
        "16.7 ms |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    auto row = [&](const char* what, const std::vector<double>& v, double add) {
        const double p50 = quantile(v, 0.5) + add, p90 = quantile(v, 0.9) + add,
                     worst = quantile(v, 1.0) + add;
        std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f |\n", what, p50, p90, worst, p50 / 10.0,
                    worst / (1000.0 / 60.0));
    };
    row("the note-on at the synthesizer", toNoteOn, 0.0);
    row("the first non-silent sample rendered", toSound, 0.0);
    row("... plus the device's buffer (heard)", toSound, bufferMs);
    return 0;
}
