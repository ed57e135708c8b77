/*
 * Loads a MIDI file into tracks of timed events and plays them against a clock that the caller
 * advances. Parse first reads all tracks and counts their events, then builds the tempo map, and
 * only then places the events in one shared block and picks the melody track. After that, Play
 * rewinds and allocates the send buffer, and repeated PlayUpdate calls send whatever is due. The
 * melody list is also read on its own, pair by pair, through nextVoilinNote, which keeps its place
 * in melodyCursor_.
 */
#include "midi/MIDISong.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "midi/MIDIDriver.h"
#include "midi/MIDIUtils.h"

// Clock speed per difficulty index: at index 2 the song runs at half speed.
const float DifficultyTime[4] = {1.0f, 0.75f, 0.5f, 0.33f};

namespace {

constexpr const char* kErrorTitle = "Error";
constexpr const char* kNotMidi = "This is not a MIDI file.";
constexpr const char* kNotFormat01 = "This is not MIDI specification 0 or 1.";
constexpr int kDefaultTempo = 120;
// Four bytes of tag, four of length and six of header data.
constexpr size_t kHeaderSize = 14;

}  // namespace

MIDISong::MIDISong() = default;

MIDISong::~MIDISong() {
    Clear();
}

// The melody list and the tracks refer to events inside eventStore_, so they are emptied before it
// is freed. The sounding-note marks are kept, so StopAllTracks can still silence notes of the
// previous song.
void MIDISong::Clear() {
    melodyList_.clear();
    tracks_.clear();
    eventStore_.reset();
    tempoChanges_.clear();
    trackCount_ = 0;
    tempoChangeCount_ = 0;
    currentTempo_ = kDefaultTempo;
    difficultyIndex_ = 0;
    valid_ = false;
    melodyCursor_ = 0;
    melodyPairCount_ = 0;
    melodyTrack_ = -1;
    largestMeta_ = 0;
    firstBeatTime_ = 0.0;
    collectingMelody_ = false;
}

bool MIDISong::setTimeDivision(int division) {
    // A set top bit means time code instead of ticks per quarter note. For example 0xE728 is 25
    // frames of 40 ticks, so 1000 ticks a second, 0.001 seconds per tick and, at tempo 120, 500
    // ticks per quarter.
    if ((division & 0x8000) != 0) {
        // High byte: minus the frames per second; low byte: ticks per frame.
        const int fps = -static_cast<signed char>(static_cast<unsigned char>(division >> 8));
        const int ticksPerFrame = division & 0xFF;
        if (fps <= 0 || ticksPerFrame == 0) {
            return false;
        }
        // In time code 29 stands for the 29.97 rate, exactly 30000/1001.
        const double rate = (fps == 29 ? 30000.0 / 1001.0 : double(fps)) * ticksPerFrame;
        smpteSecondsPerTick_ = 1.0 / rate;
        ticksPerQuarter_ = rate * 60.0 / kDefaultTempo;
    } else {
        if (division == 0) {
            return false;
        }
        smpteSecondsPerTick_ = 0.0;
        ticksPerQuarter_ = division;
    }
    timeDivision_ = division;
    return true;
}

float MIDISong::noteEighths(const MIDINote& noteOn, const MIDINote& noteOff) const {
    if (noteOn.absTick < 0 || noteOff.absTick <= noteOn.absTick) {
        return -1.0f;
    }
    return ticksToEighths(noteOff.absTick - noteOn.absTick);
}

