// Preparing a player's own file: which voice becomes the melody, the one-line reduction, and the written
// file as the game's reader sees it (melody first, on its program, every line note a tile, the rest of the
// music left to the accompaniment).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/MIDISong.h"
#include "midi/MelodyChooser.h"
#include "midi/SmfDocument.h"
#include "support/SmfWriter.h"

using hqtest::smf::Bytes;
using hqtest::smf::Track;

namespace {

/// `count` notes of `key` on channel `ch`, a quarter each (division 480).
Track notes(int ch, int key, int count, const char* name = nullptr, int program = -1) {
    Track t;
    if (name != nullptr) {
        t.meta(0, 0x03, name);
    }
    if (program >= 0) {
        t.program(0, ch, program);
    }
    for (int i = 0; i < count; ++i) {
        t.on(0, ch, key).off(480, ch, key);
    }
    return t.end();
}

MelodyVoice choose(const Bytes& file) {
    SmfDocument doc;
    std::string reason;
    EXPECT_TRUE(readSmf(file, doc, reason)) << reason;
    return chooseMelody(doc);
}

}  // namespace

TEST(MelodyChooserTest, ChoosesTheVoiceThatCarriesTheTune) {
    struct Case {
        const char* what;
        Bytes file;
        int track, channel, program;
    };
    const Case cases[] = {
        {"a string track wins, with its program, even when low and short",
         hqtest::smf::file(1, 480, {notes(0, 80, 20, nullptr, 0), notes(1, 40, 3, nullptr, 42)}), 1, 1, 42},
        {"a track named lead beats a higher one",
         hqtest::smf::file(1, 480, {notes(0, 84, 20, "Piano"), notes(1, 60, 20, "Lead Synth")}), 1, 1, 40},
        {"else the highest mean pitch among voices of 16 notes or more",
         hqtest::smf::file(1, 480, {notes(0, 50, 20), notes(1, 72, 20), notes(2, 90, 10)}), 1, 1, 40},
        {"never the drum channel", hqtest::smf::file(1, 480, {notes(9, 90, 30), notes(0, 60, 20)}), 1, 0, 40},
        {"short files: the highest voice of two notes or more",
         hqtest::smf::file(1, 480, {notes(0, 50, 3), notes(1, 70, 2), notes(2, 99, 1)}), 1, 1, 40},
    };
    for (const Case& c : cases) {
        const MelodyVoice voice = choose(c.file);
        EXPECT_EQ(voice.track, c.track) << c.what;
        EXPECT_EQ(voice.channel, c.channel) << c.what;
        EXPECT_EQ(voice.program, c.program) << c.what;
    }
    // Format 0: voices are channels of the one track.
    Track mixed;
    for (int i = 0; i < 20; ++i) {
        mixed.on(0, 0, 48).on(0, 3, 76).off(480, 0, 48).off(0, 3, 76);
    }
    const MelodyVoice voice = choose(hqtest::smf::file(0, 480, {mixed.end()}));
    EXPECT_EQ(voice.track, 0);
    EXPECT_EQ(voice.channel, 3);
    EXPECT_EQ(choose(hqtest::smf::file(1, 480, {notes(9, 40, 30), notes(0, 60, 1)})).track, -1);
}

TEST(MelodyChooserTest, OneLineKeepsTheHighestOfAChordAndEndsEachNoteAtTheNext) {
    const std::vector<LineNote> notes = {
        {0, 480, 60, 90},     {0, 480, 64, 90}, {0, 480, 67, 90},  // a chord: 67 stays
        {240, 960, 72, 90},  // legato overlap: the chord note ends at 240
        {960, 960, 74, 90},  // no length: dropped
        {1200, 1440, 71, 90},
    };
    const std::vector<LineNote> line = reduceToOneLine(notes);
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0].key, 67);
    EXPECT_EQ(line[0].end, 240);
    EXPECT_EQ(line[1].key, 72);
    EXPECT_EQ(line[1].end, 960);
    EXPECT_EQ(line[2].start, 1200);
    EXPECT_EQ(line[2].end, 1440);
}

