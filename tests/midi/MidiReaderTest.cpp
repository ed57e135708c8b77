// The Standard MIDI File reader: header and chunk checks, the event decoder, the event family and the
// choice of the melody track.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MidiTestSupport.h"
#include "midi/MIDISong.h"
#include "midi/MIDIUtils.h"

using namespace miditest;

namespace {

class MidiReaderTest : public MidiFixture {
  protected:
    int parse(const Bytes& bytes) { return song_.Parse(bytes.data(), bytes.size()); }

    MIDIEvent* event(size_t track, size_t index) { return song_.getTrack(track)->getEvent(index); }
    MIDINote* note(size_t track, size_t index) { return dynamic_cast<MIDINote*>(event(track, index)); }

    MIDISong song_;
};

// Each byte gives seven bits, and its top bit says that another follows: 0x81 0x00 is 1 * 128 + 0
// = 0x80. Five bytes starting with 0x81 give 1 << 28, since nothing stops the decoder at four. A
// number cut off by the end keeps the value read so far, leaves the pointer at the end and reports
// complete as false.
TEST(MidiBytesTest, VarLenAndByteOrder) {
    struct Case {
        Bytes bytes;
        uint32_t value;
        size_t used;
        bool complete;
    };
    const Case cases[] = {
        {{0x00}, 0, 1, true},
        {{0x7F, 0x55}, 0x7F, 1, true},
        {{0x81, 0x00}, 0x80, 2, true},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, 4, true},
        {{0x81, 0x80, 0x80, 0x80, 0x00}, 0x10000000, 5, true},  // no byte limit; high bits shift out
        {{0x81, 0x80}, 0x80, 2, false},                         // runs into the end
        {{}, 0, 0, false},
    };
    for (const Case& c : cases) {
        const unsigned char* p = c.bytes.data();
        // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails.
        bool complete = !c.complete;
        EXPECT_EQ(DecodeVarLen(&p, c.bytes.data() + c.bytes.size(), &complete), c.value);
        EXPECT_EQ(size_t(p - c.bytes.data()), c.used);
        EXPECT_EQ(complete, c.complete);
    }
    // Both swaps work in place. The short one touches just the first two bytes, so the long one
    // starts from 34 12 56 78 and ends at 78 56 12 34.
    unsigned char word[] = {0x12, 0x34, 0x56, 0x78};
    ChangeEndianShort(word);
    EXPECT_EQ(Bytes(word, word + 4), (Bytes{0x34, 0x12, 0x56, 0x78}));
    ChangeEndianLong(word);
    EXPECT_EQ(Bytes(word, word + 4), (Bytes{0x78, 0x56, 0x12, 0x34}));
}

// MakeTCHAR stops at 1023 characters and COPYTCHAR at one less than the given size, which leaves
// room for the terminator: size 4 keeps three. A byte becomes one wide character of the same
// number, so 0xE9 turns into U+00E9.
TEST(MidiBytesTest, WideTextIsBoundedAndTerminated) {
    std::string longText(3000, 'x');
    const wchar_t* wide = MakeTCHAR(reinterpret_cast<const unsigned char*>(longText.c_str()));
    EXPECT_EQ(std::wcslen(wide), 1023u);
    wchar_t small[4];
    COPYTCHAR(small, 4, MakeTCHAR(reinterpret_cast<const unsigned char*>("\xE9t\xE9 long")));
    EXPECT_EQ(std::wstring(small), std::wstring(L"\u00e9t\u00e9"));
}

