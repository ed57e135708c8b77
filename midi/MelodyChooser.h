#pragma once
// Makes a player's own MIDI file playable: chooses the voice that carries the tune, reduces it to one line
// of notes and writes a file in which that line is the first track, on a string program, so that the
// game's reader takes it as the melody and every note of it becomes a tile. Packaged songs never pass
// through here.
//
// The melody (a voice is the notes of one channel within one track):
//  1. the voice of the first track whose last program change selects a string program (40-51, 55), on
//     that change's channel: the packaged songs' rule, and it keeps its program;
//  2. otherwise, of the voices with at least kMinMelodyNotes notes, never on the drum channel (10), those
//     whose track name says "melody", "lead" or "vocal" (any case) if there are any, and among them the one
//     with the highest mean pitch (the earliest on a tie); it plays on the violin (program 40);
//  3. otherwise the voice with the highest mean pitch among those with at least two notes (not drums).
// One line: of notes that start together only the highest is kept, and each note ends no later than the
// next one starts; notes of no length are dropped. The other notes of the voice stay in their track as
// accompaniment. The line moves to a channel that nothing else uses when its own channel is shared (or
// keeps it when none is free); its controllers and bends go with it; program changes on a channel the
// line keeps are removed from the other tracks, so the tiles always sound the line's program.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "midi/SmfDocument.h"

struct MelodyVoice {
    int track = -1;
    int channel = -1;
    int program = 40;  // what the line plays on
    int notes = 0;     // notes of the voice before the reduction
};

/// One note of a line: ticks [start, end).
struct LineNote {
    int64_t start = 0;
    int64_t end = 0;
    uint8_t key = 0;
    uint8_t velocity = 0;
};

struct PreparedSong {
    std::vector<uint8_t> bytes;  // a clean format 1 file, melody first
    MelodyVoice voice;
    std::vector<LineNote> line;  // the melody as it is played
    int channel = 0;             // the line's channel in the written file
};

constexpr int kMinMelodyNotes = 16;

/// The voice that carries the tune, or track -1 when no voice has two notes.
MelodyVoice chooseMelody(const SmfDocument& doc);

/// The notes of `notes` (any order, overlapping) as one line, in order.
std::vector<LineNote> reduceToOneLine(std::vector<LineNote> notes);

/// The playable file for `doc`; false with a reason ("no melody", "fewer than two melody notes", ...).
bool prepareOwnSong(const SmfDocument& doc, PreparedSong& out, std::string& reason);
