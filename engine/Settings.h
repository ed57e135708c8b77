#pragma once
// The key-value settings store. It never loses saved progress: every write replaces the file atomically
// (temporary file, flushed, renamed over the old one), a corrupt file is kept aside and reads as empty,
// and concurrent game instances do not corrupt it.

#include <map>
#include <string>
#include <variant>

namespace engine {

class Settings {
public:
    static Settings& instance();

    /// Points the store at a file (created on the first write) and loads it. Without a call the store
    /// lives in "settings.xml" under the file utilities' writable directory.
    void open(const std::string& filePath);
    const std::string& filePath() const { return path_; }

    bool getBool(const std::string& key, bool defaultValue = false) const;
    int getInt(const std::string& key, int defaultValue = 0) const;
    float getFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;
    bool has(const std::string& key) const;

    /// Each setter stores the value and writes the file at once.
    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);
    void remove(const std::string& key);

    /// Forgets every value in memory (the file is untouched); tests use it between cases.
    void resetForTests();

private:
    using Value = std::variant<bool, int, float, std::string>;
    Settings() = default;
    void ensureOpen() const;
    bool save() const;
    mutable std::string path_;
    mutable bool opened_ = false;
    mutable std::map<std::string, Value> values_;
};

}  // namespace engine
