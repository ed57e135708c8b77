// Bytes -> the songs-folder reader: a file is described or skipped with a reason; a described file's
// playable form must parse with the game's reader, with the melody first and exactly the line's notes as
// pairs. Nothing may read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/MessageBox.h"
#include "midi/MIDISong.h"
#include "songdata/SongsFolderReader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setMessageBoxHandler([](const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    OwnSongDescription description;
    std::string reason;
    if (!describeOwnSong(file, "fuzz.mid", description, reason)) {
        if (reason.empty()) {
            std::abort();
        }
        return 0;
    }
    std::vector<uint8_t> playable;
    if (!playableOwnSong(file, playable, reason)) {
        std::abort();  // described files play
    }
    MIDISong song;
    if (song.Parse(playable) != 1 || song.getMelodyTrack() != 0 ||
        song.getMelodyPairCount() != description.melodyNotes || description.melodyNotes < 2) {
        std::abort();
    }
    return 0;
}