TEST_F(MidiReaderTest, HeaderFailuresLeaveTheSongCleared) {
    const Bytes good = file(1, 480, {Track().on(0, 0, 60).off(10, 0, 60).end()});
    // Overwrites bytes in a copy of the good file. In the 14-byte header the tag is at offset 0,
    // the length at 4, the format at 8, the track count at 10 and the division at 12. A division
    // with its top bit set, as in 0xE7, means SMPTE time, and its second byte is then the ticks
    // per frame.
    auto with = [&](size_t offset, std::initializer_list<unsigned char> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(offset));
        return b;
    };
    const std::string notMidi = "This is not a MIDI file.";
    const struct {
        const char* name;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"empty", {}, notMidi},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!'}, notMidi},
        {"header cut", Bytes(good.begin(), good.begin() + 12), notMidi},
        {"wrong tag", with(0, {'M', 'T', 'r', 'k'}), notMidi},
        {"header length 7", with(4, {0, 0, 0, 7}), notMidi},
        {"format 2", with(8, {0, 2}), "This is not MIDI specification 0 or 1."},
        {"division 0", with(12, {0, 0}), notMidi},
        {"SMPTE with 0 ticks per frame", with(12, {0xE7, 0x00}), notMidi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        // A good parse comes first so that the song holds a track for the failing parse to clear.
        // It shows no message box, so the one counted below belongs to the failure.
        ASSERT_EQ(parse(good), 1);
        EXPECT_EQ(parse(c.bytes), 0);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].message, c.message);
        EXPECT_EQ(boxes_[0].title, "Error");
        EXPECT_EQ(song_.getTrackCount(), 0);
        EXPECT_EQ(song_.getTrackListSize(), 0u);
        EXPECT_EQ(song_.getMelodyTrack(), -1);
        EXPECT_FALSE(song_.isValid());
    }
}