int MIDISong::Parse(const unsigned char* data, size_t size) {
    Clear();
    // The size is tested before any byte is read, so the fixed offsets up to 13 stay inside the
    // data.
    if (data == nullptr || size < kHeaderSize || std::memcmp(data, "MThd", 4) != 0 ||
        ReadBigEndian32(data + 4) != 6) {
        engine::messageBox(kNotMidi, kErrorTitle);
        return 0;
    }
    const int format = ReadBigEndian16(data + 8);
    if (format >= 2) {
        engine::messageBox(kNotFormat01, kErrorTitle);
        return 0;
    }
    if (!setTimeDivision(ReadBigEndian16(data + 12))) {
        engine::messageBox(kNotMidi, kErrorTitle);
        return 0;
    }
    format_ = format;
    trackCount_ = ReadBigEndian16(data + 10);
    sendBuffer_.reset();
    largestMeta_ = 0;

    const unsigned char* cursor = data + kHeaderSize;
    const unsigned char* end = data + size;
    bool valid = true;
    int largestNotes = 0;
    size_t events = 0;
    size_t payload = 0;
    // The track count comes from the file, so the reservation is also bounded by what could fit at
    // 8 bytes per chunk header: a file of 94 bytes reserves at most 11.
    tracks_.reserve(std::min<size_t>(trackCount_, (size - kHeaderSize) / 8 + 1));
    for (int i = 0; i < trackCount_; ++i) {
        tracks_.push_back(std::make_unique<MIDITrack>(this));
        MIDITrack& track = *tracks_.back();
        int trackMeta = 0;
        // One message box is enough: the chunks after a bad one cannot be found.
        if (track.Parse(&cursor, end, trackMeta) == 0) {
            valid = false;
            break;
        }
        largestMeta_ = std::max(largestMeta_, trackMeta);
        largestNotes = std::max(largestNotes, track.getNoteEventCount());
        events +=
            static_cast<size_t>(track.getNoteEventCount()) + static_cast<size_t>(track.getOtherEventCount());
        payload += track.getPayloadSize();
    }
    valid_ = valid;
    if (!valid) {
        for (auto& track : tracks_) {
            track->releaseBytes();
        }
        return 0;
    }
    // Notes of a rejected track are removed before the next one is tried, so the largest track's
    // note count is enough room.
    melodyList_.reserve(static_cast<size_t>(largestNotes));
    // A tempo change in one track governs the timing of all the others, so the whole tempo map
    // must be complete before any track's events are built.
    ResetTempoChanges();
    for (auto& track : tracks_) {
        track->collectTempoChanges();
    }
    CalcTempoChanges();

    // Every event of the song in one block, their payloads after them: one allocation, touched once.
    const size_t slotBytes = events * MIDITrack::kEventSlot;
    // Slots come first because the events need alignment and payload bytes do not: 100 events in
    // slots of 40 bytes put the payloads at offset 4000. The minimum of 1 covers a song without
    // events.
    eventStore_.reset(new std::byte[std::max<size_t>(slotBytes + payload, 1)]);
    std::byte* slots = eventStore_.get();
    auto* payloads = reinterpret_cast<unsigned char*>(eventStore_.get() + slotBytes);
    for (size_t i = 0; i < tracks_.size(); ++i) {
        MIDITrack& track = *tracks_[i];
        // Collecting goes on until a track qualifies, so the first track ending on a melody
        // program wins and later ones are accompaniment.
        collectingMelody_ = melodyTrack_ < 0;
        const size_t melodyBefore = melodyList_.size();
        track.Parse2(slots, payloads);
        slots += track.getEventCount() * MIDITrack::kEventSlot;
        payloads += track.getPayloadSize();
        if (melodyTrack_ >= 0) {
            continue;
        }
        if (IsMelodyProgram(track.getProgram())) {
            melodyTrack_ = static_cast<int>(i);
        } else {
            // A track that leaves the string programs is not the melody: its notes go back to the
            // accompaniment.
            for (size_t k = melodyBefore; k < melodyList_.size(); ++k) {
                melodyList_[k]->isMelody = false;
            }
            melodyList_.resize(melodyBefore);
        }
    }
    collectingMelody_ = false;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        engine::log("\nTrack: %d\n", static_cast<int>(i));
        tracks_[i]->Parse3();
    }
    CalcVoilinNotesCount();
    // The time of the tick one quarter note into the song; rounding is needed because time code
    // can give a fractional quarter.
    firstBeatTime_ = CalcRealTime(static_cast<int64_t>(std::llround(ticksPerQuarter_)));
    return 1;
}

void MIDISong::ResetTempoChanges() {
    tempoChanges_.clear();
    tempoChanges_.reserve(static_cast<size_t>(tempoChangeCount_));
}

void MIDISong::AddTempoChange(int64_t tick, int tempo) {
    // Tempos below 1 are dropped because CalcTempoChanges divides by the tempo.
    if (tempo < 1) {
        return;
    }
    tempoChanges_.push_back({tick, tempo, 0.0});
}

