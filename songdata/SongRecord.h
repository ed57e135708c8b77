#pragma once
// A catalogue song with its saved best result, favourite and played marks.

#include <array>
#include <string>

#include "engine/Ref.h"

class LevelModel;
class MIDISong;

class SongRecord : public engine::Ref {
  public:
    static constexpr int kMaxStarsGrades = 6;

    SongRecord() = default;
    ~SongRecord() override;

    /// The parsed song once loaded. The record keeps a reference (records live for the process, so the
    /// song stays loaded; a record destroyed at exit or in a test releases it).
    virtual MIDISong* getMIDISong() { return m_midiSong; }
    virtual void setMIDISong(MIDISong* song);
    /// Position in the song list; the list is sorted by it.
    virtual int getIndex() { return m_index; }
    virtual void setIndex(int index) { m_index = index; }
    /// The song identifier; key of the saved record.
    virtual int getID() { return m_id; }
    virtual void setID(int id) { m_id = id; }
    virtual int getLevel() { return m_level; }
    virtual void setLevel(int level) { m_level = level; }
    /// The catalogue level with this song's level number, if any (not owned).
    virtual LevelModel* getLevelModel() { return m_levelModel; }
    virtual void setLevelModel(LevelModel* level) { m_levelModel = level; }
    virtual std::string getMIDIFilePath() { return m_midiFilePath; }
    virtual void setMIDIFilePath(std::string path) { m_midiFilePath = std::move(path); }
    /// The name shown in the lists, in the device's language (Chinese or English).
    virtual std::string getDisplayName() { return m_displayName; }
    virtual void setDisplayName(std::string name) { m_displayName = std::move(name); }
    virtual std::string getNameEN() { return m_nameEN; }
    virtual void setNameEN(std::string name) { m_nameEN = std::move(name); }
    virtual std::string getNameCN() { return m_nameCN; }
    virtual void setNameCN(std::string name) { m_nameCN = std::move(name); }
    /// Cover image name.
    virtual std::string getIcon() { return m_icon; }
    virtual void setIcon(std::string icon) { m_icon = std::move(icon); }
    /// Natural tile speed (eighth notes per second at the opening tempo); set when the MIDI file is loaded.
    virtual float getDefaultSpeed() { return m_defaultSpeed; }
    virtual void setDefaultSpeed(float speed) { m_defaultSpeed = speed; }
    virtual bool getIsPlayed() { return m_isPlayed; }
    virtual void setIsPlayed(bool played) { m_isPlayed = played; }
    virtual int getBestScore() { return m_bestScore; }
    virtual void setBestScore(int score) { m_bestScore = score; }
    virtual bool getIsLiked() { return m_isLiked; }
    virtual void setIsLiked(bool liked) { m_isLiked = liked; }
    virtual int getBestStars() { return m_bestStars; }
    virtual void setBestStars(int stars) { m_bestStars = stars; }
    /// Melody notes (tiles) per pass; set when the MIDI file is loaded.
    virtual int getNotesCount() { return m_notesCount; }
    virtual void setNotesCount(int count) { m_notesCount = count; }
    /// Starting tile speed: the level's, or the song's own when no level matches.
    virtual float getInitSpeed() { return m_initSpeed; }
    virtual void setInitSpeed(float speed) { m_initSpeed = speed; }
    /// Number of star grades held (0 to kMaxStarsGrades).
    virtual int getStarsGradeCount() { return m_starsGradeCount; }
    /// Clamped to 0..kMaxStarsGrades, so getStarsGrade never reads past the grades held.
    virtual void setStarsGradeCount(int count);
    virtual bool getIsListening() { return m_isListening; }
    virtual void setIsListening(bool listening) { m_isListening = listening; }

    /// Star grade `index` (score for the star of pass `index`); 0 outside 0..kMaxStarsGrades-1.
    int getStarsGrade(int index) const;
    /// Sets grade `index`; ignored outside 0..kMaxStarsGrades-1.
    void setStarsGrade(int index, int grade);

  private:
    MIDISong* m_midiSong = nullptr;
    int m_index = 0;
    int m_id = 0;
    int m_level = 0;
    LevelModel* m_levelModel = nullptr;
    std::string m_midiFilePath;
    std::string m_displayName;
    std::string m_nameEN;
    std::string m_nameCN;
    std::string m_icon;
    float m_defaultSpeed = 0.0f;
    bool m_isPlayed = false;
    int m_bestScore = 0;
    bool m_isLiked = false;
    int m_bestStars = 0;
    int m_notesCount = 0;
    float m_initSpeed = 0.0f;
    int m_starsGradeCount = 0;
    bool m_isListening = false;
    std::array<int, kMaxStarsGrades> m_starsGrades{};
};
