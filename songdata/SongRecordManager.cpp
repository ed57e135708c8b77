/*
 * Builds the song list from the packaged catalogues and the player's own folder, and keeps each
 * song's progress in step with engine::Settings. Records are found by ID; the list holds packaged
 * songs first, then own songs, with m_packagedCount marking the border. Levels must be read before
 * songs, since a song looks up its level as it is added. Playing goes through loadSongMIDI, which
 * parses a file on first use and leaves the result in the record. A merge rebuilds the own part of
 * the list and retires records that drop out.
 */
#include "songdata/SongRecordManager.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "guilib/Classes/gui/puxHelper.h"
#include "midi/MIDISong.h"
#include "midi/MidiSongsManager.h"
#include "songdata/CatalogueReader.h"
#include "songdata/FieldSplit.h"
#include "songdata/LevelModel.h"
#include "songdata/OwnSongsFolder.h"
#include "songdata/SongRecord.h"

namespace {

// The field order must match applySavedRecord. A score of 1200 with 3 stars, liked but not yet
// played, becomes "1200;3;1;0".
std::string savedRecordOf(SongRecord* record) {
    char value[64];
    std::snprintf(value, sizeof value, "%d;%d;%d;%d", record->getBestScore(), record->getBestStars(),
                  record->getIsLiked() ? 1 : 0, record->getIsPlayed() ? 1 : 0);
    return value;
}

std::string recordKey(int id) {
    char key[32];
    std::snprintf(key, sizeof key, "%s%d", "song_record_", id);
    return key;
}

// Star grades of an own song: three stars in the first pass, three crowns in the second, as most packaged
// songs have.
constexpr int kOwnSongStarsGrades[] = {3, 3};
constexpr int kCoverCount = 27;

// The cover depends on the ID alone, so a song keeps its picture from one scan to the next. The
// remainder runs from 0 to 26 and the picture numbers from 1 to 27: ID 54 gives cover_1, ID 80
// gives cover_27.
std::string ownSongCover(int id) {
    return "img/song_icon/cover_" + std::to_string(id % kCoverCount + 1) + ".png";
}

// The number of non-null entries at the front of a slot array.
template <typename Slots>
int heldCount(const Slots& slots) {
    // Relies on the slots being filled from the front without gaps; a full array has no null, so
    // the result is its size.
    auto firstEmpty = std::find(slots.begin(), slots.end(), nullptr);
    return static_cast<int>(firstEmpty - slots.begin());
}

}  // namespace

// A missing catalogue file is passed over and leaves its list empty.
SongRecordManager::SongRecordManager() {
    engine::FileUtils& files = engine::FileUtils::instance();
    if (files.isFileExist(kLevelListFile)) {
        readLevels(files.getStringFromFile(kLevelListFile));
    }
    if (files.isFileExist(kSongListFile)) {
        readSongs(files.getStringFromFile(kSongListFile));
    }
}

// Retired records are still owned here and are released along with the listed ones.
SongRecordManager::~SongRecordManager() {
    for (SongRecord* record : m_records) {
        record->release();
    }
    for (SongRecord* record : m_retiredRecords) {
        record->release();
    }
    m_records.clear();
    for (LevelModel*& level : m_levels) {
        if (level != nullptr) {
            level->release();
            level = nullptr;
        }
    }
}

// Lowering the count hides the records at the end from getRecord and the callers but destroys
// none. Adding a song or merging own songs sets the count back to the full size.
void SongRecordManager::setRecordCount(int count) {
    m_recordCount = std::clamp(count, 0, static_cast<int>(m_records.size()));
}

void SongRecordManager::setLevelCount(int count) {
    m_levelCount = std::clamp(count, 0, heldCount(m_levels));
}