TEST_F(MidiReaderTest, DamagedChunksFailCleanlyWithOneMessage) {
    const Bytes good = Track().program(0, 0, 40).on(0, 0, 60).off(96, 0, 60).end().chunk();
    // Wraps raw event bytes in a chunk whose length fits them, so the damage lies in the events
    // and not in the chunk header.
    auto trackOf = [](Bytes body) {
        Track t;
        t.body = std::move(body);
        return t.chunk();
    };
    const std::string notTrack = "This is not a MIDI track.";
    const std::string cutShort = "This MIDI track is cut short.";
    // The delta case puts its lone 0x81 after an end-of-track event: the reader goes on to the end
    // of the chunk by its length, so it still meets the unfinished delta. The running-status case
    // opens with 0x3C, a byte below 0x80 with no earlier status to repeat.
    const struct {
        const char* name;
        Bytes bytes;
        std::string message;
        // Counts the track where reading stopped as well as those read before it: with three
        // declared and one present, the missing second track is already in the list, so 2. A
        // header failure, by contrast, leaves no tracks.
        size_t tracksKept;
    } cases[] = {
        {"more tracks declared than present", file(1, 96, {good}, 3), notTrack, 2},
        {"chunk that is not a track", file(1, 96, {good, Track().end().chunk(-1, "Junk")}), notTrack, 2},
        {"chunk length past the end", file(0, 96, {Track().end().chunk(200)}), cutShort, 1},
        {"chunk header cut", file(0, 96, {Bytes(good.begin(), good.begin() + 6)}), notTrack, 1},
        {"delta cut", file(0, 96, {trackOf({0x00, 0xFF, 0x2F, 0x00, 0x81})}), cutShort, 1},
        {"note data cut", file(0, 96, {trackOf({0x00, 0x90, 0x3C})}), cutShort, 1},
        {"program data cut", file(0, 96, {trackOf({0x00, 0xC0})}), cutShort, 1},
        {"meta length past the chunk", file(0, 96, {trackOf({0x00, 0xFF, 0x01, 0x10, 'a', 'b'})}), cutShort,
         1},
        {"meta length cut", file(0, 96, {trackOf({0x00, 0xFF, 0x01, 0x83})}), cutShort, 1},
        {"meta type missing", file(0, 96, {trackOf({0x00, 0xFF})}), cutShort, 1},
        {"sysex length past the chunk", file(0, 96, {trackOf({0x00, 0xF0, 0x05, 0x7E, 0xF7})}), cutShort, 1},
        {"running status with no status before",
         file(0, 96, {trackOf({0x00, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00})}),
         "This MIDI track has an event without a status byte.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        EXPECT_EQ(parse(c.bytes), 0);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].message, c.message);
        EXPECT_EQ(boxes_[0].title, "Error");
        EXPECT_FALSE(song_.isValid());
        EXPECT_EQ(song_.getTrackListSize(), c.tracksKept);
        // Nothing was built from a file that did not read: playing it sends nothing and ends at once.
        song_.Play();
        EXPECT_TRUE(song_.PlayUpdate(1.0, true, true));
        EXPECT_TRUE(calls().empty());
    }
}

// The file mixes meta, tempo, program, sysex, pitch-bend and note events, with a running-status
// note-on of velocity 0, so the cuts fall inside all these kinds. Its last byte belongs to the
// last track, so even the longest prefix cuts a chunk short and must give 0 with one message.
TEST_F(MidiReaderTest, EveryPrefixOfAFileParsesOrFailsCleanly) {
    const Bytes full = file(1, 96,
                            {Track()
                                 .meta(0, 3, "Lead")
                                 .tempo(0, 500000)
                                 .program(0, 0, 40)
                                 .on(0, 0, 60)
                                 .sysex(0, {1, 2, 0xF7})
                                 .off(96, 0, 60)
                                 .raw(0, {0xE0, 0x00, 0x40})
                                 .end(),
                             Track().program(0, 1, 0).on(0, 1, 48).raw(48, {48, 0}).end()});
    ASSERT_EQ(parse(full), 1);
    for (size_t n = 0; n < full.size(); ++n) {
        boxes_.clear();
        // A private copy of exactly n bytes, so that the sanitizers see any read past them.
        std::unique_ptr<unsigned char[]> prefix(new unsigned char[n + 1]);
        std::memcpy(prefix.get(), full.data(), n);
        EXPECT_EQ(song_.Parse(prefix.get(), n), 0) << n;
        EXPECT_EQ(boxes_.size(), 1u) << n;
    }
}

TEST_F(MidiReaderTest, ParsingLeavesTheBytesUnchangedAndCanRepeat) {
    const Bytes bytes = file(0, 480, {Track().program(0, 0, 41).on(0, 0, 60).off(480, 0, 60).end()});
    // The byte-order helpers swap in place, so the comparison with a copy shows that Parse does
    // not turn bytes in the caller's own buffer.
    const Bytes copy = bytes;
    ASSERT_EQ(parse(bytes), 1);
    EXPECT_EQ(bytes, copy);
    ASSERT_EQ(parse(bytes), 1);
    // One note gives an on and an off. A list of 2 after the second parse, not 4, shows that Parse
    // starts a new list.
    EXPECT_EQ(song_.getMelodyListLength(), 2);
    EXPECT_EQ(song_.getMelodyPairCount(), 1);
}

TEST_F(MidiReaderTest, DecodesChannelEventsAndRunningStatus) {
    const Bytes bytes = file(0, 96,
                             {Track()
                                  .on(0, 2, 60, 100)
                                  .raw(10, {62, 90})       // running status: still a note-on
                                  .raw(10, {60, 0})        // running note-on with velocity 0: a note-off
                                  .raw(10, {62, 0x50})     // back to a note-on; the running status stayed 9
                                  .raw(0, {0x92, 62, 0})   // note-on velocity 0 with its own status byte
                                  .raw(0, {0xA2, 62, 33})  // key pressure
                                  .control(0, 2, 7, 99)    // control change
                                  .raw(0, {0xD2, 44})      // channel pressure
                                  .raw(0, {0xE2, 0x01, 0x40})  // pitch bend, bytes as they stand
                                  .program(0, 2, 19)
                                  .end()});
    ASSERT_EQ(parse(bytes), 1);
    MIDITrack* track = song_.getTrack(0);
    // Five notes come first, then key pressure, control change, channel pressure, pitch bend,
    // program change and end of track. They are kept in file order, which the indexes below rely
    // on.
    ASSERT_EQ(track->getEventCount(), 11u);
    EXPECT_EQ(track->getNoteEventCount(), 5);
    EXPECT_EQ(track->getOtherEventCount(), 6);
    EXPECT_TRUE(track->isChannelUsed(2));
    EXPECT_FALSE(track->isChannelUsed(0));

    // A note-on with velocity 0 is stored with status 8 while the running status stays 9; if the
    // stored value were carried on, the fourth note would come out as a note-off.
    const struct {
        int status, note, velocity;
    } notes[] = {{9, 60, 100}, {9, 62, 90}, {8, 60, 0}, {9, 62, 0x50}, {8, 62, 0}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        MIDINote* n = note(0, i);
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(n->IsNoteEv());
        EXPECT_EQ(n->status, notes[i].status);
        EXPECT_EQ(n->note, notes[i].note);
        EXPECT_EQ(n->velocity, notes[i].velocity);
        EXPECT_EQ(n->Channel(), 2);
    }
    // Deltas add up: 0 + 10 + 10 + 10 = 30. An eighth is half of the 96-tick quarter, so 10 ticks
    // are 10 * 2 / 96, about 0.208 eighths.
    EXPECT_EQ(note(0, 3)->absTick, 30);
    EXPECT_EQ(note(0, 3)->delta, 10);
    EXPECT_FLOAT_EQ(note(0, 3)->eighths, 10 * 2 / 96.0f);

    song_.Play();
    // Indexes 5 to 9 are the channel events that are not notes; the end of track at 10 has no
    // channel and answers 255. Pitch bend goes out as two separate data bytes, 0x01 and 0x40 (64),
    // not joined into one value.
    for (size_t i = 5; i < 10; ++i) {
        event(0, i)->SendMSG(song_.getSendBuffer());
    }
    EXPECT_EQ(calls(), (std::vector<std::string>{"sendPolyphonicKeyPressure 2,62,33",
                                                 "sendControlChange 2,7,99", "sendChannelPressure 2,44",
                                                 "sendPitchBend 2,1,64", "sendProgramChange 2,19"}));
    EXPECT_EQ(event(0, 10)->Channel(), 255);
    EXPECT_FALSE(event(0, 10)->IsNoteEv());
}

TEST_F(MidiReaderTest, SystemAndMetaEvents) {
    const std::string longText(200, 't');
    const Bytes bytes = file(0, 96,
                             {Track()
                                  .meta(0, 3, "Fiddle")
                                  .meta(0, 4, "Violin")
                                  .meta(0, 1, longText)  // two-byte length
                                  .on(0, 0, 60)
                                  .sysex(5, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
                                  .raw(0, {0xF7, 0x01, 0x42})
                                  .tempo(0, 500000)
                                  .raw(0, {0x06, 0x00})  // running status after a meta: status 15 again
                                  .end()});
    ASSERT_EQ(parse(bytes), 1) << (boxes_.empty() ? "" : boxes_[0].message);
    MIDITrack* track = song_.getTrack(0);
    EXPECT_EQ(std::wstring(track->getName()), L"Fiddle");
    EXPECT_EQ(std::wstring(track->getInstrument()), L"Violin");
    // Set Tempo is no event; the array holds exactly the counted events.
    ASSERT_EQ(track->getEventCount(), size_t(track->getOtherEventCount() + track->getNoteEventCount()));
    // The eight are name, instrument, text, note, sysex, escape, marker and end of track. The
    // tempo goes into the song's tempo changes instead, so the marker written after it has index
    // 6.
    ASSERT_EQ(track->getEventCount(), 8u);
    auto* text = dynamic_cast<MIDIMeta*>(event(0, 2));
    ASSERT_NE(text, nullptr);
    // 200 is over 127, so the file holds the length as 0x81 0x48 (128 + 72). Both bytes must be
    // consumed, or the text and what follows it would shift.
    EXPECT_EQ(text->length, 200);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->data), 200), longText);
    EXPECT_EQ(note(0, 3)->note, 60);
    auto* sysex = dynamic_cast<MIDISystem*>(event(0, 4));
    ASSERT_NE(sysex, nullptr);
    EXPECT_EQ(sysex->status, 0xF0);
    EXPECT_EQ(sysex->length, 5);
    EXPECT_EQ(sysex->data[0], 0x7E);
    auto* escape = dynamic_cast<MIDISystem*>(event(0, 5));
    ASSERT_NE(escape, nullptr);
    EXPECT_EQ(escape->status, 0xF7);
    // The marker has no 0xFF of its own: the bytes 06 00 after the tempo are read as type and
    // length under the status kept from it.
    auto* marker = dynamic_cast<MIDIMeta*>(event(0, 6));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->metaType, 0x06);
    EXPECT_EQ(marker->length, 0);
    EXPECT_EQ(song_.getLargestMetaLength(), 200);
    EXPECT_EQ(song_.getTempoChangeCount(), 1);
}

