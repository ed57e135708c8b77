#include "songdata/SongRecordManager.h"

#include <algorithm>
#include <cstdio>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "guilib/Classes/gui/puxHelper.h"
#include "midi/MIDISong.h"
#include "midi/MidiSongsManager.h"
#include "songdata/CatalogueReader.h"
#include "songdata/FieldSplit.h"
#include "songdata/LevelModel.h"
#include "songdata/SongRecord.h"

namespace {

constexpr const char* kLevelFile = "data/level_list.json";
constexpr const char* kSongFile = "data/song_list.json";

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

// The number of non-null entries at the front of a slot array.
template <typename Slots>
int heldCount(const Slots& slots) {
    auto firstEmpty = std::find(slots.begin(), slots.end(), nullptr);
    return static_cast<int>(firstEmpty - slots.begin());
}

}  // namespace

SongRecordManager::SongRecordManager() {
    engine::FileUtils& files = engine::FileUtils::instance();
    if (files.isFileExist(kLevelFile)) {
        readLevels(files.getStringFromFile(kLevelFile));
    }
    if (files.isFileExist(kSongFile)) {
        readSongs(files.getStringFromFile(kSongFile));
    }
}

SongRecordManager::~SongRecordManager() {
    for (SongRecord*& record : m_records) {
        if (record != nullptr) {
            record->release();
            record = nullptr;
        }
    }
    for (LevelModel*& level : m_levels) {
        if (level != nullptr) {
            level->release();
            level = nullptr;
        }
    }
}

void SongRecordManager::setRecordCount(int count) {
    m_recordCount = std::clamp(count, 0, heldCount(m_records));
}

void SongRecordManager::setLevelCount(int count) {
    m_levelCount = std::clamp(count, 0, heldCount(m_levels));
}

void SongRecordManager::readLevels(std::string_view text) {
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
    int held = heldCount(m_records);
    for (const SongEntry& entry : parseSongList(text, static_cast<size_t>(kMaxRecords - held))) {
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
        const int grades = static_cast<int>(entry.starsGrade.size());
        record->setStarsGradeCount(grades);
        for (int i = 0; i < grades; ++i) {
            record->setStarsGrade(i, entry.starsGrade[static_cast<size_t>(i)]);
        }
        const std::string saved = settings.getString(recordKey(entry.id), "");
        if (!saved.empty()) {
            applySavedRecord(record, saved);
        }
        for (int i = 0; i < m_levelCount; ++i) {
            LevelModel* level = m_levels[static_cast<size_t>(i)];
            if (level->getLevel() == entry.level) {
                record->setLevelModel(level);
                record->setInitSpeed(level->getInitSpeed());
                break;
            }
        }
        m_records[static_cast<size_t>(held++)] = record;
        m_recordCount = held;
    }
}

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

void SongRecordManager::saveBestResult(int id, int score, int stars,
                                       const engine::Settings::Values& alongside) {
    engine::Settings::Values values = alongside;
    SongRecord* record = getRecord(id);
    if (record != nullptr && (record->getBestScore() < score || record->getBestStars() < stars)) {
        record->setBestScore(std::max(record->getBestScore(), score));
        record->setBestStars(std::max(record->getBestStars(), stars));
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
    MIDISong* song = songs->loadSong(record->getMIDIFilePath());
    if (song == nullptr) {
        return 0;
    }
    // A file that does not parse has no tracks and no tempo: nothing could be played and its natural speed
    // would be a division by zero. It is not kept, so the game does not start it.
    if (!song->isValid() || song->getFirstBeatTime() <= 0.0) {
        engine::log("Song %d: %s does not parse", id, record->getMIDIFilePath().c_str());
        songs->setCurrentSong(nullptr);
        song->release();
        return 0;
    }
    record->setMIDISong(song);
    song->release();  // the record holds the reference loadSong handed over
    record->setNotesCount(song->getMelodyPairCount());
    record->setDefaultSpeed(static_cast<float>(2.0 / song->getFirstBeatTime()));
    engine::log("Notes count: %d", record->getNotesCount());
    engine::log("Default speed: %f", static_cast<double>(record->getDefaultSpeed()));
    engine::log("Init speed: %f", static_cast<double>(record->getInitSpeed()));
    return 1;
}

int SongRecordManager::getListeningSongId() {
    return CSingleton<MidiSongsManager>::getInstance()->getIsSongPlaying() ? m_curSongID : 0;
}

void SongRecordManager::sortByIndex() {
    std::sort(m_records.begin(), m_records.begin() + m_recordCount,
              [](SongRecord* a, SongRecord* b) { return a->getIndex() < b->getIndex(); });
}
