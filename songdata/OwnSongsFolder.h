#pragma once
// The songs folder: "songs" in the player's data directory unless the host names another. A scan reads
// every song file in it and its subfolders (see SongsFolderReader.h), reusing what it learnt before of files
// whose size and modification time have not changed, so that scanning again when the home scene is shown
// costs little. Scans run on a worker thread; the result is merged into the catalogue on the main thread
// (through the director's queue) and announced with the notification kScannedNotification. Each skipped
// file is logged, and reported once (until it changes) in newlySkipped().

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "songdata/SongsFolderReader.h"

struct OwnSong {
    std::string path;  // absolute
    std::string fileName;
    int id = 0;
    OwnSongDescription description;
};

struct SkippedSongFile {
    std::string fileName;
    std::string reason;
};

struct SongsFolderScan {
    std::vector<OwnSong> songs;  // by title (any case), then path; one per distinct file
    std::vector<SkippedSongFile> skipped;
    std::vector<SkippedSongFile> newlySkipped;  // those not reported by an earlier scan
    int filesRead = 0;                          // files read this time (the rest were known)
    bool changed = false;                       // the merge changed the catalogue's own songs
};

/// Reads folders; keeps what it learnt of each file. Not thread-safe: one scan at a time.
class SongsFolderScanner {
  public:
    /// Scans `folder`; IDs avoid `takenIds` (the packaged songs').
    SongsFolderScan scan(const std::string& folder, const std::vector<int>& takenIds);

  private:
    struct Known {
        uintmax_t size = 0;
        int64_t modified = 0;
        bool playable = false;
        bool reported = false;
        OwnSongDescription description;
        std::string reason;
    };
    std::map<std::string, Known> known_;
};

class OwnSongsFolder {
  public:
    static constexpr const char* kScannedNotification = "OwnSongsScanned";

    static OwnSongsFolder& instance();
    ~OwnSongsFolder();

    /// The folder to scan; empty means "songs" in the writable directory (created on the first scan).
    void setDirectory(std::string folder);
    std::string directory() const;

    /// Scans on the calling thread and merges the result into the catalogue (command-line use).
    SongsFolderScan scanNow();
    /// Starts a scan on the worker thread (or asks for another when one is running). Its result is merged
    /// on the main thread at the start of a frame, then kScannedNotification is posted.
    void requestScan();
    /// Lets requestScan scan on the calling thread instead of the worker (the merge still waits for the
    /// next frame): the default in a build without threads, the browser's, whose folder lives in the
    /// page's storage.
    void setScanOnCallingThread(bool callingThread) { scanOnCallingThread_ = callingThread; }
    /// True from requestScan until its result has been merged.
    bool isScanning() const { return pending_.load() > 0; }
    /// The last merged scan.
    const SongsFolderScan& lastScan() const { return last_; }
    /// Waits for the worker to finish (tests, exit).
    void join();
    /// Waits for the worker, then forgets the folder, what earlier scans learnt and the last scan (tests).
    void reset();

  private:
    OwnSongsFolder() = default;
    SongsFolderScan runScan(const std::vector<int>& takenIds);
    void merge(SongsFolderScan scan);

    mutable std::mutex mutex_;
    std::string folder_;
    SongsFolderScanner scanner_;
    std::mutex scannerMutex_;
    std::thread worker_;
    std::atomic<int> pending_{0};
    bool running_ = false;  // guarded by mutex_
    bool again_ = false;    // guarded by mutex_
    int generation_ = 0;    // main thread only
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    bool scanOnCallingThread_ = true;
#else
    bool scanOnCallingThread_ = false;
#endif
    SongsFolderScan last_;
};
