#pragma once
// The player's own songs: pure functions from a file's bytes to what the catalogue shows of it, and to the
// bytes the game plays. A file is a Standard MIDI File (".mid", ".midi", ".kar") or a RIFF ".rmi" whose
// MIDI data sits in its "data" chunk, of at most kMaxOwnSongBytes. The melody is chosen and made one line
// by midi/MelodyChooser.h.
//
// Identity: the song ID comes from a 64-bit FNV-1a digest of the file's bytes, so it survives restarts and
// renames and changes when the music does; IDs lie in [kOwnSongIdFirst, INT32_MAX], above every packaged
// ID. Files with the same bytes are one song (the first by file name); two digests that land on one ID are
// told apart deterministically: in digest order each takes the next free ID.
// Title: the first track name of the file when it is clean UTF-8 text without control characters (MIDI
// texts are often Latin-1 or GBK, which would show as garbage), trimmed and at most 60 characters;
// otherwise the file name without its extension.
// Level: the melody's notes per second at the opening tempo, against the catalogue's levels: the highest
// level whose starting speed (eighth notes per second) over two is no more than that, else the lowest.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kMaxOwnSongBytes = 4u * 1024u * 1024u;
constexpr int kOwnSongIdFirst = 1000000000;

/// What the catalogue keeps of one own song.
struct OwnSongDescription {
    uint64_t digest = 0;
    std::string title;
    int melodyNotes = 0;
    double notesPerSecond = 0.0;  // at the opening tempo
    float naturalSpeed = 0.0f;    // eighth notes per second at the opening tempo
};

/// True for the names of files the songs folder reads (".mid", ".midi", ".kar", ".rmi", any case).
bool isOwnSongFileName(std::string_view fileName);

/// The MIDI bytes of a file: the file itself, or the "data" chunk of a RIFF MIDI file. False with a reason.
bool midiBytesOf(std::span<const uint8_t> file, std::span<const uint8_t>& midi, std::string& reason);

/// 64-bit FNV-1a of the bytes.
uint64_t ownSongDigest(std::span<const uint8_t> bytes);

/// Describes a file; false with the reason it is skipped ("not a MIDI file", "no melody", "fewer than two
/// melody notes", "larger than 4 MB", "damaged: ...").
bool describeOwnSong(std::span<const uint8_t> file, std::string_view fileName, OwnSongDescription& out,
                     std::string& reason);

/// The file as the game plays it (melody first, one line, on a string program); false with a reason.
bool playableOwnSong(std::span<const uint8_t> file, std::vector<uint8_t>& out, std::string& reason);

/// `text` when it is clean, printable UTF-8 (trimmed, at most `maxChars` characters), else empty.
std::string cleanTitleText(std::string_view text, size_t maxChars = 60);

/// The ID a digest asks for.
int preferredOwnSongId(uint64_t digest);

struct LevelSpeed {
    int level = 0;
    float initSpeed = 0.0f;
};
/// The level for a melody of `notesPerSecond` (0 when there are no levels).
int ownSongLevel(double notesPerSecond, const std::vector<LevelSpeed>& levels);
