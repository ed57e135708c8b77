// Bytes -> MIDISong::Parse -> one whole pass of the melody cursor and of the song clock. Nothing may read
// outside the bytes, and both passes must end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/MessageBox.h"
#include "midi/MIDISong.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setMessageBoxHandler([](const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MIDISong song;
    if (song.Parse(data, size) != 1) {
        return 0;
    }
    song.Play();
    MIDINote on, off;
    const int melody = song.getMelodyListLength();
    int pairs = 0;
    for (int call = 0; call <= melody; ++call) {
        float gap = 0.0f;
        bool finished = false;
        if (song.nextVoilinNote(on, off, gap, finished) != 1 || finished) {
            break;
        }
        ++pairs;
    }
    if (pairs > song.getMelodyPairCount() || song.getMelodyCursor() > melody) {
        std::abort();
    }
    double last = 0.0;
    for (size_t t = 0; t < song.getTrackListSize(); ++t) {
        last = std::max(last, song.getTrack(t)->getLastEventTime());
    }
    // Events past a finished track's never-due time (1,000,000 s) never come due.
    const double end = std::min(last, 1e6) + 1.0;
    const double step = std::max(0.05, end / 256.0);
    bool done = false;
    for (double clock = 0.0; !done && clock <= end + step; clock += step) {
        done = song.PlayUpdate(step, true, true);
    }
    if (!done && last < 1e6) {
        std::abort();
    }
    song.StopAllTracks();
    return 0;
}