void SongRecordManager::readLevels(std::string_view text) {
    // Counts the filled slots rather than using m_levelCount, which setLevelCount may have
    // lowered; appending at that count would overwrite levels still held. With 8 slots filled, the
    // parser is asked for at most 2 more.
    int held = heldCount(m_levels);
    for (const LevelEntry& entry : parseLevelList(text, static_cast<size_t>(kMaxLevels - held))) {
        auto* level = new LevelModel();
        level->setLevel(entry.level);
        level->setInitSpeed(entry.initSpeed);
        level->setmGrowUpSpeed(entry.growUpSpeed);
        m_levels[static_cast<size_t>(held++)] = level;
    }
    m_levelCount = held;
}

void SongRecordManager::readSongs(std::string_view text) {
    const bool chinese = isChinese();
    engine::Settings& settings = engine::Settings::instance();
    for (const SongEntry& entry : parseSongList(text, static_cast<size_t>(kMaxRecords - m_packagedCount))) {
        // The ID keys the saved record and the song's selection: a second song under it would share the
        // first one's progress and play the first one's file.
        if (getRecord(entry.id) != nullptr) {
            engine::log("Catalogue: song %d skipped: its id is taken", entry.id);
            continue;
        }
        auto* record = new SongRecord();
        record->setIndex(entry.index);
        record->setID(entry.id);
        record->setMIDIFilePath(entry.midi);
        record->setDisplayName(chinese ? entry.nameCN : entry.nameEN);
        record->setIcon(entry.icon);
        record->setInitSpeed(entry.speed);
        record->setLevel(entry.level);
        // Grades beyond kMaxStarsGrades are dropped: the count is clamped and setStarsGrade
        // ignores the higher indexes.
        const int grades = static_cast<int>(entry.starsGrade.size());
        record->setStarsGradeCount(grades);
        for (int i = 0; i < grades; ++i) {
            record->setStarsGrade(i, entry.starsGrade[static_cast<size_t>(i)]);
        }
        const std::string saved = settings.getString(recordKey(entry.id), "");
        if (!saved.empty()) {
            applySavedRecord(record, saved);
        }
        // The first level with the song's number wins, and its speed replaces the one set from the
        // catalogue entry. Without a match the entry's speed stays and the level model remains
        // null.
        for (int i = 0; i < m_levelCount; ++i) {
            LevelModel* level = m_levels[static_cast<size_t>(i)];
            if (level->getLevel() == entry.level) {
                record->setLevelModel(level);
                record->setInitSpeed(level->getInitSpeed());
                break;
            }
        }
        // Inserting at the border keeps own songs behind the packaged ones: with 3 packaged and 2
        // own, the new record takes position 3 and the own songs move to 4 and 5. The array may be
        // reallocated, so a pointer from getRecords() must be fetched again.
        m_records.insert(m_records.begin() + m_packagedCount++, record);
        m_recordCount = static_cast<int>(m_records.size());
    }
}

// Each field is applied by itself, so "500;3" sets score and stars, leaves both marks alone and is
// logged as incomplete. A mark is set only by exactly 1; a 2 reads as a number but counts as not
// set.
void SongRecordManager::applySavedRecord(SongRecord* record, std::string_view saved) {
    const std::vector<std::string> fields = splitFields(saved, ';');
    bool allClean = fields.size() == 4;
    bool clean = true;
    if (fields.size() > 0) {
        record->setBestScore(fieldToInt(fields[0], &clean));
        allClean = allClean && clean;
    }
    if (fields.size() > 1) {
        record->setBestStars(fieldToInt(fields[1], &clean));
        allClean = allClean && clean;
    }
    if (fields.size() > 2) {
        record->setIsLiked(fieldToInt(fields[2], &clean) == 1);
        allClean = allClean && clean;
    }
    if (fields.size() > 3) {
        record->setIsPlayed(fieldToInt(fields[3], &clean) == 1);
        allClean = allClean && clean;
    }
    if (!allClean) {
        // The length is passed explicitly because a string_view need not end in a null character.
        engine::log("Saved record of song %d is not four numbers: \"%.*s\"", record->getID(),
                    static_cast<int>(saved.size()), saved.data());
    }
}

