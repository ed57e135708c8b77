#pragma once
// The key-value settings store. It never loses saved progress: every write replaces the file atomically
// (temporary file in the same directory, flushed, renamed over the old one, directory flushed), a file
// that cannot be read is never written over, and a damaged one is kept aside, never deleted.
//
// File format: a small XML document, one element per key (<int>, <bool>, <float>, <string>, the key in an
// attribute; strings that XML cannot carry verbatim are base64), followed by a trailer comment with the
// document's byte length and CRC-32. A file that fails the check but still reads as settings (a person
// edited it) gives its values and is kept as "<file>.corrupt-<UTC time>" as found; one that does not read
// as settings at all, or is larger than kMaxFileSize, is renamed to that name and the store starts empty.
//
// Several instances: every write takes an exclusive flock on "<file>.lock", re-reads the file, applies only
// the keys being written on top of what it finds, and replaces the file. So two instances never lose each
// other's keys; for one key the last writer wins. Values read come from memory, as of this instance's last
// load or write.
//
// Writing in the background (`setWriteInBackground`, what the desktop game does): a setter changes the
// values in memory and hands the change to a writer thread, which writes the newest values with the same
// atomic replacement, so the caller's frame never waits for the disk. Changes handed over while a write is
// under way are gathered into the next write. `flush` waits until everything handed over is on disk; the
// game flushes on going to the background and on quitting, and the store flushes when it is destroyed.
// What a kill can lose is only what was handed over and not yet written; the file is still always a whole
// old or a whole new set. A failed write is logged as it happens and reported by `flush` (and by the next
// setter). Without a thread of its own (the browser build) the store writes in the caller, as by default.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

namespace engine {

class Settings {
  public:
    using Value = std::variant<bool, int, float, std::string>;
    using Values = std::map<std::string, Value>;

    static Settings& instance();

    /// Files larger than this are not read: they are treated as damaged (kept aside, never deleted).
    static constexpr size_t kMaxFileSize = 8u << 20;

    /// How the last load went, for telling the player.
    enum class LoadState {
        Missing,     // no file yet: a first start
        Loaded,      // read and checked
        Edited,      // the check failed but the document read cleanly: its values were taken
        Damaged,     // not readable as settings at all: started from nothing, the file kept as `keptCopy`
        Unreadable,  // the file exists but cannot be read: defaults in memory, nothing is written
    };
    struct LoadReport {
        LoadState state = LoadState::Missing;
        std::string reason;    // what went wrong, for the player and the log
        std::string keptCopy;  // where the damaged or edited file was kept
    };

    /// Points the store at a file (created on the first write) and loads it. Without a call the store
    /// lives in "settings.xml" under the file utilities' writable directory.
    void open(const std::string& filePath);
    const std::string& filePath() const { return path_; }
    /// The outcome of the last load (opening the store first when nothing has been read yet).
    LoadReport loadReport() const;

    /// Getters convert between the number types and bool, and parse numbers stored as strings; a value
    /// that does not convert gives the default.
    bool getBool(const std::string& key, bool defaultValue = false) const;
    int getInt(const std::string& key, int defaultValue = 0) const;
    float getFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;
    bool has(const std::string& key) const;

    /// Each setter stores the value and writes the file at once; false if the file could not be
    /// written (the value is still kept in memory and written with the next successful write; never, when
    /// the file could not be loaded). Writing in the background, a setter only hands the change over and
    /// returns false when the last background write failed (or the file could not be loaded).
    bool setBool(const std::string& key, bool value);
    bool setInt(const std::string& key, int value);
    bool setFloat(const std::string& key, float value);
    bool setString(const std::string& key, const std::string& value);
    /// Stores several values with a single write: the file holds either all of them or none.
    bool setValues(const Values& values);
    bool remove(const std::string& key);

    /// Writes from now on go to a writer thread (on), or are made by the caller again (off: waits for the
    /// writes handed over first). Off by default; ignored where the build has no threads.
    void setWriteInBackground(bool on);
    bool writesInBackground() const;
    /// Waits until every change handed over is on disk (at once when writing in the caller). False when
    /// a background write failed since the last flush; the reason was logged when it failed.
    bool flush();

    /// Forgets every value in memory and the file choice (the file is untouched): the next access opens
    /// "settings.xml" under the writable directory again. Tests use it between cases.
    void resetForTests();

    /// The file format, exposed for tests and fuzzing. `parseFile` is strict: false (with a reason) for
    /// anything that is not a complete, unmodified file written by `serializeFile`.
    static bool parseFile(std::string_view bytes, Values& out, std::string* error = nullptr);
    /// Reads a file whose check failed, as a person's edit leaves it (line ends, white space, a changed
    /// value, no trailer): false only when the document is not readable as settings at all. Entries that
    /// do not read are skipped.
    static bool parseEditedFile(std::string_view bytes, Values& out, std::string* error = nullptr);
    static std::string serializeFile(const Values& values);
    /// Appends the checksum trailer to a document, as `serializeFile` does (fuzzing reaches the XML part).
    static std::string sealDocument(std::string document);

  private:
    // Changes handed to the writer thread and not yet taken by it: keys set and keys removed, disjoint.
    struct Changes {
        Values set;
        std::set<std::string> removed;
        bool empty() const { return set.empty() && removed.empty(); }
    };

    Settings() = default;
    ~Settings();
    void openLocked(const std::string& filePath) const;
    void ensureOpenLocked() const;
    bool change(Changes changes);
    // Merges `changes` into the file. Called with `lock` held; the writer thread lets go of it while it
    // reads and writes the disk (`unlockForDisk`), so readers and setters never wait for a write.
    bool writeChanges(std::unique_lock<std::mutex>& lock, const Changes& changes, bool unlockForDisk);
    void writerLoop();
    void waitIdleLocked(std::unique_lock<std::mutex>& lock);
    void forgetWritesLocked();
    static void applyChanges(Values& values, const Changes& changes);
    // `newer` on top of `older`: a key set in one and removed in the other ends as the newer says.
    static void mergeChanges(Changes& older, const Changes& newer);
    bool recoverLocked(std::string_view bytes, const std::string& reason, bool readable, Values& out) const;
    std::optional<Value> lookup(const std::string& key) const;

    mutable std::mutex mutex_;
    mutable std::string path_;
    mutable bool opened_ = false;
    mutable Values values_;
    mutable LoadReport report_;
    mutable bool readOnly_ = false;  // the file could not be loaded: never replace it
    mutable bool warnedReadOnly_ = false;

    // The writer thread's side; all under mutex_.
    bool background_ = false;
    bool stopWriter_ = false;
    bool writing_ = false;          // the writer has taken changes it has not finished writing
    bool lastWriteFailed_ = false;  // the newest background write
    bool failedSinceFlush_ = false;
    Changes pending_;
    Changes unwritten_;             // what a failed write did not store: goes with the next write
    std::condition_variable wake_;  // the writer: changes handed over, or stop
    std::condition_variable idle_;  // flush: nothing pending or being written
    std::thread writer_;
};

}  // namespace engine
