#pragma once
// A parsed Standard MIDI File (format 0 or 1): its tracks, its tempo map, the melody list with its cursor,
// and the song clock that plays the accompaniment.
//
// Timing: ticks become seconds once, while parsing. Before the first Set Tempo event (and in files without
// one) the tempo is 120 beats per minute; times count from tick 0. Tempos are whole beats per minute
// (60,000,000 / microseconds per quarter, remainder dropped); a Set Tempo of 0 microseconds, or with fewer
// than three data bytes, is ignored. Files timed in SMPTE frames (division bit 15 set) run at frames per
// second x ticks per frame (a rate of 29 means 29.97), ignore Set Tempo, and measure eighth notes as if at
// 120 beats per minute.
//
// Reading is bounded by the byte count the caller gives; there is deliberately no form without a size. It
// fails with one "Error" message box and returns 0 for: a header that is not "MThd" of length 6, or has a
// division of 0 (or SMPTE with no frames or ticks); format 2 or above; the first chunk that is not "MTrk"
// (also when the header counts more tracks than the file holds; reading stops there); a chunk whose length
// runs past the file; an event cut off by the end of its chunk (a delta, data bytes, or a meta or
// system-exclusive length or data); a data byte with no status byte before it in its track. The caller's
// bytes are read, never changed, so the same buffer parses again. The melody list holds the notes of the
// melody track only: a track that plays a string program but ends on another gives its notes back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Ref.h"
#include "midi/MIDIEvent.h"
#include "midi/MIDITrack.h"

/// Playback-rate factors, selected by the song's difficulty index.
extern const float DifficultyTime[4];

/// Time of an exhausted track: never due.
constexpr double kTrackDoneTime = 1000000.0;

struct MIDITempoChange {
    int64_t tick = 0;
    int tempo = 120;  // whole beats per minute
    double startTime = 0.0;
    double secondsPerTick = 0.0;  // set with the start times
};

class MIDISong : public engine::Ref {
  public:
    /// An empty song: no tracks, no melody track.
    MIDISong();
    ~MIDISong() override;

    /// Reads a whole file from `size` bytes (never reading past them; the bytes are not changed or kept).
    /// Returns 1, or 0 after an "Error" message box. Clears the song first.
    int Parse(const unsigned char* data, size_t size);
    int Parse(const std::vector<unsigned char>& bytes) { return Parse(bytes.data(), bytes.size()); }
    /// Destroys the tracks and resets the song to empty (tempo 120, no melody).
    void Clear();

    /// Empties the tempo map, with room for the counted Set Tempo events.
    void ResetTempoChanges();
    /// Appends a tempo change (tick, whole beats per minute); tempos below 1 are ignored.
    void AddTempoChange(int64_t tick, int tempo);
    /// Sorts the tempo changes by tick (equal ticks keep their order) and computes their start times.
    void CalcTempoChanges();
    /// Seconds at `tick`; sets the current tempo to the tempo used.
    double CalcRealTime(int64_t tick);
    /// Counts the pairs one pass of the melody cursor yields; leaves the melody cursor at 0.
    void CalcVoilinNotesCount();

    /// Full rewind: melody cursor, accompaniment and the sounding-note table.
    void Ready();
    /// Rewinds the accompaniment only (song clock, track cursors).
    void ReadyBGMusic();
    /// Tempo 120, song clock 0, track cursors and melody cursor rewound; sounding notes kept.
    void Reset();
    /// Reset() and a fresh send buffer.
    void Play();
    /// Advances the song clock by dt seconds and sends what has come due. Notes go out when soundOn and
    /// (playMelody or not on the melody track); other channel messages always. True when every track is done.
    bool PlayUpdate(double dt, bool playMelody, bool soundOn);
    /// The next melody pair. The caller sets gapEighths to 0 first; it is written only when the pair starts
    /// at least a tick after the previous pair's note-off. Returns 1 with the outputs filled, else 0.
    int nextVoilinNote(MIDINote& noteOn, MIDINote& noteOff, float& gapEighths, bool& finished);
    /// Sets one entry of the sounding-note table (ignored outside channel 0-15, note 0-127).
    void markNoteOn(int channel, int note, bool on);
    /// Sends a note-off (velocity 0) for every sounding note and clears the table.
    void StopAllTracks();

    /// True when `program` (0-based General MIDI) is one of the string programs that mark the melody track.
    static bool IsMelodyProgram(int program) { return (program >= 40 && program <= 51) || program == 55; }