SongRecord* SongRecordManager::getRecord(int id) {
    for (int i = 0; i < m_recordCount; ++i) {
        SongRecord* record = m_records[static_cast<size_t>(i)];
        if (record->getID() == id) {
            return record;
        }
    }
    return nullptr;
}

void SongRecordManager::saveBestScore(int id, int score) {
    SongRecord* record = getRecord(id);
    if (record != nullptr && record->getBestScore() < score) {
        record->setBestScore(score);
        saveRecord(record);
    }
}

void SongRecordManager::saveBestStars(int id, int stars) {
    SongRecord* record = getRecord(id);
    if (record != nullptr && record->getBestStars() < stars) {
        record->setBestStars(stars);
        saveRecord(record);
    }
}

void SongRecordManager::saveIsLiked(int id, bool liked) {
    SongRecord* record = getRecord(id);
    if (record != nullptr) {
        record->setIsLiked(liked);
        saveRecord(record);
    }
}

// Score and stars rise independently: a saved 900 with 3 stars followed by a run of 1000 with 2
// stars becomes 1000 with 3 stars, a pair no single run reached. If neither improves, `alongside`
// is still written; with that empty too, there is no write.
void SongRecordManager::saveBestResult(int id, int score, int stars,
                                       const engine::Settings::Values& alongside) {
    engine::Settings::Values values = alongside;
    SongRecord* record = getRecord(id);
    if (record != nullptr && (record->getBestScore() < score || record->getBestStars() < stars)) {
        record->setBestScore(std::max(record->getBestScore(), score));
        record->setBestStars(std::max(record->getBestStars(), stars));
        // If `alongside` already has an entry under this key, the record's fresh value replaces
        // it.
        values.insert_or_assign(recordKey(id), savedRecordOf(record));
    }
    if (!values.empty()) {
        engine::Settings::instance().setValues(values);
    }
}

void SongRecordManager::saveRecord(SongRecord* record) {
    if (record == nullptr) {
        return;
    }
    engine::Settings::instance().setString(recordKey(record->getID()), savedRecordOf(record));
}

int SongRecordManager::loadSongMIDI(int id) {
    // Set before the lookup, so an unknown or unplayable ID also becomes current, and
    // getCurRecord() may then return null.
    m_curSongID = id;
    SongRecord* record = getRecord(id);
    if (record == nullptr) {
        return 0;
    }
    MidiSongsManager* songs = CSingleton<MidiSongsManager>::getInstance();
    if (MIDISong* loaded = record->getMIDISong()) {
        songs->setCurrentSong(loaded);
        songs->reset();
        return 1;
    }
    // Either loader hands over a reference, which each path below must release once.
    MIDISong* song = isOwnSongId(id) ? loadOwnSong(record) : songs->loadSong(record->getMIDIFilePath());
    if (song == nullptr) {
        return 0;
    }
    // A file that does not parse has no tracks and no tempo: nothing could be played and its natural speed
    // would be a division by zero. It is not kept, so the game does not start it.
    if (!song->isValid() || song->getFirstBeatTime() <= 0.0) {
        engine::log("Song %d: %s does not parse", id, record->getMIDIFilePath().c_str());
        // Playback is detached from the refused song before the reference is given up, so that it
        // is not left pointing at a song that may be destroyed.
        songs->setCurrentSong(nullptr);
        song->release();
        return 0;
    }
    // A song without a melody pair would open a field that never gets a tile and never ends.
    if (song->getMelodyPairCount() <= 0) {
        engine::log("Song %d: %s has no melody notes to play", id, record->getMIDIFilePath().c_str());
        songs->setCurrentSong(nullptr);
        song->release();
        return 0;
    }
    // The record must take its reference before ours is released; the other way round the song
    // could be destroyed in between.
    record->setMIDISong(song);
    song->release();  // the record holds the reference loadSong handed over
    record->setNotesCount(song->getMelodyPairCount());
    // A beat holds two eighth notes, so a first beat of 0.5 seconds gives a speed of 4. The check
    // above has ruled out a zero or negative divisor.
    record->setDefaultSpeed(static_cast<float>(2.0 / song->getFirstBeatTime()));
    engine::log("Notes count: %d", record->getNotesCount());
    engine::log("Default speed: %f", static_cast<double>(record->getDefaultSpeed()));
    if (isOwnSongId(id)) {
        record->setInitSpeed(record->getDefaultSpeed());  // an own song starts at its own tempo
    }
    engine::log("Init speed: %f", static_cast<double>(record->getInitSpeed()));
    return 1;
}