void MIDISong::CalcTempoChanges() {
    auto byTick = [](const MIDITempoChange& a, const MIDITempoChange& b) { return a.tick < b.tick; };
    if (!std::is_sorted(tempoChanges_.begin(), tempoChanges_.end(), byTick)) {
        // The stable sort keeps changes on the same tick in the order they were added, and
        // CalcRealTime then uses the last of them.
        std::stable_sort(tempoChanges_.begin(), tempoChanges_.end(), byTick);
    }
    if (tempoChanges_.empty()) {
        return;
    }
    // Each change starts where the previous one's tempo takes the clock. With 480 ticks per
    // quarter, a change to 60 at tick 960 starts at 1.0 second, since the opening runs at 120; a
    // further change at tick 1440 starts at 1.0 + 1.0 = 2.0.
    const double division = ticksPerQuarter_;
    // The opening runs at the default tempo until the first change.
    tempoChanges_[0].startTime =
        static_cast<double>(tempoChanges_[0].tick) * 60.0 / (division * kDefaultTempo);
    tempoChanges_[0].secondsPerTick = 60.0 / (division * tempoChanges_[0].tempo);
    for (size_t k = 1; k < tempoChanges_.size(); ++k) {
        const MIDITempoChange& prev = tempoChanges_[k - 1];
        engine::log("Time: %f Tempo: %d\n", prev.startTime, prev.tempo);
        MIDITempoChange& next = tempoChanges_[k];
        next.startTime =
            prev.startTime + static_cast<double>(next.tick - prev.tick) * 60.0 / (division * prev.tempo);
        next.secondsPerTick = 60.0 / (division * next.tempo);
    }
    currentTempo_ = tempoChanges_.back().tempo;
}

double MIDISong::CalcRealTime(int64_t tick) {
    // The last record at or before the tick (the later one among equal ticks).
    auto after = std::upper_bound(tempoChanges_.begin(), tempoChanges_.end(), tick,
                                  [](int64_t t, const MIDITempoChange& r) { return t < r.tick; });
    // With changes at ticks 0, 480 and 480, tick 480 selects index 2. A tick before the first
    // change selects index 0.
    size_t hint = after == tempoChanges_.begin() ? 0 : static_cast<size_t>(after - tempoChanges_.begin()) - 1;
    return realTimeFrom(tick, &hint);
}

// Counts pairs the way a single voice is played: a new note-on replaces the one waiting. On 60, on
// 64, off 64, off 60 therefore counts as one pair, because the last off no longer matches.
void MIDISong::CalcVoilinNotesCount() {
    melodyPairCount_ = 0;
    unsigned char note = 255;
    unsigned char channel = 255;
    bool pending = false;
    const int n = getMelodyListLength();
    for (melodyCursor_ = 0; melodyCursor_ < n; ++melodyCursor_) {
        const MIDINote* e = melodyList_[static_cast<size_t>(melodyCursor_)];
        if (e->isNoteOn()) {
            note = e->note;
            channel = e->channel;
            pending = true;
        } else if (e->isNoteOff() && e->note == note && e->channel == channel) {
            if (pending) {
                ++melodyPairCount_;
            } else {
                engine::log("off with no on! ");
            }
            pending = false;
        }
    }
    // The cursor is shared with nextVoilinNote, which must begin at the first note.
    melodyCursor_ = 0;
}

void MIDISong::Ready() {
    melodyCursor_ = 0;
    ReadyBGMusic();
    // Forgets the marks without sending note-offs, so notes still sounding have to be stopped with
    // StopAllTracks beforehand.
    std::memset(soundingNotes_, 0, sizeof(soundingNotes_));
}

// Rewinds the clock and tracks but leaves the melody cursor where it is.
void MIDISong::ReadyBGMusic() {
    songClock_ = 0.0;
    for (auto& track : tracks_) {
        track->ResetTrack();
    }
}

void MIDISong::Reset() {
    currentTempo_ = kDefaultTempo;
    songClock_ = 0.0;
    for (auto& track : tracks_) {
        track->ResetTrack();
    }
    melodyCursor_ = 0;
}

void MIDISong::Play() {
    Reset();
    // Sized by the largest meta payload Parse found, plus 16 bytes, and zeroed. Parse drops the
    // old buffer because that size may change.
    sendBuffer_.reset(new unsigned char[static_cast<size_t>(largestMeta_) + 16]());
}