TEST_F(MidiReaderTest, LongNamesAreCutTo255Characters) {
    // 300 characters are well under the 1023 that MakeTCHAR allows, so the cut to 255 is the track
    // name's own limit.
    const Bytes bytes = file(0, 96, {Track().meta(0, 3, std::string(300, 'n')).end()});
    ASSERT_EQ(parse(bytes), 1);
    EXPECT_EQ(std::wcslen(song_.getTrack(0)->getName()), 255u);
}

// Programs 40, 41, 48 and 55 count as strings while 39 and 52 do not, so the set is not one
// unbroken range. A track without a program change stays on program 0.
TEST_F(MidiReaderTest, MelodyTrackIsTheFirstThatEndsOnAStringProgram) {
    struct Case {
        const char* name;
        std::vector<int> programs;  // one per track; -1 for none
        int melodyTrack;
    };
    const Case cases[] = {
        {"first string track wins", {48, 40}, 0},     {"piano then viola", {0, 41}, 1},
        {"orchestra hit counts", {-1, 55}, 1},        {"no string program", {0, 52}, -1},
        {"program 39 is not a string", {39, -1}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> chunks;
        // Track i uses channel i and plays key 60 + i after its program change, so a key in the
        // melody list tells which track it came from.
        for (size_t i = 0; i < c.programs.size(); ++i) {
            Track t;
            t.on(0, int(i), 50);  // before any program change: program 0, never melody
            t.off(10, int(i), 50);
            if (c.programs[i] >= 0) {
                t.program(0, int(i), c.programs[i]);
            }
            t.on(0, int(i), 60 + int(i)).off(10, int(i), 60 + int(i)).end();
            chunks.push_back(t.chunk());
        }
        ASSERT_EQ(parse(file(1, 96, chunks)), 1);
        EXPECT_EQ(song_.getMelodyTrack(), c.melodyTrack);
        if (c.melodyTrack < 0) {
            EXPECT_EQ(song_.getMelodyListLength(), 0);
            continue;
        }
        ASSERT_EQ(song_.getMelodyListLength(), 2);
        for (MIDINote* n : song_.getMelodyList()) {
            EXPECT_EQ(n->note, 60 + c.melodyTrack);
            EXPECT_TRUE(n->isMelody);
            EXPECT_EQ(n->program, c.programs[size_t(c.melodyTrack)]);
        }
        EXPECT_FALSE(note(size_t(c.melodyTrack), 0)->isMelody);  // the note before the program change
    }
}

TEST_F(MidiReaderTest, ATrackThatLeavesTheStringsKeepsItsNotes) {
    // Track 0 plays a violin phrase and then switches to piano; track 1 is the viola melody. Only the viola
    // notes form the melody, in their own order.
    const Bytes bytes = file(1, 96,
                             {Track().program(0, 0, 40).on(0, 0, 70).off(96, 0, 70).program(0, 0, 0).end(),
                              Track().program(0, 1, 41).on(0, 1, 60).off(96, 1, 60).end()});
    ASSERT_EQ(parse(bytes), 1);
    EXPECT_EQ(song_.getMelodyTrack(), 1);
    ASSERT_EQ(song_.getMelodyListLength(), 2);
    EXPECT_EQ(song_.getMelodyList()[0]->note, 60);
    // The flag is false although this note was played on program 40: the track has left the
    // strings by its end, and that takes its notes out of the melody.
    EXPECT_FALSE(note(0, 1)->isMelody);
}

// A melody note-on goes out louder: 100 becomes 110, while 117 and 120 both stop at 127, the top
// of the MIDI range. The note-off keeps its velocity of 5, and the 120 on the other track, which
// is not melody, goes out unchanged.
TEST_F(MidiReaderTest, NoteMessagesAndMelodyVelocities) {
    const Bytes bytes = file(1, 96,
                             {Track()
                                  .program(0, 0, 40)
                                  .on(0, 0, 60, 120)
                                  .on(0, 0, 61, 100)
                                  .on(0, 0, 62, 117)
                                  .off(10, 0, 60, 5)
                                  .end(),
                              Track().on(0, 1, 50, 120).end()});
    ASSERT_EQ(parse(bytes), 1);
    for (size_t i = 1; i <= 4; ++i) {
        note(0, i)->SendMSG(nullptr);
    }
    note(1, 0)->SendMSG(nullptr);
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"sendNoteOn 0,60,127", "sendNoteOn 0,61,110", "sendNoteOn 0,62,127",
                                        "sendNoteOff 0,60,5", "sendNoteOn 1,50,120"}));
}

