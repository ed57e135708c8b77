/*
 * Picks one voice of a parsed song, thins it to a single line of notes and writes a new song with
 * that line as its first track. chooseMelody names a track and channel, voiceNotes pairs that
 * voice's note-ons with their note-offs, and lineIndices decides which notes survive.
 * prepareOwnSong runs these in turn, takes the surviving notes' events out of their old track,
 * finds a channel for them and hands all tracks to writeSmf. lineIndices serves both the reduction
 * and the removal, so the notes written and the events removed are the same set.
 */
#include "midi/MelodyChooser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <string_view>

#include "midi/MIDISong.h"

namespace {

constexpr int kDrumChannel = 9;
constexpr int kViolin = 40;
constexpr int64_t kLongestTick = 0x0FFFFFFF;  // the largest delta a file can write

/// A note of a voice with the events that make it.
struct PairedNote {
    // The two indices are positions in the track's events; prepareOwnSong uses them to remove
    // exactly the events of the notes that moved into the line.
    LineNote note;
    size_t onIndex = 0;
    size_t offIndex = SIZE_MAX;  // SIZE_MAX: never ended, runs to the end of the track
};

// Pairs first in, first out per key: with note-ons of key 60 at ticks 0 and 10 and note-offs at 20
// and 30, the notes are 0-20 and 10-30. Notes come out in note-on order. A note-off with no
// sounding note of its key is ignored.
std::vector<PairedNote> voiceNotes(const SmfTrack& track, int channel) {
    std::vector<PairedNote> notes;
    std::array<std::deque<size_t>, 128> open;  // indices into `notes` of sounding notes, per key
    for (size_t i = 0; i < track.events.size(); ++i) {
        const SmfEvent& e = track.events[i];
        if (!e.isChannelMessage() || e.channel() != channel) {
            continue;
        }
        if (e.isNoteOn()) {
            PairedNote note;
            // The track's end stands as the note's end until a note-off replaces it.
            note.note = {e.tick, track.endTick, e.data1, e.data2};
            note.onIndex = i;
            open[e.data1].push_back(notes.size());
            notes.push_back(note);
        } else if (e.isNoteOff() && !open[e.data1].empty()) {
            PairedNote& note = notes[open[e.data1].front()];
            open[e.data1].pop_front();
            note.note.end = e.tick;
            note.offIndex = i;
        }
    }
    return notes;
}

/// Indices of the notes that make the line, in playing order (see reduceToOneLine).
std::vector<size_t> lineIndices(const std::vector<LineNote>& notes) {
    std::vector<size_t> order;
    for (size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].end > notes[i].start) {
            order.push_back(i);
        }
    }
    // Putting the higher key first within a start tick lets the loop below keep just the first
    // note of each tick: keys 60, 64 and 67 at tick 0 leave 67. For equal keys the stable sort
    // keeps the one listed first.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (notes[a].start != notes[b].start) {
            return notes[a].start < notes[b].start;
        }
        return notes[a].key > notes[b].key;
    });
    std::vector<size_t> kept;
    for (size_t i : order) {
        if (kept.empty() || notes[kept.back()].start != notes[i].start) {
            kept.push_back(i);
        }
    }
    return kept;
}

// Uses only the first event of meta type 3, even if its text is empty, and returns an empty string
// when there is none. Bytes are read as uint8_t because tolower must not be given a negative
// value.
std::string lowerName(const SmfDocument& doc, const SmfTrack& track) {
    for (const SmfEvent& e : track.events) {
        if (e.isMeta(0x03)) {
            std::string name;
            for (uint8_t c : doc.payload(e)) {
                name.push_back(static_cast<char>(std::tolower(c)));
            }
            return name;
        }
    }
    return {};
}