// Reads, verifies and converts the file, then hands the converted bytes to the playback manager.
// The current song is cleared first, so a failure leaves none selected. On failure the reason is
// logged here and null is returned.
MIDISong* SongRecordManager::loadOwnSong(SongRecord* record) {
    MidiSongsManager* songs = CSingleton<MidiSongsManager>::getInstance();
    songs->setCurrentSong(nullptr);
    std::ifstream in(record->getMIDIFilePath(), std::ios::binary);
    std::vector<uint8_t> bytes;
    if (in) {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The file is read again when it is played: it may have changed since the scan, and then it is not the
    // song this record (and its saved results) stands for.
    std::vector<uint8_t> playable;
    std::string reason;
    // The checks run in this order: bytes present, digest equal to the one from the last merge,
    // content playable. A file that cannot be opened and an empty one both end in the first case,
    // and an ID without a digest counts as changed.
    auto digest = m_ownDigests.find(record->getID());
    if (bytes.empty()) {
        reason = "cannot be read";
    } else if (digest == m_ownDigests.end() || digest->second != ownSongDigest(bytes)) {
        reason = "has changed since the songs folder was read";
    } else if (!playableOwnSong(bytes, playable, reason)) {
        // Emptiness is what signals failure below, so anything a refused conversion left in the
        // buffer has to go.
        playable.clear();
    }
    if (playable.empty()) {
        engine::log("Song %d: %s %s", record->getID(), record->getMIDIFilePath().c_str(), reason.c_str());
        return nullptr;
    }
    return songs->loadSongBytes(playable);
}

bool SongRecordManager::isOwnSongId(int id) {
    return id >= kOwnSongIdFirst;
}

// Walks the whole list, including records hidden by setRecordCount, so that a scan given these IDs
// avoids hidden songs' IDs too.
std::vector<int> SongRecordManager::getPackagedIds() const {
    std::vector<int> ids;
    for (SongRecord* record : m_records) {
        if (!isOwnSongId(record->getID())) {
            ids.push_back(record->getID());
        }
    }
    return ids;
}

// Sorts the present records into packaged and own, matches the scan against the own ones by ID,
// then rebuilds the list. Each ID may appear only once in `songs`: a matched record leaves
// `previous`, so a repeat would get a second record.
bool SongRecordManager::mergeOwnSongs(const std::vector<OwnSong>& songs) {
    std::vector<SongRecord*> packaged;
    std::map<int, SongRecord*> previous;
    std::vector<int> previousOrder;
    int nextIndex = 0;
    for (SongRecord* record : m_records) {
        if (isOwnSongId(record->getID())) {
            previous[record->getID()] = record;
            previousOrder.push_back(record->getID());
        } else {
            packaged.push_back(record);
            // Own songs are numbered from one past the highest packaged index, so sorting by index
            // keeps them last. Packaged indexes 1, 2 and 7 make the first own song 8.
            nextIndex = std::max(nextIndex, record->getIndex() + 1);
        }
    }
    std::vector<LevelSpeed> levels;
    for (int i = 0; i < m_levelCount; ++i) {
        levels.push_back(
            {m_levels[static_cast<size_t>(i)]->getLevel(), m_levels[static_cast<size_t>(i)]->getInitSpeed()});
    }
    engine::Settings& settings = engine::Settings::instance();
    bool changed = songs.size() != previousOrder.size();
    std::vector<SongRecord*> own;
    std::map<int, uint64_t> digests;
    for (size_t i = 0; i < songs.size(); ++i) {
        const OwnSong& song = songs[i];
        // Compares position by position, so a mere reordering counts as a change. The size test
        // comes first because a longer scan runs past the end of the previous order.
        changed = changed || i >= previousOrder.size() || previousOrder[i] != song.id;
        SongRecord* record = nullptr;
        if (auto found = previous.find(song.id); found != previous.end()) {
            record = found->second;
            previous.erase(found);
            // A new title counts as a change; a new path alone does not, though it is stored
            // below. The comparison must come before the title is overwritten.
            changed = changed || record->getDisplayName() != song.description.title;
        } else {
            record = new SongRecord();
            record->setID(song.id);
            record->setIcon(ownSongCover(song.id));
            // The level supplies a number and a model but, unlike for packaged songs, not the
            // speed.
            const int level = ownSongLevel(song.description.notesPerSecond, levels);
            record->setLevel(level);
            record->setInitSpeed(song.description.naturalSpeed);
            for (int l = 0; l < m_levelCount; ++l) {
                if (m_levels[static_cast<size_t>(l)]->getLevel() == level) {
                    record->setLevelModel(m_levels[static_cast<size_t>(l)]);
                }
            }
            record->setStarsGradeCount(static_cast<int>(std::size(kOwnSongStarsGrades)));
            for (size_t g = 0; g < std::size(kOwnSongStarsGrades); ++g) {
                record->setStarsGrade(static_cast<int>(g), kOwnSongStarsGrades[g]);
            }
            // Progress is stored by ID, so a song that left the folder and returns gets a new
            // record with its old results; retired records are not searched.
            const std::string saved = settings.getString(recordKey(song.id), "");
            if (!saved.empty()) {
                applySavedRecord(record, saved);
            }
            changed = true;
        }
        // Filled for kept and new songs alike, since loadOwnSong refuses an ID that has no digest
        // here.
        digests[song.id] = song.description.digest;
        record->setIndex(nextIndex + static_cast<int>(i));
        record->setMIDIFilePath(song.path);
        record->setDisplayName(song.description.title);
        own.push_back(record);
    }
    MidiSongsManager* player = CSingleton<MidiSongsManager>::getInstance();
    // What is left in `previous` was not in the scan. The null test matters: without it, a song
    // never loaded would match a player that has no current song.
    for (auto& [id, record] : previous) {
        if (record->getMIDISong() != nullptr && player->getCurrentSong() == record->getMIDISong()) {
            player->stopSong();
            player->setCurrentSong(nullptr);
        }
        // Kept, not destroyed: a scene may still hold the record of the song it plays.
        m_retiredRecords.push_back(record);
    }
    // From here pointers obtained from getRecords() no longer hold. The counts are taken again
    // from the new list, which also undoes an earlier setRecordCount.
    m_records = std::move(packaged);
    m_packagedCount = static_cast<int>(m_records.size());
    m_records.insert(m_records.end(), own.begin(), own.end());
    m_recordCount = static_cast<int>(m_records.size());
    m_ownDigests = std::move(digests);
    return changed;
}

// Answers for whatever the playback manager is playing, on the assumption that m_curSongID names
// that song.
int SongRecordManager::getListeningSongId() {
    return CSingleton<MidiSongsManager>::getInstance()->getIsSongPlaying() ? m_curSongID : 0;
}

// Records beyond m_recordCount stay where they are, and those with equal indexes may end up in
// either order.
void SongRecordManager::sortByIndex() {
    std::sort(m_records.begin(), m_records.begin() + m_recordCount,
              [](SongRecord* a, SongRecord* b) { return a->getIndex() < b->getIndex(); });
}