bool MIDISong::PlayUpdate(double dt, bool playMelody, bool soundOn) {
    const int difficulty = difficultyIndex_ >= 0 && difficultyIndex_ < 4 ? difficultyIndex_ : 0;
    // Event times stay fixed and only the clock is scaled: at index 1, a step of 0.016 advances
    // the song by 0.012 seconds.
    songClock_ += DifficultyTime[difficulty] * dt;
    // One millisecond of tolerance lets an event at 2.0 play when the clock stands at 1.9995, not
    // a frame late.
    const double limit = songClock_ + static_cast<double>(0.001f);
    unsigned char* buffer = sendBuffer_.get();
    bool allDone = true;
    for (size_t ti = 0; ti < tracks_.size(); ++ti) {
        MIDITrack& track = *tracks_[ti];
        const bool isMelodyTrack = static_cast<int>(ti) == melodyTrack_;
        // Sends everything that has come due, so a long frame catches up instead of falling
        // behind.
        while (!track.isDone() && track.RealTime() <= limit) {
            MIDIEvent* event = track.GetCurEvent();
            // Program, controller and bend messages go out even when notes are muted, so
            // instruments are set correctly once sound returns.
            if (!event->IsNoteEv()) {
                event->SendMSG(buffer);
            } else if (soundOn) {
                if (playMelody || !isMelodyTrack) {
                    event->SendMSG(buffer);
                    const auto* note = static_cast<const MIDINote*>(event);
                    if (note->isNoteOn() || note->isNoteOff()) {
                        // A note-off skipped by muting leaves its mark set, so StopAllTracks can
                        // still end that note.
                        markNoteOn(note->channel, note->note, note->isNoteOn());
                    }
                } else {
                    engine::log("Ignore track event: for Track Index:%d", static_cast<int>(ti));
                }
            }
            // Muted notes are passed over as well, which keeps every track in step with the clock.
            track.NextEventPlay();
        }
        allDone = allDone && track.isDone();
    }
    return allDone;
}

int MIDISong::nextVoilinNote(MIDINote& noteOn, MIDINote& noteOff, float& gapEighths, bool& finished) {
    const int n = getMelodyListLength();
    // A pair needs two entries, so a single one left over yields nothing.
    if (melodyCursor_ >= n - 1) {
        return 0;
    }
    int64_t previousTick = 0;
    if (melodyCursor_ >= 2) {
        // The gap is measured from the last entry consumed, usually the previous note-off; the
        // first pair measures from tick 0.
        previousTick = melodyList_[static_cast<size_t>(melodyCursor_ - 1)]->absTick;
    }
    unsigned char note = 255;
    unsigned char channel = 255;
    while (melodyCursor_ < n) {
        const MIDINote* e = melodyList_[static_cast<size_t>(melodyCursor_)];
        ++melodyCursor_;
        if (e->isNoteOn()) {
            noteOn = *e;
            note = e->note;
            channel = e->channel;
            const int64_t d = e->absTick - previousTick;
            // Notes that follow without a pause leave gapEighths untouched, so the caller has to
            // set it before the call.
            if (d >= 1) {
                gapEighths = ticksToEighths(d);
            }
        } else if (e->isNoteOff() && e->note == note && e->channel == channel) {
            noteOff = *e;
            // The cursor is already past the note-off. With four entries, the second pair leaves
            // it at 4, so finished is set and the next call starts over. The flag is never cleared
            // here; the caller must do that.
            if (melodyCursor_ >= n - 1) {
                finished = true;
                melodyCursor_ = 0;
            }
            return 1;
        }
    }
    // No matching note-off was found, and the cursor stays at the end until Ready, Reset or Clear
    // rewinds it.
    return 0;
}

void MIDISong::markNoteOn(int channel, int note, bool on) {
    if (channel >= 0 && channel < 16 && note >= 0 && note < 128) {
        soundingNotes_[channel][note] = on;
    }
}

bool MIDISong::isNoteSounding(int channel, int note) const {
    return channel >= 0 && channel < 16 && note >= 0 && note < 128 && soundingNotes_[channel][note];
}

void MIDISong::StopAllTracks() {
    MIDIDriver* driver = CSingleton<MIDIDriver>::getInstance();
    for (int channel = 0; channel < 16; ++channel) {
        for (int note = 0; note < 128; ++note) {
            // Only marked notes get a note-off, and clearing the mark makes a second call send
            // nothing.
            if (soundingNotes_[channel][note]) {
                driver->sendNoteOff(channel, note, 0);
                soundingNotes_[channel][note] = false;
            }
        }
    }
}