TEST_F(MidiReaderTest, CloneCopiesTheNoteButNotItsMelodyFlagOrTick) {
    const Bytes bytes = file(0, 96, {Track().program(0, 3, 40).on(48, 3, 64, 90).off(96, 3, 64).end()});
    ASSERT_EQ(parse(bytes), 1);
    MIDINote* original = note(0, 1);
    ASSERT_TRUE(original->isMelody);
    // The clone is a new object that the caller owns, so a unique_ptr holds it.
    std::unique_ptr<MIDINote> copy(original->clone());
    EXPECT_NE(copy.get(), original);
    EXPECT_EQ(copy->status, original->status);
    EXPECT_EQ(copy->time, original->time);
    EXPECT_EQ(copy->channel, 3);
    EXPECT_EQ(copy->note, 64);
    EXPECT_EQ(copy->velocity, 90);
    EXPECT_EQ(copy->program, 40);
    EXPECT_EQ(copy->delta, 48);
    EXPECT_EQ(copy->eighths, 1.0f);
    EXPECT_FALSE(copy->isMelody);
    EXPECT_EQ(copy->absTick, -1);
    // Without the melody flag the clone goes out at its own velocity.
    copy->SendMSG(nullptr);
    EXPECT_EQ(calls(), std::vector<std::string>{"sendNoteOn 3,64,90"});
}

