/*
 * Resolves file names against the search paths and reads, decodes and writes files through POSIX
 * calls. A read takes the shared lock, turns the name into a path that is either absolute or
 * relative to the package root, and releases the lock before it opens the file, so long reads do
 * not hold up a change of configuration. Setters take the same mutex exclusively, and those that
 * affect look-up also empty the cache of resolved names. That cache has its own mutex because
 * readers fill it while they hold only the shared lock; the order is mutex_ first, then
 * cacheMutex_.
 */
#include "engine/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "engine/Log.h"
#include "engine/SingletonRegistry.h"

namespace engine {
namespace {

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string withTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') {
        path.push_back('/');
    }
    return path;
}

std::string currentDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer)) {
        return buffer;
    }
    return ".";
}

// Creates the missing parents from the top down: "/a/b" tries "/a", then "/a/b". The search for a
// slash starts one past the last one, so the leading "/" is not taken for an empty first part.
bool makeDirectories(const std::string& directory) {
    if (directory.empty()) {
        return false;
    }
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = directory.find('/', pos + 1);
        partial = directory.substr(0, pos);
        if (partial.empty()) {
            continue;
        }
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat st {};
    // mkdir reports EEXIST for a plain file of that name too, so this last check decides whether a
    // directory is really there.
    return ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readWholeFile(const std::string& path, std::vector<unsigned char>& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // The check is made on the open descriptor, so it concerns the very file that is read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out.clear();
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // The size is a hint: read until end of file so a file that grows or shrinks meanwhile is still whole.
    for (;;) {
        // A full buffer needs more room, since a read of zero bytes returns 0 just as end of file
        // does. A 100-byte file fills the first 100 bytes, the buffer grows to 4196, the next read
        // returns 0, and the final resize cuts it back to 100.
        if (done == out.size()) {
            out.resize(out.size() + 4096);
        }
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(done);
    return true;
}

// write() may take fewer bytes than it was given, so the loop moves on by what was accepted until
// nothing is left.
bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FileUtils& FileUtils::instance() {
    static FileUtils utils;
    // The static flag makes the registration run once, and the comma expression gives it a value
    // to hold. The reset function restores the root as the only search path and drops the decoding
    // set-up; the package root and writable directory stay as they are.
    static const bool registered = (registerSingleton(&utils, "FileUtils", SingletonScope::Engine,
                                                      [] {
                                                          utils.setSearchPaths({""});
                                                          utils.resetDecoding();
                                                      }),
                                    true);
    (void)registered;
    return utils;
}

FileUtils::FileUtils() : searchPaths_{""} {}

void FileUtils::setPackageRoot(const std::string& directory) {
    std::unique_lock lock(mutex_);
    packageRoot_ = directory;
    // Stops at one character so that "/" itself survives; packagePath() treats that root
    // separately to avoid a double slash.
    while (packageRoot_.size() > 1 && packageRoot_.back() == '/') {
        packageRoot_.pop_back();
    }
    clearCache();
}

const std::string& FileUtils::packageRoot() const {
    std::shared_lock lock(mutex_);
    return packageRoot_;
}

void FileUtils::setWritablePath(const std::string& directory) {
    std::string path = directory;
    if (!path.empty() && !isAbsolutePath(path)) {
        path = currentDirectory() + "/" + path;
    }
    path = withTrailingSlash(path);
    // The directories are made before the lock is taken, so readers do not wait for the disk. A
    // failure is only logged: the path is stored all the same, and later writes will report the
    // error.
    if (!path.empty() && !makeDirectories(path.substr(0, path.size() - 1))) {
        log("FileUtils: cannot create the writable directory %s", path.c_str());
    }
    std::unique_lock lock(mutex_);
    writablePath_ = path;
}

std::string FileUtils::getWritablePath() const {
    {
        std::shared_lock lock(mutex_);
        if (!writablePath_.empty()) {
            return writablePath_;
        }
    }
    // With no directory set, the working directory is asked for at each call, so the answer
    // follows a later change of it.
    return withTrailingSlash(currentDirectory());
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    // The slash is added before comparing, so "ui" and "ui/" count as one entry; the empty path
    // stays empty and stands for the package root.
    const std::string entry = withTrailingSlash(path);
    std::unique_lock lock(mutex_);
    for (const std::string& existing : searchPaths_) {
        if (existing == entry) {
            return;
        }
    }
    if (front) {
        searchPaths_.insert(searchPaths_.begin(), entry);
    } else {
        searchPaths_.push_back(entry);
    }
    clearCache();
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::unique_lock lock(mutex_);
    searchPaths_.clear();
    for (const std::string& path : paths) {
        const std::string entry = withTrailingSlash(path);
        bool seen = false;
        for (const std::string& existing : searchPaths_) {
            seen = seen || existing == entry;
        }
        if (!seen) {
            searchPaths_.push_back(entry);
        }
    }
    clearCache();
}

const std::vector<std::string>& FileUtils::getSearchPaths() const {
    std::shared_lock lock(mutex_);
    return searchPaths_;
}

bool FileUtils::isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

std::string FileUtils::packagePath(const std::string& relative) const {
    if (packageRoot_.empty()) {
        return relative;
    }
    if (packageRoot_ == "/") {
        return "/" + relative;
    }
    return packageRoot_ + "/" + relative;
}

// The caller must hold mutex_, shared or exclusive. The result is absolute or relative to the
// package root, and a relative one has to go through packagePath() before it is opened. With
// search paths "" and "hd/", "assets/a.png" is tried as "a.png" and then as "hd/a.png".
std::string FileUtils::resolveLocked(const std::string& filename) const {
    if (filename.empty()) {
        return {};
    }
    // Absolute names bypass the cache and are checked on disk at every call, as such files can
    // come and go.
    if (isAbsolutePath(filename)) {
        return isRegularFile(filename) ? filename : std::string();
    }
    std::string name = filename;
    if (name.rfind("assets/", 0) == 0) {
        name.erase(0, 7);
    }
    {
        std::lock_guard cacheLock(cacheMutex_);
        auto it = resolved_.find(name);
        if (it != resolved_.end()) {
            // An empty string here is a remembered miss, which callers treat like any other
            // missing file.
            return it->second;
        }
    }
    // Each name is probed in the search paths once (a scene's files are each asked for several times, and
    // many are in none of the first paths, or in none at all). A miss is remembered only where every path
    // is in the package: a folder outside it may gain the file at any time.
    bool packageOnly = true;
    for (const std::string& searchPath : searchPaths_) {
        std::string candidate = searchPath + name;
        const bool outside = isAbsolutePath(candidate);
        packageOnly = packageOnly && !outside;
        if (outside ? isRegularFile(candidate) : isRegularFile(packagePath(candidate))) {
            std::lock_guard cacheLock(cacheMutex_);
            // Two readers may probe the same name at once; emplace keeps the first entry.
            resolved_.emplace(name, candidate);
            return candidate;
        }
    }
    if (packageOnly) {
        std::lock_guard cacheLock(cacheMutex_);
        resolved_.emplace(name, std::string());
    }
    return {};
}

void FileUtils::packageChanged() {
    // The exclusive lock waits for look-ups in progress. Otherwise one that had probed the old
    // package could store its stale result just after the cache was emptied.
    std::unique_lock lock(mutex_);
    clearCache();
}

void FileUtils::clearCache() {
    std::lock_guard cacheLock(cacheMutex_);
    resolved_.clear();
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    std::shared_lock lock(mutex_);
    return resolveLocked(filename);
}

bool FileUtils::isFileExist(const std::string& filename) const {
    return !fullPathForFilename(filename).empty();
}

std::string FileUtils::decodeExtension(const std::string& fullPath) {
    const size_t dot = fullPath.rfind('.');
    if (dot == std::string::npos || dot + 1 >= fullPath.size()) {
        return {};
    }
    return fullPath.substr(dot + 1);
}

// The path, hook and key are copied under the lock; reading and decoding follow without it, so a
// slow hook does not block the setters.
std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& filename, bool* ok) const {
    std::vector<unsigned char> data;
    std::string fullPath;
    std::string diskPath;
    DataDecodeFun hook = nullptr;
    int key = 0;
    {
        std::shared_lock lock(mutex_);
        fullPath = resolveLocked(filename);
        if (!fullPath.empty()) {
            const bool packaged = !isAbsolutePath(fullPath);
            diskPath = packaged ? packagePath(fullPath) : fullPath;
            if (packaged && decodeFun_) {
                // The key is chosen by the extension of the resolved path, and an extension
                // without an entry leaves the data as read.
                auto it = decodeTable_.find(decodeExtension(fullPath));
                if (it != decodeTable_.end()) {
                    hook = decodeFun_;
                    key = it->second;
                }
            }
        }
    }
    const bool read = !fullPath.empty() && readWholeFile(diskPath, data);
    if (ok) {
        *ok = read;
    }
    if (!read) {
        // A missing file and an empty one both give an empty vector; only `ok` tells them apart.
        return {};
    }
    if (hook) {
        long size = static_cast<long>(data.size());
        // The hook reports the new length through `size`: for 100 bytes, 84 keeps the first 84,
        // while 120 or -1 leaves all 100.
        hook(fullPath, data.data(), size, key);
        // A hook may only shorten the buffer; anything else is ignored rather than trusted.
        if (size >= 0 && static_cast<size_t>(size) <= data.size()) {
            data.resize(static_cast<size_t>(size));
        }
    }
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    const std::vector<unsigned char> data = getDataFromFile(filename);
    return std::string(data.begin(), data.end());
}

std::vector<unsigned char> FileUtils::readPartial(const std::string& filename, long offset,
                                                  long count) const {
    if (offset < 0 || count <= 0) {
        return {};
    }
    std::string diskPath;
    {
        std::shared_lock lock(mutex_);
        const std::string fullPath = resolveLocked(filename);
        if (fullPath.empty()) {
            return {};
        }
        diskPath = isAbsolutePath(fullPath) ? fullPath : packagePath(fullPath);
    }
    const int fd = ::open(diskPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::vector<unsigned char> out(static_cast<size_t>(count));
    size_t done = 0;
    // pread may return less than asked, so the loop goes on until the request is filled, the file
    // ends or an error occurs. 100 bytes asked for at offset 950 of a 1000-byte file come back as
    // 50.
    while (done < out.size()) {
        const ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(done);
    return out;
}

bool FileUtils::writeDataToFile(const std::vector<unsigned char>& data,
                                const std::string& absolutePath) const {
    if (!isAbsolutePath(absolutePath)) {
        return false;
    }
    const size_t slash = absolutePath.rfind('/');
    const std::string directory = slash == 0 ? "/" : absolutePath.substr(0, slash);
    // The temporary file lies beside the target because rename() cannot cross file systems.
    // mkstemp() replaces the X's in this string, which then holds the real name.
    std::string temp = absolutePath + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    // The data is flushed before the rename, so that after a power loss the final name does not
    // lead to content that had not reached the disk.
    bool good = writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    // close() stands first in the expression so that the descriptor is released even when writing
    // failed.
    good = ::close(fd) == 0 && good;
    // mkstemp() creates the file readable by its owner only; this gives it the usual permissions
    // before it appears under its final name.
    good = good && ::chmod(temp.c_str(), 0644) == 0;
    good = good && ::rename(temp.c_str(), absolutePath.c_str()) == 0;
    if (!good) {
        ::unlink(temp.c_str());
        return false;
    }
    // Flushing the directory makes the rename itself durable. A failure here does not change the
    // result, as the new file is already in place.
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void FileUtils::setEnableDataCrypto(const std::string& extension, int key) {
    std::unique_lock lock(mutex_);
    decodeTable_[extension] = key;
}

void FileUtils::setDataDecodeFun(DataDecodeFun hook) {
    std::unique_lock lock(mutex_);
    decodeFun_ = hook;
}

void FileUtils::resetDecoding() {
    std::unique_lock lock(mutex_);
    decodeTable_.clear();
    decodeFun_ = nullptr;
}

}  // namespace engine
