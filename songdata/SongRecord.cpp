/*
 * Manages what a song record holds beyond plain values: a counted reference to the parsed song,
 * released with the record, and a fixed array of star grades whose indexes are checked before each
 * access.
 */
#include "songdata/SongRecord.h"

#include <algorithm>

#include "midi/MIDISong.h"

SongRecord::~SongRecord() {
    engine::safeRelease(m_midiSong);
}

void SongRecord::setMIDISong(MIDISong* song) {
    engine::replaceRetained(m_midiSong, song);
}

void SongRecord::setStarsGradeCount(int count) {
    m_starsGradeCount = std::clamp(count, 0, kMaxStarsGrades);
}

int SongRecord::getStarsGrade(int index) const {
    return index >= 0 && index < kMaxStarsGrades ? m_starsGrades[static_cast<size_t>(index)] : 0;
}

void SongRecord::setStarsGrade(int index, int grade) {
    if (index >= 0 && index < kMaxStarsGrades) {
        m_starsGrades[static_cast<size_t>(index)] = grade;
    }
}