TEST_F(MidiReaderTest, TraceLines) {
    // The trace is written during Parse, so the capture has to start before it.
    captureLog();
    const Bytes bytes = file(0, 480,
                             {Track()
                                  .meta(0, 3, "Strings")
                                  .program(0, 0, 48)
                                  .on(480, 0, 0x3C, 0x64)
                                  .control(0, 0, 7, 100)
                                  .sysex(0, {1, 0xF7})
                                  .end()});
    ASSERT_EQ(parse(bytes), 1);
    // Statuses, keys and data values are printed in hex and channels count from 1: 30 is program
    // 48, 3c is key 60 and 64 is velocity 100. At the default tempo the 480 ticks before the note
    // are half a second.
    for (const char* line : {
             "Track Name: Strings",
             "End of Track, tracks used: 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
             "\nTrack: 0",
             "Single Param Event  Time: 0.000000 Status: c Channel: 1 Param1: 30",
             "Note Event  Time: 0.500000 Status: 9 Channel: 1 Note: 3c Volume: 64",
             "Double Param Event  Time: 0.500000 Status: b Channel: 1 Param1: 7 Param2: 64",
             "System Exclusive  Time: 0.500000 Status: f0 Length: 2",
             "Meta Event  Time: 0.500000 Event: 2f Length: 0",
         }) {
        EXPECT_TRUE(logged(line)) << line;
    }
}

TEST_F(MidiReaderTest, NextEventWithoutDecodingIsRefused) {
    ASSERT_EQ(parse(file(0, 96, {Track().on(0, 0, 60).end()})), 1);
    MIDITrack* track = song_.getTrack(0);
    // After the reset, the event at the read position has not been decoded yet, so NextEvent
    // refuses to step over it. A caller that walks a track by hand must decode an event before
    // moving on to the next.
    track->ResetTrack();
    EXPECT_EQ(track->NextEvent(), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].message, "Current parsing position has not been decoded");
    EXPECT_EQ(boxes_[0].title, "Error");
}

TEST_F(MidiReaderTest, ZeroTracksAndTrailingBytesAreFine) {
    // No tracks declared and none present make a valid, empty song; declaring more tracks than the
    // file holds is what fails.
    ASSERT_EQ(parse(file(1, 480, {}, 0)), 1);
    EXPECT_TRUE(song_.isValid());
    EXPECT_EQ(song_.getTrackCount(), 0);
    Bytes extra = file(0, 96, {Track().on(0, 0, 60).end()});
    // Reading stops after the declared number of tracks, so a stray byte behind the last chunk is
    // not taken for another chunk header.
    extra.push_back(0x00);
    EXPECT_EQ(parse(extra), 1);
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
