#pragma once
// The key-value settings store. It never loses saved progress: every write replaces the file atomically
// (temporary file in the same directory, flushed, renamed over the old one, directory flushed), a corrupt
// file is kept aside and reads as empty, and concurrent game instances do not corrupt it.
//
// File format: a small XML document, one element per key (<int>, <bool>, <float>, <string>, the key in an
// attribute; strings that XML cannot carry verbatim are base64), followed by a trailer comment with the
// document's byte length and CRC-32. A torn, truncated or hand-edited file fails the check and is renamed
// to "<file>.corrupt-<UTC time>" instead of being overwritten.
//
// Several instances: every write takes an exclusive flock on "<file>.lock", re-reads the file, applies only
// the keys being written on top of what it finds, and replaces the file. So two instances never lose each
// other's keys; for one key the last writer wins. Values read come from memory, as of this instance's last
// load or write.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class Settings {
  public:
    using Value = std::variant<bool, int, float, std::string>;
    using Values = std::map<std::string, Value>;

    static Settings& instance();

    /// Points the store at a file (created on the first write) and loads it. Without a call the store
    /// lives in "settings.xml" under the file utilities' writable directory.
    void open(const std::string& filePath);
    const std::string& filePath() const { return path_; }

    /// Getters convert between the number types and bool, and parse numbers stored as strings; a value
    /// that does not convert gives the default.
    bool getBool(const std::string& key, bool defaultValue = false) const;
    int getInt(const std::string& key, int defaultValue = 0) const;
    float getFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;
    bool has(const std::string& key) const;

    /// Each setter stores the value and writes the file at once; false if the file could not be
    /// written (the value is still kept in memory and written with the next successful write).
    bool setBool(const std::string& key, bool value);
    bool setInt(const std::string& key, int value);
    bool setFloat(const std::string& key, float value);
    bool setString(const std::string& key, const std::string& value);
    /// Stores several values with a single write: the file holds either all of them or none.
    bool setValues(const Values& values);
    bool remove(const std::string& key);

    /// Forgets every value in memory and the file choice (the file is untouched): the next access opens
    /// "settings.xml" under the writable directory again. Tests use it between cases.
    void resetForTests();

    /// The file format, exposed for tests and fuzzing. `parseFile` is strict: false (with a reason) for
    /// anything that is not a complete, unmodified file written by `serializeFile`.
    static bool parseFile(std::string_view bytes, Values& out, std::string* error = nullptr);
    static std::string serializeFile(const Values& values);
    /// Appends the checksum trailer to a document, as `serializeFile` does (fuzzing reaches the XML part).
    static std::string sealDocument(std::string document);

  private:
    Settings() = default;
    void openLocked(const std::string& filePath) const;
    void ensureOpenLocked() const;
    bool writeLocked(const Values& changes, const std::optional<std::string>& removedKey);
    std::optional<Value> lookup(const std::string& key) const;

    mutable std::mutex mutex_;
    mutable std::string path_;
    mutable bool opened_ = false;
    mutable Values values_;
};

}  // namespace engine
