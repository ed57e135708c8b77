// The real-world corpus: every file parses or fails cleanly (run under the sanitizers, nothing reads past
// a file's bytes), and for every file that parses the notes agree with an independent reader (libsmf) in
// track, tick, channel, key and velocity, and in time up to the whole-beats-per-minute tempo rounding.

#include <glib.h>
#include <gtest/gtest.h>
#include <smf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MidiTestSupport.h"
#include "midi/MIDISong.h"

using namespace miditest;

namespace {

namespace fs = std::filesystem;

fs::path corpusDir() {
    return fs::path(HQ_TESTDATA_DIR) / "midi";
}

std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(corpusDir(), error)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && ext != ".tsv" && ext != ".md" && ext != ".txt") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Note {
    size_t track;
    int64_t tick;
    double seconds;
    int status, channel, key, velocity;
};

std::vector<Note> ourNotes(const MIDISong& song) {
    std::vector<Note> notes;
    for (size_t t = 0; t < song.getTrackListSize(); ++t) {
        const MIDITrack* track = song.getTrack(t);
        for (size_t i = 0; i < track->getEventCount(); ++i) {
            if (auto* n = dynamic_cast<const MIDINote*>(track->getEvent(i))) {
                notes.push_back({t, n->absTick, n->time, n->status, n->channel, n->note, n->velocity});
            }
        }
    }
    return notes;
}

struct SmfDeleter {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};

std::vector<Note> libsmfNotes(smf_t* smf) {
    std::vector<Note> notes;
    for (int t = 1; t <= smf->number_of_tracks; ++t) {
        smf_track_t* track = smf_get_track_by_number(smf, t);
        for (int i = 1; track != nullptr && i <= track->number_of_events; ++i) {
            const smf_event_t* e = smf_track_get_event_by_number(track, i);
            if (e == nullptr || e->midi_buffer_length < 3) {
                continue;
            }
            const int status = e->midi_buffer[0] >> 4;
            if (status != 8 && status != 9) {
                continue;
            }
            const int velocity = e->midi_buffer[2];
            notes.push_back({size_t(t - 1), e->time_pulses, e->time_seconds,
                             status == 9 && velocity == 0 ? 8 : status, e->midi_buffer[0] & 0x0F,
                             e->midi_buffer[1], velocity});
        }
    }
    return notes;
}

/// libsmf aborts on some damaged files (an assertion), so it first reads each file in a child process.
bool libsmfSurvives(const Bytes& bytes) {
    const pid_t child = fork();
    if (child == 0) {
        smf_t* smf = smf_load_from_memory(bytes.data(), int(bytes.size()));
        _exit(smf != nullptr ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// libsmf misreads the length of meta events of 128 bytes or more (a two-byte length), and then the rest of
/// the track; such files are not compared.
bool hasLongMeta(const MIDISong& song) {
    for (size_t t = 0; t < song.getTrackListSize(); ++t) {
        const MIDITrack* track = song.getTrack(t);
        for (size_t i = 0; i < track->getEventCount(); ++i) {
            if (auto* meta = dynamic_cast<const MIDIMeta*>(track->getEvent(i)); meta && meta->length >= 128) {
                return true;
            }
        }
    }
    return false;
}

class MidiCorpusTest : public MidiFixture {
  protected:
    void SetUp() override {
        MidiFixture::SetUp();
        if (!fs::is_directory(corpusDir())) {
            GTEST_SKIP() << "no MIDI corpus at " << corpusDir() << "; skipping the real-world files";
        }
        // libsmf reports the oddities of damaged files through GLib; a file it complains about is one it
        // did not read whole (it truncates tracks), so it is not compared.
        g_log_set_handler(
            "libsmf", GLogLevelFlags(G_LOG_LEVEL_MASK),
            [](const gchar*, GLogLevelFlags level, const gchar*, gpointer complained) {
                if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_ERROR)) != 0) {
                    *static_cast<bool*>(complained) = true;
                }
            },
            &libsmfComplained_);
    }

    bool libsmfComplained_ = false;
};

