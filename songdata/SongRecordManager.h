#pragma once
// The song and level catalogues, read once from "data/level_list.json" and "data/song_list.json" (levels
// first, so that songs find their level), and the saved record of each song under "song_record_<ID>".
// What is done with bad catalogue elements is described in CatalogueReader.h; a song whose ID an earlier
// song has is skipped (logged). A saved record that is not four numbers keeps the fields that are numbers
// (others read as 0, missing ones stay at their defaults).

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "engine/Ref.h"
#include "engine/Settings.h"
#include "guilib/Classes/gui/CSingleton.h"

class LevelModel;
class MIDISong;
struct OwnSong;
class SongRecord;

class SongRecordManager : public engine::Ref {
  public:
    static constexpr int kMaxRecords = 300;
    /// The packaged catalogues.
    static constexpr const char* kLevelListFile = "data/level_list.json";
    static constexpr const char* kSongListFile = "data/song_list.json";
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

    /// The records, entries 0 to getRecordCount() - 1: the packaged songs, then the player's own. The
    /// pointer holds until the next merge of own songs.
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

    /// Replaces the player's own songs with `songs` (a scan of the songs folder), after the packaged ones and
    /// in the scan's order. A song still present keeps its record (and its loaded MIDI file: the same ID
    /// means the same bytes); a song gone is dropped, and stops being the current song first. Own songs
    /// get a level from their notes per second, the default star grades, the song's natural speed as their
    /// starting speed (they play at their own tempo) and their saved record. True when the list changed.
    bool mergeOwnSongs(const std::vector<OwnSong>& songs);
    /// The IDs of the packaged songs.
    std::vector<int> getPackagedIds() const;
    /// True for the ID of a player's own song.
    static bool isOwnSongId(int id);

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
    MIDISong* loadOwnSong(SongRecord* record);

    int m_curSongID = 0;
    int m_recordCount = 0;
    int m_levelCount = 0;
    std::vector<SongRecord*> m_records;  // the packaged songs (at most kMaxRecords), then the own songs
    int m_packagedCount = 0;
    std::vector<SongRecord*> m_retiredRecords;  // own songs gone from the folder
    std::map<int, uint64_t> m_ownDigests;       // own song ID -> digest of the bytes it was read from
    std::array<LevelModel*, kMaxLevels> m_levels{};
};