    int getTrackCount() const { return trackCount_; }
    int getTimeDivision() const { return timeDivision_; }
    bool isSMPTE() const { return (timeDivision_ & 0x8000) != 0; }
    int getCurrentTempo() const { return currentTempo_; }
    int getFormat() const { return format_; }
    bool isValid() const { return valid_; }
    /// Tracks created so far (after a failed chunk, fewer than the header's count).
    size_t getTrackListSize() const { return tracks_.size(); }
    MIDITrack* getTrack(size_t index) const {
        return index < tracks_.size() ? tracks_[index].get() : nullptr;
    }
    double getSongClock() const { return songClock_; }
    int getDifficultyIndex() const { return difficultyIndex_; }
    int getLargestMetaLength() const { return largestMeta_; }
    unsigned char* getSendBuffer() const { return sendBuffer_.get(); }
    int getTempoChangeCount() const { return tempoChangeCount_; }
    const std::vector<MIDITempoChange>& getTempoChanges() const { return tempoChanges_; }
    double getFirstBeatTime() const { return firstBeatTime_; }
    int getMelodyPairCount() const { return melodyPairCount_; }
    int getMelodyTrack() const { return melodyTrack_; }
    bool isNoteSounding(int channel, int note) const;
    const std::vector<MIDINote*>& getMelodyList() const { return melodyList_; }
    int getMelodyListLength() const { return static_cast<int>(melodyList_.size()); }
    int getMelodyCursor() const { return melodyCursor_; }
    /// Ticks of one quarter note (the division, or its SMPTE equivalent at 120 beats per minute).
    double getTicksPerQuarter() const { return ticksPerQuarter_; }
    /// `ticks` in eighth notes (x 2 / division).
    float ticksToEighths(int64_t ticks) const {
        return static_cast<float>(ticks * 2) / static_cast<float>(ticksPerQuarter_);
    }
    /// The length of the note a pair sounds, from its note-on's tick to its note-off's, in eighth notes;
    /// whatever lies before the note-on or between the two does not count. -1 when the pair carries no
    /// ticks (clones) or its note-off does not come after its note-on.
    float noteEighths(const MIDINote& noteOn, const MIDINote& noteOff) const;

  private:
    friend class MIDITrack;
    /// Seconds at `tick`, searching the tempo map from `*hint` on (ticks of one track never go down).
    double realTimeFrom(int64_t tick, size_t* hint);

    /// Seconds at ticks that never go down (one track's events), as realTimeFrom gives them, walking the
    /// tempo map once. The map must not change while it walks.
    class TempoWalk {
      public:
        explicit TempoWalk(const MIDISong& song)
            : next_(song.tempoChanges_.data()),
              end_(song.tempoChanges_.data() + song.tempoChanges_.size()),
              nextTick_(next_ != end_ ? next_->tick : INT64_MAX),
              smpteSecondsPerTick_(song.smpteSecondsPerTick_),
              openingTicksPerMinute_(song.ticksPerQuarter_ * 120) {}

        double at(int64_t tick) {
            if (smpteSecondsPerTick_ > 0.0) {
                return static_cast<double>(tick) * smpteSecondsPerTick_;
            }
            if (tick >= nextTick_) {
                enter(tick);
            }
            if (!inMap_) {
                return static_cast<double>(tick) * 60.0 / openingTicksPerMinute_;
            }
            return startTime_ + static_cast<double>(tick - tick_) * secondsPerTick_;
        }

      private:
        /// Moves to the last change at or before `tick`.
        void enter(int64_t tick) {
            const MIDITempoChange* current = next_;
            while (next_ != end_ && next_->tick <= tick) {
                current = next_++;
            }
            tick_ = current->tick;
            startTime_ = current->startTime;
            secondsPerTick_ = current->secondsPerTick;
            nextTick_ = next_ != end_ ? next_->tick : INT64_MAX;
            inMap_ = true;
        }

        const MIDITempoChange* next_;
        const MIDITempoChange* end_;
        int64_t nextTick_;
        double smpteSecondsPerTick_;
        double openingTicksPerMinute_;  // ticks per minute before the first change
        bool inMap_ = false;
        int64_t tick_ = 0;
        double startTime_ = 0.0;
        double secondsPerTick_ = 0.0;
    };
    bool setTimeDivision(int division);

    int trackCount_ = 0;
    int timeDivision_ = 0;
    int currentTempo_ = 120;
    int format_ = 0;
    std::vector<std::unique_ptr<MIDITrack>> tracks_;
    // The events of every track, then their meta and system-exclusive payloads (sized by pass 1).
    std::unique_ptr<std::byte[]> eventStore_;
    bool valid_ = false;
    double songClock_ = 0.0;
    int difficultyIndex_ = 0;
    int largestMeta_ = 0;
    std::unique_ptr<unsigned char[]> sendBuffer_;
    int tempoChangeCount_ = 0;
    std::vector<MIDITempoChange> tempoChanges_;
    double firstBeatTime_ = 0.0;
    int melodyPairCount_ = 0;
    int melodyTrack_ = -1;
    bool soundingNotes_[16][128] = {};
    std::vector<MIDINote*> melodyList_;
    int melodyCursor_ = 0;

    // Timing derived from the division.
    double ticksPerQuarter_ = 480.0;
    double smpteSecondsPerTick_ = 0.0;
    bool collectingMelody_ = false;
};

inline double MIDISong::realTimeFrom(int64_t tick, size_t* hint) {
    constexpr int kOpeningTempo = 120;  // before the first Set Tempo
    if (smpteSecondsPerTick_ > 0.0) {
        return static_cast<double>(tick) * smpteSecondsPerTick_;
    }
    const size_t n = tempoChanges_.size();
    if (n == 0 || tick < tempoChanges_[0].tick) {
        currentTempo_ = kOpeningTempo;
        return static_cast<double>(tick) * 60.0 / (ticksPerQuarter_ * kOpeningTempo);
    }
    size_t i = *hint < n && tempoChanges_[*hint].tick <= tick ? *hint : 0;
    while (i + 1 < n && tempoChanges_[i + 1].tick <= tick) {
        ++i;
    }
    *hint = i;
    const MIDITempoChange& r = tempoChanges_[i];
    currentTempo_ = r.tempo;
    return r.startTime + static_cast<double>(tick - r.tick) * r.secondsPerTick;
}
