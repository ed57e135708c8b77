/*
 * Finds the player's own song files, describes them, gives each an ID and hands the list to
 * SongRecordManager. A requested scan runs on the calling thread or on a worker, then merge runs
 * as a main-thread task, which updates the song records and posts a notification. The scanner
 * remembers what it learned about each file between scans and has its own lock, while mutex_
 * covers the folder and the worker's running and again flags. A generation number lets merges
 * queued before a reset be ignored.
 */
#include "songdata/OwnSongsFolder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/SingletonRegistry.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "songdata/SongRecordManager.h"

namespace fs = std::filesystem;

namespace {

/// Lines a player may need to see even while the debug log is off.
void report(const std::string& line) {
    engine::log("%s", line.c_str());
    if (!engine::isLogEnabled()) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// Reads up to `size` bytes. The second resize trims the buffer to what was read, in case the file
// shrank after its size was taken.
bool readWhole(const fs::path& path, uintmax_t size, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return true;
}

std::string folded(const std::string& text) {
    std::string out = text;
    // std::tolower needs an unsigned char value, since a negative char would be undefined.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

}  // namespace

SongsFolderScan SongsFolderScanner::scan(const std::string& folder, const std::vector<int>& takenIds) {
    SongsFolderScan result;
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        // An error set here does not end the walk, as increment overwrites it before the loop
        // tests it.
        if (it->is_regular_file(error) && isOwnSongFileName(it->path().filename().string())) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());

    std::map<std::string, Known> seen;
    std::vector<OwnSong> songs;
    for (const fs::path& path : files) {
        const std::string key = path.string();
        const uintmax_t size = fs::file_size(path, error);
        if (error) {
            continue;
        }
        const auto stamp = fs::last_write_time(path, error);
        const int64_t modified = error ? 0 : static_cast<int64_t>(stamp.time_since_epoch().count());
        auto old = known_.find(key);
        Known entry;
        // Same size and time means the earlier verdict is reused, good or bad, without opening the
        // file. A changed file starts from a fresh entry, so a repeated failure is reported again.
        if (old != known_.end() && old->second.size == size && old->second.modified == modified) {
            entry = old->second;
        } else {
            entry.size = size;
            entry.modified = modified;
            std::vector<uint8_t> bytes;
            if (size > kMaxOwnSongBytes) {
                entry.reason = "larger than 4 MB";
            } else if (!readWhole(path, size, bytes)) {
                entry.reason = "cannot be read";
            } else {
                ++result.filesRead;
                entry.playable =
                    describeOwnSong(bytes, path.filename().string(), entry.description, entry.reason);
            }
        }
        const std::string name = path.filename().string();
        if (entry.playable) {
            songs.push_back(OwnSong{key, name, 0, entry.description});
        } else {
            result.skipped.push_back({name, entry.reason});
            if (!entry.reported) {
                result.newlySkipped.push_back({name, entry.reason});
                entry.reported = true;
            }
        }
        seen[key] = entry;
    }
    // Replacing the whole map forgets files that are gone.
    known_ = std::move(seen);

    // Identity: digest order decides who keeps an ID two digests ask for; equal bytes are one song.
    std::sort(songs.begin(), songs.end(), [](const OwnSong& a, const OwnSong& b) {
        return a.description.digest != b.description.digest ? a.description.digest < b.description.digest
                                                            : a.path < b.path;
    });
    std::set<int> taken(takenIds.begin(), takenIds.end());
    std::vector<OwnSong> distinct;
    for (OwnSong& song : songs) {
        // The sort put equal digests side by side, so comparing with the last kept song is enough,
        // and the copy with the smallest path wins.
        if (!distinct.empty() && distinct.back().description.digest == song.description.digest) {
            continue;
        }
        int id = preferredOwnSongId(song.description.digest);
        // The IDs in takenIds come first, then songs in digest order. If n and n + 1 are taken the
        // song gets n + 2, and INT32_MAX wraps to kOwnSongIdFirst. At least one ID must be free or
        // the loop would not end.
        while (taken.count(id) != 0) {
            id = id == INT32_MAX ? kOwnSongIdFirst : id + 1;
        }
        taken.insert(id);
        song.id = id;
        distinct.push_back(std::move(song));
    }
    std::sort(distinct.begin(), distinct.end(), [](const OwnSong& a, const OwnSong& b) {
        const std::string ta = folded(a.description.title);
        const std::string tb = folded(b.description.title);
        return ta != tb ? ta < tb : a.path < b.path;
    });
    result.songs = std::move(distinct);
    return result;
}

OwnSongsFolder& OwnSongsFolder::instance() {
    static OwnSongsFolder folder;
    static const bool registered =
        (engine::registerSingleton(&folder, "OwnSongsFolder", engine::SingletonScope::Application,
                                   [] { folder.reset(); }),
         true);
    (void)registered;
    return folder;
}

OwnSongsFolder::~OwnSongsFolder() {
    // Destroying a std::thread that is still joinable would terminate the process.
    join();
}

void OwnSongsFolder::setDirectory(std::string folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    folder_ = std::move(folder);
}

std::string OwnSongsFolder::directory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!folder_.empty()) {
        return folder_;
    }
    return engine::FileUtils::instance().getWritablePath() + "songs";
}