bool namesTheTune(const std::string& name) {
    for (std::string_view word : {"melody", "lead", "vocal"}) {
        if (name.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

struct VoiceStats {
    int track;
    int channel;
    int notes = 0;
    double pitchSum = 0.0;
    bool named = false;
    double meanPitch() const { return notes > 0 ? pitchSum / notes : 0.0; }
};

}  // namespace

// Tries the program rule over all tracks first and measures pitch only if no track passes it. With
// no usable voice it returns the default MelodyVoice, whose track of -1 prepareOwnSong tests for.
MelodyVoice chooseMelody(const SmfDocument& doc) {
    for (size_t t = 0; t < doc.tracks.size(); ++t) {
        const SmfEvent* lastProgram = nullptr;
        for (const SmfEvent& e : doc.tracks[t].events) {
            if (e.isChannelMessage() && e.kind() == 12) {
                lastProgram = &e;
            }
        }
        // Only the track's last program change is judged, whatever channel it is on: a track that
        // sets 40 and later 0 is judged by 0.
        if (lastProgram != nullptr && MIDISong::IsMelodyProgram(lastProgram->data1)) {
            MelodyVoice voice{static_cast<int>(t), lastProgram->channel(), lastProgram->data1, 0};
            voice.notes = static_cast<int>(voiceNotes(doc.tracks[t], voice.channel).size());
            return voice;
        }
    }
    std::vector<VoiceStats> voices;
    for (size_t t = 0; t < doc.tracks.size(); ++t) {
        std::array<VoiceStats, 16> perChannel{};
        for (const SmfEvent& e : doc.tracks[t].events) {
            if (e.isChannelMessage() && e.isNoteOn() && e.channel() != kDrumChannel) {
                VoiceStats& v = perChannel[e.channel()];
                ++v.notes;
                v.pitchSum += e.data1;
            }
        }
        const bool named = namesTheTune(lowerName(doc, doc.tracks[t]));
        for (int ch = 0; ch < 16; ++ch) {
            // A line needs two notes, so a channel with fewer can't be the melody.
            if (perChannel[ch].notes >= 2) {
                VoiceStats v = perChannel[ch];
                v.track = static_cast<int>(t);
                v.channel = ch;
                v.named = named;
                voices.push_back(v);
            }
        }
    }
    auto highest = [](const std::vector<const VoiceStats*>& pool) {
        const VoiceStats* best = nullptr;
        for (const VoiceStats* v : pool) {
            // The strict comparison keeps the earlier voice on equal means; voices are listed by
            // track, then by channel.
            if (best == nullptr || v->meanPitch() > best->meanPitch()) {
                best = v;
            }
        }
        return best;
    };
    // These lists point into `voices`, which must not grow from here on, or the pointers would
    // dangle.
    std::vector<const VoiceStats*> full, named, all;
    for (const VoiceStats& v : voices) {
        all.push_back(&v);
        if (v.notes >= kMinMelodyNotes) {
            full.push_back(&v);
            if (v.named) {
                named.push_back(&v);
            }
        }
    }
    // A name counts only together with enough notes: a "lead" voice of 10 notes loses to an
    // unnamed one of 16, because it is in neither `named` nor `full`.
    const VoiceStats* best = highest(!named.empty() ? named : !full.empty() ? full : all);
    if (best == nullptr) {
        return {};
    }
    return MelodyVoice{best->track, best->channel, kViolin, best->notes};
}

// Trims overlaps: notes at 0-100 and 60-120 become 0-60 and 60-120. Kept starts strictly increase,
// so a trimmed note still has a length above zero.
std::vector<LineNote> reduceToOneLine(std::vector<LineNote> notes) {
    const std::vector<size_t> kept = lineIndices(notes);
    std::vector<LineNote> line;
    line.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        LineNote note = notes[kept[i]];
        if (i + 1 < kept.size()) {
            note.end = std::min(note.end, notes[kept[i + 1]].start);
        }
        line.push_back(note);
    }
    return line;
}

// Clears `out` first, so a failed call leaves it empty; `reason` is written only on failure.
bool prepareOwnSong(const SmfDocument& doc, PreparedSong& out, std::string& reason) {
    out = PreparedSong{};
    const MelodyVoice voice = chooseMelody(doc);
    if (voice.track < 0) {
        reason = "no melody";
        return false;
    }
    int64_t endTick = 0;
    for (const SmfTrack& track : doc.tracks) {
        // The last event's tick is counted as well as endTick, so an event placed after its
        // track's stated end still extends the song.
        endTick =
            std::max(endTick, std::max(track.endTick, track.events.empty() ? 0 : track.events.back().tick));
    }
    // No gap between two events can exceed the song's length, so this one test keeps every delta
    // within what four seven-bit groups hold, 268,435,455 ticks.
    if (endTick > kLongestTick) {
        reason = "damaged: longer than a MIDI file can time";
        return false;
    }
    const SmfTrack& source = doc.tracks[static_cast<size_t>(voice.track)];
    const std::vector<PairedNote> paired = voiceNotes(source, voice.channel);
    std::vector<LineNote> plain;
    plain.reserve(paired.size());
    // `plain` keeps the order of `paired`, so the indices in `kept` are valid for both.
    for (const PairedNote& p : paired) {
        plain.push_back(p.note);
    }
    const std::vector<size_t> kept = lineIndices(plain);
    std::vector<LineNote> line = reduceToOneLine(plain);
    if (line.size() < 2) {
        reason = "fewer than two melody notes";
        return false;
    }

    // Which events leave the voice's track: the line's own notes.
    std::vector<bool> taken(source.events.size(), false);
    for (size_t i : kept) {
        taken[paired[i].onIndex] = true;
        if (paired[i].offIndex != SIZE_MAX) {
            taken[paired[i].offIndex] = true;
        }
    }
    // Channels in use by anything but the line.
    std::array<bool, 16> used{};
    for (size_t t = 0; t < doc.tracks.size(); ++t) {
        for (size_t i = 0; i < doc.tracks[t].events.size(); ++i) {
            const SmfEvent& e = doc.tracks[t].events[i];
            // The voice's own controllers, bends and program changes don't make its channel
            // shared, but its leftover notes do. From a chord of 60 and 64, 64 joins the line
            // while 60 stays behind and marks the channel as used.
            const bool ownVoice = static_cast<int>(t) == voice.track && e.isChannelMessage() &&
                                  e.channel() == voice.channel && !(e.isNoteOn() || e.isNoteOff());
            if (e.isChannelMessage() && !ownVoice && !(static_cast<int>(t) == voice.track && taken[i])) {
                used[e.channel()] = true;
            }
        }
    }
    int channel = voice.channel;
    bool moved = false;
    // Takes the lowest free channel other than the drum channel. If there is none, `moved` stays
    // false and the line shares its channel.
    if (used[static_cast<size_t>(channel)]) {
        for (int ch = 0; ch < 16; ++ch) {
            if (ch != kDrumChannel && !used[static_cast<size_t>(ch)] && ch != voice.channel) {
                channel = ch;
                moved = true;
                break;
            }
        }
    }

    // The melody track: its program at the start, the voice's expression when it moved, then the line.
    struct Placed {
        int64_t tick;
        int order;  // at one tick: note-offs, then controllers, then note-ons
        size_t seq;
        SmfEvent event;
    };
    std::vector<Placed> placed;
    const uint8_t ch = static_cast<uint8_t>(channel);
    // Order -1 puts the program change ahead of everything else at tick 0, so the first note
    // already sounds with it.
    placed.push_back({0, -1, 0, SmfEvent{0, uint8_t(0xC0 | ch), uint8_t(voice.program), 0, 0, 0}});
    if (moved) {
        for (const SmfEvent& e : source.events) {
            // Controllers 0 and 32 are bank select; copying them could make the line's program
            // number pick a different instrument. Kinds 13 and 14 are channel pressure and pitch
            // bend. The originals stay in the source track for the notes left there.
            const bool expression =
                e.kind() == 11 ? (e.data1 != 0 && e.data1 != 32) : (e.kind() == 13 || e.kind() == 14);
            if (e.isChannelMessage() && e.channel() == voice.channel && expression) {
                SmfEvent copy = e;
                // Keeps the message kind and replaces the channel: 0xB3 moved to channel 5 becomes
                // 0xB5.
                copy.status = static_cast<uint8_t>((e.status & 0xF0) | ch);
                placed.push_back({e.tick, 1, placed.size(), copy});
            }
        }
    }
    for (const LineNote& note : line) {
        placed.push_back({note.start, 2, placed.size(),
                          SmfEvent{note.start, uint8_t(0x90 | ch), note.key, note.velocity, 0, 0}});
        placed.push_back(
            {note.end, 0, placed.size(), SmfEvent{note.end, uint8_t(0x80 | ch), note.key, 0, 0, 0}});
    }
    // Note-offs must precede note-ons at the same tick: when key 60 ends at 480 and starts again
    // at 480, the reverse order would cut off the new note.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order != b.order ? a.order < b.order : a.seq < b.seq;
    });
    std::vector<SmfTrack> tracks(1);
    tracks[0].endTick = endTick;
    tracks[0].events.reserve(placed.size());
    for (const Placed& p : placed) {
        tracks[0].events.push_back(p.event);
    }
    // The source tracks follow the melody in their old order, so track t is written as track t +
    // 1.
    for (size_t t = 0; t < doc.tracks.size(); ++t) {
        const SmfTrack& from = doc.tracks[t];
        SmfTrack copy;
        copy.endTick = from.endTick;
        copy.events.reserve(from.events.size());
        for (size_t i = 0; i < from.events.size(); ++i) {
            const SmfEvent& e = from.events[i];
            if (static_cast<int>(t) == voice.track && taken[i]) {
                continue;
            }
            if (!moved && e.isChannelMessage() && e.kind() == 12 && e.channel() == channel) {
                continue;  // the line keeps this channel: nothing may change its program
            }
            copy.events.push_back(e);
        }
        tracks.push_back(std::move(copy));
    }
    out.bytes = writeSmf(doc.division, tracks, doc.source);
    out.voice = voice;
    out.line = std::move(line);
    out.channel = channel;
    return true;
}
