#pragma once
// File utilities: the application package (read-only, found through search paths) and the writable
// directory (absolute paths). Whole-file reads of package files pass through the decode table and hook.
// Reads are safe from any thread (the texture loader reads while the main thread does); configuration
// (roots, search paths, decoding) is changed on the main thread, normally at start-up.

#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

/// Restores a scrambled resource in place; `size` may shrink. Runs on whatever thread reads the file.
using DataDecodeFun = void (*)(const std::string& fullPath, unsigned char* buffer, long& size, int key);

class FileUtils {
  public:
    static FileUtils& instance();

    /// The directory that holds the application package (the desktop host and tests set it); empty means
    /// the working directory.
    void setPackageRoot(const std::string& directory);
    const std::string& packageRoot() const;
    /// The writable directory (settings, saves); created when missing. Defaults to the working directory.
    void setWritablePath(const std::string& directory);
    /// The writable directory, absolute, with a trailing "/".
    std::string getWritablePath() const;

    /// Adds a search path (a package folder, or an absolute directory) at the end, or at the front.
    /// A path already in the list keeps its place.
    void addSearchPath(const std::string& path, bool front = false);
    /// Replaces the whole list; the root is searched only if "" is in it.
    void setSearchPaths(const std::vector<std::string>& paths);
    /// The search paths in look-up order, each non-empty one with a trailing "/". The root ("") is first
    /// unless replaced. The reference stays valid until the list is changed.
    const std::vector<std::string>& getSearchPaths() const;

    static bool isAbsolutePath(const std::string& path);
    /// The resolved path of a file: absolute paths as they are when they exist; package files as a path
    /// relative to the package root (search path prefix included, a leading "assets/" dropped). Empty when
    /// the file exists nowhere. A name is looked for on disk once: where it was found, and that it is in
    /// none of the search paths when they are all package folders, are remembered until the package root
    /// or the search paths change or packageChanged() is called.
    std::string fullPathForFilename(const std::string& filename) const;
    /// Files were added to the package (or taken out) after start-up: package names are looked up again.
    void packageChanged();
    bool isFileExist(const std::string& filename) const;

    /// The whole file, decoded as the table says for package files. Empty with ok=false when missing.
    std::vector<unsigned char> getDataFromFile(const std::string& filename, bool* ok = nullptr) const;
    /// The whole file as text (decoded like getDataFromFile). Empty when missing.
    std::string getStringFromFile(const std::string& filename) const;
    /// Up to `count` bytes from `offset`, never decoded; empty when missing or out of range.
    std::vector<unsigned char> readPartial(const std::string& filename, long offset, long count) const;
    /// Writes a file under an absolute path atomically (temporary file, flushed, renamed over the old one).
    bool writeDataToFile(const std::vector<unsigned char>& data, const std::string& absolutePath) const;

    /// Decoding: one key per extension (without the dot), stored or replaced.
    void setEnableDataCrypto(const std::string& extension, int key);
    /// The hook that applies a key; null switches decoding off.
    void setDataDecodeFun(DataDecodeFun hook);
    /// Removes every decode entry and the hook (tests).
    void resetDecoding();

    /// The extension used for decoding: the text after the last "." of `fullPath` ("a.b/c" gives "b/c"),
    /// empty when there is no "." or nothing follows it.
    static std::string decodeExtension(const std::string& fullPath);

  private:
    FileUtils();
    std::string packagePath(const std::string& relative) const;
    std::string resolveLocked(const std::string& filename) const;
    void clearCache();

    mutable std::shared_mutex mutex_;  // guards everything below except the cache
    std::string packageRoot_;
    std::string writablePath_;
    std::vector<std::string> searchPaths_;
    std::map<std::string, int> decodeTable_;
    DataDecodeFun decodeFun_ = nullptr;

    mutable std::mutex cacheMutex_;
    // Names as resolved: the found path, or empty for a file in none of the (package) search paths.
    mutable std::unordered_map<std::string, std::string> resolved_;
};

}  // namespace engine