TEST_F(MidiCorpusTest, EveryFileParsesOrFailsCleanly) {
    int parsed = 0;
    int failed = 0;
    for (const fs::path& path : corpusFiles()) {
        SCOPED_TRACE(path.filename().string());
        const Bytes bytes = readFile(path);
        // An exact-size private copy, so that the sanitizers see any read past the file's bytes.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() + 1]);
        if (!bytes.empty()) {
            std::memcpy(exact.get(), bytes.data(), bytes.size());
        }
        boxes_.clear();
        MIDISong song;
        const int result = song.Parse(exact.get(), bytes.size());
        if (result == 1) {
            ++parsed;
            EXPECT_TRUE(boxes_.empty());
            // Play it through to the end, melody cursor and song clock alike.
            song.Play();
            MIDINote on, off;
            int pairs = 0;
            for (int guard = 0; guard < 1000000; ++guard) {
                float gap = 0.0f;
                bool finished = false;
                if (song.nextVoilinNote(on, off, gap, finished) != 1 || finished) {
                    break;
                }
                ++pairs;
            }
            EXPECT_LE(pairs, song.getMelodyPairCount());
            // Events beyond the never-due time of a finished track (1,000,000 s) are never sent.
            double last = 0.0;
            for (size_t t = 0; t < song.getTrackListSize(); ++t) {
                last = std::max(last, song.getTrack(t)->getLastEventTime());
            }
            const double step = std::max(1.0, last / 1000.0);
            double clock = 0.0;
            while (!song.PlayUpdate(step, true, true) && clock <= std::min(last, 1e6) + step) {
                clock += step;
            }
            EXPECT_TRUE(song.PlayUpdate(0.0, true, true) || last >= 1e6);
        } else {
            ++failed;
            EXPECT_EQ(boxes_.size(), 1u);
            EXPECT_FALSE(song.isValid());
        }
    }
    EXPECT_GT(parsed, 0);
    std::printf("corpus: %d files parsed, %d failed cleanly\n", parsed, failed);
}

TEST_F(MidiCorpusTest, NotesAgreeWithAnIndependentReader) {
    int compared = 0;
    for (const fs::path& path : corpusFiles()) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        const Bytes bytes = readFile(path);
        MIDISong song;
        if (song.Parse(bytes) != 1 || song.isSMPTE()) {
            continue;
        }
        if (hasLongMeta(song)) {
            std::printf("corpus: %s: has a meta event libsmf misreads, not compared\n", name.c_str());
            continue;
        }
        if (!libsmfSurvives(bytes)) {
            std::printf("corpus: %s: libsmf cannot read it, not compared\n", name.c_str());
            continue;
        }
        libsmfComplained_ = false;
        std::unique_ptr<smf_t, SmfDeleter> smf(smf_load_from_memory(bytes.data(), int(bytes.size())));
        if (!smf || libsmfComplained_ || smf->number_of_tracks != int(song.getTrackListSize())) {
            std::printf("corpus: %s: libsmf does not read it alike, not compared\n", name.c_str());
            continue;
        }
        const std::vector<Note> ours = ourNotes(song);
        const std::vector<Note> theirs = libsmfNotes(smf.get());
        int slowest = 120;
        for (const MIDITempoChange& change : song.getTempoChanges()) {
            slowest = std::min(slowest, change.tempo);
        }
        ASSERT_EQ(ours.size(), theirs.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            const Note& a = ours[i];
            const Note& b = theirs[i];
            ASSERT_EQ(a.track, b.track) << i;
            ASSERT_EQ(a.tick, b.tick) << i;
            ASSERT_EQ(a.status, b.status) << i;
            ASSERT_EQ(a.channel, b.channel) << i;
            ASSERT_EQ(a.key, b.key) << i;
            ASSERT_EQ(a.velocity, b.velocity) << i;
            // Whole beats per minute run each tempo up to one beat per minute slow.
            ASSERT_NEAR(a.seconds, b.seconds, b.seconds / slowest + 1e-6) << i;
            ASSERT_GE(a.seconds + 1e-9, b.seconds) << i;
        }
        ++compared;
    }
    EXPECT_GT(compared, 0);
    std::printf("corpus: %d files agree with libsmf\n", compared);
}

}  // namespace
