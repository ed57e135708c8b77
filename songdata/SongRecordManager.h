#pragma once
// The song and level catalogues, read once from "data/level_list.json" and "data/song_list.json" (levels
// first, so that songs find their level), and the saved record of each song under "song_record_<ID>".
// What is done with bad catalogue elements is described in CatalogueReader.h; a song whose ID an earlier
// song has is skipped (logged). A saved record that is not four numbers keeps the fields that are numbers
// (others read as 0, missing ones stay at their defaults).

#include <array>
#include <string_view>

#include "engine/Ref.h"
#include "engine/Settings.h"
#include "guilib/Classes/gui/CSingleton.h"

class LevelModel;
class SongRecord;

class SongRecordManager : public engine::Ref {
  public:
    static constexpr int kMaxRecords = 300;
    static constexpr int kMaxLevels = 10;

    ~SongRecordManager() override;

    virtual int getCurSongID() { return m_curSongID; }
    virtual void setCurSongID(int id) { m_curSongID = id; }
    virtual int getRecordCount() { return m_recordCount; }
    /// Clamped to the records held.
    virtual void setRecordCount(int count);
    virtual int getLevelCount() { return m_levelCount; }
    /// Clamped to the levels held.
    virtual void setLevelCount(int count);

    /// The records, entries 0 to getRecordCount() - 1.
    SongRecord** getRecords() { return m_records.data(); }
    /// The levels, entries 0 to getLevelCount() - 1.
    LevelModel** getLevels() { return m_levels.data(); }
    /// The record with this ID, or null.
    SongRecord* getRecord(int id);
    /// The record of the current song ID, or null.
    SongRecord* getCurRecord() { return getRecord(m_curSongID); }

    /// Makes the song current in the playback manager, loading its MIDI file on first use and only rewinding
    /// it later. 1 when the song is ready to play, 0 for an unknown ID or a file that does not load.
    int loadSongMIDI(int id);

    /// Raise the saved best score / stars; an equal or lower value writes nothing.
    void saveBestScore(int id, int score);
    void saveBestStars(int id, int stars);
    /// Raises the best score and stars of one result together, and writes them with `alongside` (other
    /// values of the same result) in a single settings write, so that a crash keeps all of them or none.
    void saveBestResult(int id, int score, int stars, const engine::Settings::Values& alongside = {});
    /// Sets the favourite mark and saves the record.
    void saveIsLiked(int id, bool liked);
    /// Writes the record's "score;stars;liked;played" under "song_record_<ID>"; null is ignored.
    void saveRecord(SongRecord* record);

    /// Sorts the records by Index, ascending.
    void sortByIndex();
    /// The current song ID while the preview plays, else 0.
    int getListeningSongId();

    /// Appends the levels / songs of a catalogue text, up to the capacities (what the constructor does with
    /// the packaged files). Songs look up their level among the levels read before.
    void readLevels(std::string_view text);
    void readSongs(std::string_view text);

    /// Applies a saved record value to `record` (exposed for tests and tools).
    static void applySavedRecord(SongRecord* record, std::string_view saved);

  private:
    friend class CSingleton<SongRecordManager>;
    SongRecordManager();

    int m_curSongID = 0;
    int m_recordCount = 0;
    int m_levelCount = 0;
    std::array<SongRecord*, kMaxRecords> m_records{};
    std::array<LevelModel*, kMaxLevels> m_levels{};
};
