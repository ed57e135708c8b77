/*
 * Turns a player's song file into either a catalogue description or playable bytes. Both routes
 * run one chain: size limit, unwrapping of a RIFF container, parsing, then melody preparation; the
 * first step to fail stops the rest. The remaining functions derive a title, an ID and a level
 * from the results, and none of them keeps state between calls.
 */
#include "songdata/SongsFolderReader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "midi/MIDIUtils.h"
#include "midi/MelodyChooser.h"
#include "midi/SmfDocument.h"

namespace {

uint32_t readLittleEndian32(const uint8_t* p) {
    // Each byte is widened before its shift; as a promoted int, a top byte of 0x80 or more would
    // reach the sign bit. Bytes 2C 01 00 00 give 300.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string fileStem(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    // Only the last extension goes: "a.b.mid" becomes "a.b", while ".mid" stays whole instead of
    // becoming empty.
    return std::string(dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot));
}

// "First" means file order, track by track, not the earliest in time.
std::string titleOf(const SmfDocument& doc, std::string_view fileName) {
    for (const SmfTrack& track : doc.tracks) {
        for (const SmfEvent& e : track.events) {
            if (e.isMeta(0x03)) {
                const std::span<const uint8_t> text = doc.payload(e);
                std::string title =
                    cleanTitleText(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
                if (!title.empty()) {
                    return title;
                }
                // Only the first track name counts; a later one names an instrument more often than not.
                return fileStem(fileName);
            }
        }
    }
    return fileStem(fileName);
}

bool prepare(std::span<const uint8_t> file, SmfDocument& doc, PreparedSong& song, std::string& reason) {
    // Measures the whole file, container included; exactly 4194304 bytes still pass.
    if (file.size() > kMaxOwnSongBytes) {
        reason = "larger than 4 MB";
        return false;
    }
    std::span<const uint8_t> midi;
    return midiBytesOf(file, midi, reason) && readSmf(midi, doc, reason) && prepareOwnSong(doc, song, reason);
}

}  // namespace

bool isOwnSongFileName(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    const std::string ext = lowerCase(fileName.substr(dot));
    return ext == ".mid" || ext == ".midi" || ext == ".kar" || ext == ".rmi";
}

bool midiBytesOf(std::span<const uint8_t> file, std::span<const uint8_t>& midi, std::string& reason) {
    // Input too short for the 12-byte RIFF header, or without its mark, passes through unchanged
    // and is left for readSmf to judge.
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0) {
        midi = file;
        return true;
    }
    if (std::memcmp(file.data() + 8, "RMID", 4) != 0) {
        reason = "not a MIDI file";
        return false;
    }
    size_t pos = 12;
    // Eight readable bytes are required for a chunk's name and length, which also keeps the
    // subtraction for `available` from wrapping.
    while (pos + 8 <= file.size()) {
        const uint32_t length = readLittleEndian32(file.data() + pos + 4);
        const size_t begin = pos + 8;
        const size_t available = file.size() - begin;
        if (std::memcmp(file.data() + pos, "data", 4) == 0) {
            // A length that runs past the end is cut to the bytes present, so a truncated file
            // still yields its data.
            midi = file.subspan(begin, std::min<size_t>(length, available));
            return true;
        }
        // Nothing can follow such a chunk, and leaving here keeps a huge length out of the
        // addition below.
        if (length >= available) {
            break;
        }
        // A chunk at 12 with length 5 has its body at 20, so the next header is at 20 + 5 + 1 =
        // 26.
        pos = begin + length + (length & 1);  // chunks are padded to even sizes
    }
    reason = "damaged: a RIFF MIDI file without MIDI data";
    return false;
}

uint64_t ownSongDigest(std::span<const uint8_t> bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        hash = (hash ^ b) * 0x100000001b3ull;
    }
    return hash;
}

bool describeOwnSong(std::span<const uint8_t> file, std::string_view fileName, OwnSongDescription& out,
                     std::string& reason) {
    out = OwnSongDescription{};
    SmfDocument doc;
    PreparedSong song;
    if (!prepare(file, doc, song, reason)) {
        return false;
    }
    // Taken over the file as stored, so an .rmi and the bare MIDI data inside it get different
    // digests.
    out.digest = ownSongDigest(file);
    out.title = titleOf(doc, fileName);
    out.melodyNotes = static_cast<int>(song.line.size());
    const double secondsPerTick = doc.openingSecondsPerTick();
    // Relies on a non-empty line from prepareOwnSong, since front() and back() need an element. 40
    // notes over 16 s give 2.5; a zero span gives 0 instead of a division by zero.
    const double span = double(song.line.back().end - song.line.front().start) * secondsPerTick;
    out.notesPerSecond = span > 0.0 ? out.melodyNotes / span : 0.0;
    // The product is the seconds in a quarter note, which holds two eighths: 0.5 s gives a speed
    // of 4.
    out.naturalSpeed = static_cast<float>(2.0 / (doc.ticksPerQuarter() * secondsPerTick));
    return true;
}

bool playableOwnSong(std::span<const uint8_t> file, std::vector<uint8_t>& out, std::string& reason) {
    SmfDocument doc;
    PreparedSong song;
    if (!prepare(file, doc, song, reason)) {
        return false;
    }
    // Reached only on success, so a failed call leaves the caller's `out` as it was.
    out = std::move(song.bytes);
    return true;
}

std::string cleanTitleText(std::string_view text, size_t maxChars) {
    std::string out;
    size_t chars = 0;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            length = 1;
            code = c;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return {};
        }
        if (i + length > text.size()) {
            return {};
        }
        for (size_t k = 1; k < length; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return {};
            }
            // Each continuation byte adds six bits: E4 BD A0 goes 0x4, 0x13D, 0x4F60.
            code = (code << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates, values past Unicode and control characters are not text.
        static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        // kLeast is indexed by sequence length: C0 AF decodes to 0x2F, below the 0x80 that two
        // bytes must reach, and is refused.
        if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || code < 0x20 ||
            (code >= 0x7F && code < 0xA0)) {
            return {};
        }
        // Past the limit, characters are still checked but no longer copied, so a bad byte
        // anywhere empties the title. The limit counts code points, so no sequence is split.
        if (chars < maxChars) {
            out.append(text.substr(i, length));
        }
        ++chars;
        i += length;
    }
    // Trimming follows the cut, so leading spaces use up part of maxChars.
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    return out;
}

int preferredOwnSongId(uint64_t digest) {
    // The range holds 1147483648 IDs, so the largest remainder lands exactly on INT_MAX. Digest
    // 1147483650 gives 1000000002.
    const uint64_t range = uint64_t(INT_MAX) - uint64_t(kOwnSongIdFirst) + 1;
    return static_cast<int>(uint64_t(kOwnSongIdFirst) + digest % range);
}

int ownSongLevel(double notesPerSecond, const std::vector<LevelSpeed>& levels) {
    const LevelSpeed* lowest = nullptr;
    const LevelSpeed* best = nullptr;
    for (const LevelSpeed& level : levels) {
        if (lowest == nullptr || level.initSpeed < lowest->initSpeed) {
            lowest = &level;
        }
        // At 2.5 notes per second, speeds 4, 5 and 6 halve to 2, 2.5 and 3, so the level with
        // speed 5 wins. The list may be in any order; equal speeds keep the first.
        if (level.initSpeed / 2.0 <= notesPerSecond &&
            (best == nullptr || level.initSpeed > best->initSpeed)) {
            best = &level;
        }
    }
    return best ? best->level : lowest ? lowest->level : 0;
}