TEST(MelodyChooserTest, PreparedFileGivesEveryLineNoteATileAndKeepsTheRestAsAccompaniment) {
    // A piano track holding the tune over chords, plus a bass: the tune's chords and overlaps would lose
    // most notes to the game's melody cursor.
    Track conductor;
    conductor.meta(0, 0x03, "My Song").tempo(0, 600000).end();  // 100 bpm
    Track piano;
    piano.program(0, 0, 0);
    for (int i = 0; i < 20; ++i) {
        const int key = 72 + i % 5;
        piano.on(0, 0, 48).on(0, 0, key).control(120, 0, 64, 127);  // a pedal inside the note
        piano.off(360, 0, 48).on(0, 0, key + 2);                    // legato: the next note starts first
        piano.off(0, 0, key).off(480, 0, key + 2);
    }
    Track bass;
    bass.program(0, 1, 33);
    for (int i = 0; i < 10; ++i) {
        bass.on(0, 1, 36).off(960, 1, 36);
    }
    SmfDocument doc;
    std::string reason;
    const Bytes file = hqtest::smf::file(1, 480, {conductor, piano.end(), bass.end()});
    ASSERT_TRUE(readSmf(file, doc, reason)) << reason;
    PreparedSong prepared;
    ASSERT_TRUE(prepareOwnSong(doc, prepared, reason)) << reason;
    EXPECT_EQ(prepared.voice.track, 1);
    EXPECT_EQ(prepared.line.size(), 40u);
    EXPECT_NE(prepared.channel, 0);  // the chord notes stay on the piano's channel, so the line moved

    auto* song = new MIDISong();
    ASSERT_EQ(song->Parse(prepared.bytes), 1);
    EXPECT_EQ(song->getMelodyTrack(), 0);
    EXPECT_EQ(song->getMelodyPairCount(), 40);
    MIDITrack* melody = song->getTrack(0);
    ASSERT_NE(melody, nullptr);
    int pedals = 0;
    int programs = 0;
    for (size_t i = 0; i < melody->getEventCount(); ++i) {
        MIDIEvent* e = melody->getEvent(i);
        if (auto* single = dynamic_cast<MIDIChanSingle*>(e)) {
            programs += single->status == kStatusProgramChange && single->data1 == 40;
        }
        if (auto* dbl = dynamic_cast<MIDIChanDouble*>(e)) {
            pedals += dbl->data1 == 64 && dbl->channel == prepared.channel;
        }
    }
    EXPECT_EQ(programs, 1);
    EXPECT_EQ(pedals, 20);  // the line's expression goes with it
    // The chord notes (48) stay in the piano track (after the melody and the conductor); the tune's do not.
    int chordNotes = 0, tuneNotes = 0;
    for (size_t i = 0; i < song->getTrack(2)->getEventCount(); ++i) {
        if (auto* note = dynamic_cast<MIDINote*>(song->getTrack(2)->getEvent(i)); note && note->isNoteOn()) {
            (note->note == 48 ? chordNotes : tuneNotes) += 1;
        }
    }
    EXPECT_EQ(chordNotes, 20);
    EXPECT_EQ(tuneNotes, 0);
    // Every pair is a tile of its own note's length; none overlaps the next.
    song->Ready();
    int64_t lastEnd = -1;
    for (int i = 0; i < 40; ++i) {
        MIDINote on, off;
        float gap = 0.0f;
        bool finished = false;
        ASSERT_EQ(song->nextVoilinNote(on, off, gap, finished), 1) << i;
        EXPECT_GE(on.absTick, lastEnd) << i;
        EXPECT_GT(song->noteEighths(on, off), 0.0f) << i;
        lastEnd = off.absTick;
        EXPECT_EQ(finished, i == 39);
    }
    song->release();
}

TEST(MelodyChooserTest, ALineOnAChannelOfItsOwnKeepsItAndNothingElseChangesItsProgram) {
    Track strings;
    strings.program(0, 2, 0).program(0, 2, 48);  // ends on string ensemble, channel 3
    for (int i = 0; i < 20; ++i) {
        strings.on(0, 2, 70).off(480, 2, 70);
    }
    Track band = notes(0, 50, 20, nullptr, 1);
    SmfDocument doc;
    std::string reason;
    const Bytes file = hqtest::smf::file(1, 480, {band, strings.end()});
    ASSERT_TRUE(readSmf(file, doc, reason));
    PreparedSong prepared;
    ASSERT_TRUE(prepareOwnSong(doc, prepared, reason)) << reason;
    EXPECT_EQ(prepared.channel, 2);
    auto* song = new MIDISong();
    ASSERT_EQ(song->Parse(prepared.bytes), 1);
    std::vector<int> programsOnLine;
    for (size_t t = 0; t < song->getTrackListSize(); ++t) {
        for (size_t i = 0; i < song->getTrack(t)->getEventCount(); ++i) {
            auto* single = dynamic_cast<MIDIChanSingle*>(song->getTrack(t)->getEvent(i));
            if (single && single->status == kStatusProgramChange && single->channel == 2) {
                programsOnLine.push_back(single->data1);
            }
        }
    }
    EXPECT_EQ(programsOnLine, (std::vector<int>{48}));
    EXPECT_EQ(song->getMelodyPairCount(), 20);
    song->release();
}

TEST(MelodyChooserTest, ReadingFailsWithAReasonOnlyWhereAFileHasNoMeaning) {
    struct Case {
        const char* what;
        Bytes file;
        bool reads;
        const char* reason;
    };
    Track cut;
    cut.on(0, 0, 60).raw(0, {0x80});  // cut off inside the last event
    Track orphan;
    orphan.raw(0, {0x3C, 0x40});
    Track junk;
    const Bytes junkChunk = junk.end().chunk(-1, "Junk");
    const Case cases[] = {
        {"not MIDI", Bytes{'R', 'I', 'F', 'F'}, false, "not a MIDI file"},
        {"format 2", hqtest::smf::file(2, 480, {notes(0, 60, 2)}), false,
         "format 2 (separate patterns) is not played"},
        {"no division", hqtest::smf::file(1, 0, {notes(0, 60, 2)}), false, "damaged: no time division"},
        {"data without status", hqtest::smf::file(0, 480, {orphan}), false,
         "damaged: a data byte without a status byte"},
        {"no tracks", hqtest::smf::file(1, 480, std::vector<Bytes>{}), false, "damaged: no track"},
        {"cut off: the track ends there", hqtest::smf::file(0, 480, {cut}), true, ""},
        {"unknown chunks are skipped", hqtest::smf::file(1, 480, {junkChunk, notes(0, 60, 2).chunk()}, 1),
         true, ""},
    };
    for (const Case& c : cases) {
        SmfDocument doc;
        std::string reason;
        EXPECT_EQ(readSmf(c.file, doc, reason), c.reads) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
}