SongsFolderScan OwnSongsFolder::runScan(const std::vector<int>& takenIds) {
    // directory() releases mutex_ before the scanner lock is taken, so a long scan does not hold
    // up callers that need only mutex_.
    const std::string folder = directory();
    std::error_code error;
    if (!fs::exists(folder, error)) {
        fs::create_directories(folder, error);  // so the player finds where their songs go
    }
    std::lock_guard<std::mutex> lock(scannerMutex_);
    return scanner_.scan(folder, takenIds);
}

void OwnSongsFolder::merge(SongsFolderScan scan) {
    for (const SkippedSongFile& file : scan.newlySkipped) {
        report("Songs folder: skipped " + file.fileName + ": " + file.reason);
    }
    scan.changed = CSingleton<SongRecordManager>::getInstance()->mergeOwnSongs(scan.songs);
    last_ = std::move(scan);
    engine::Director::instance().getNotificationCenter().postNotification(kScannedNotification, nullptr);
}

SongsFolderScan OwnSongsFolder::scanNow() {
    join();
    SongsFolderScan scan = runScan(CSingleton<SongRecordManager>::getInstance()->getPackagedIds());
    merge(scan);
    return scan;
}

void OwnSongsFolder::requestScan() {
    if (scanOnCallingThread_) {
        ++pending_;
        const int generation = generation_;
        SongsFolderScan scan = runScan(CSingleton<SongRecordManager>::getInstance()->getPackagedIds());
        engine::Director::instance().performInMainThread(
            [this, generation, scan = std::move(scan)]() mutable {
                // After a reset the numbers differ, and pending_ was already zeroed, so an old
                // merge must not lower it.
                if (generation == generation_) {
                    merge(std::move(scan));
                    --pending_;
                }
            });
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_) {
            // However many requests arrive during a scan, they lead to one more round: three
            // requests set the same flag.
            again_ = true;
            return;
        }
        running_ = true;
    }
    // The previous worker has left its loop but is still joinable, and assigning over a joinable
    // std::thread terminates the process.
    if (worker_.joinable()) {
        worker_.join();
    }
    const std::vector<int> takenIds = CSingleton<SongRecordManager>::getInstance()->getPackagedIds();
    // One count for the worker and one for each queued merge. A single scan goes 1, 2, then back
    // to 0 once both the merge and the worker's end have happened, in either order.
    ++pending_;
    const int generation = generation_;
    worker_ = std::thread([this, takenIds, generation] {
        for (;;) {
            SongsFolderScan scan = runScan(takenIds);
            ++pending_;
            engine::Director::instance().performInMainThread(
                [this, generation, scan = std::move(scan)]() mutable {
                    if (generation == generation_) {  // not a scan from before a reset
                        merge(std::move(scan));
                        --pending_;
                    }
                });
            // Testing again_ and clearing running_ under one lock leaves no gap: a request either
            // sets again_ in time for another round or finds running_ false and starts a new
            // worker.
            std::lock_guard<std::mutex> lock(mutex_);
            if (!again_) {
                running_ = false;
                break;
            }
            again_ = false;
        }
        --pending_;
    });
}

void OwnSongsFolder::join() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void OwnSongsFolder::reset() {
    // Joined before locking, because the worker takes mutex_ itself and would otherwise wait
    // forever for it.
    join();
    std::lock_guard<std::mutex> lock(mutex_);
    folder_.clear();
    ++generation_;
    scanner_ = SongsFolderScanner();
    last_ = SongsFolderScan();
    pending_ = 0;
    running_ = false;
    again_ = false;
}
