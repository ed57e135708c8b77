#pragma once
// File utilities: the application package (read-only, found through search paths) and the writable
// directory (absolute paths). Whole-file reads of package files pass through the decode table and hook.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Restores a scrambled resource in place; `size` may shrink. Runs on whatever thread reads the file.
using DataDecodeFun = void (*)(const std::string& fullPath, unsigned char* buffer, long& size, int key);

class FileUtils {
public:
    static FileUtils& instance();

    /// The directory that holds the application package (the desktop host and tests set it).
    void setPackageRoot(const std::string& directory);
    const std::string& packageRoot() const;
    /// The writable directory, with a trailing "/" (settings, saves).
    void setWritablePath(const std::string& directory);
    std::string getWritablePath() const;

    /// Search paths, in look-up order; the root ("") is always first unless replaced.
    void addSearchPath(const std::string& path, bool front = false);
    void setSearchPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& getSearchPaths() const;

    static bool isAbsolutePath(const std::string& path);
    /// The resolved path of a file: absolute paths as they are when they exist; package files as a path
    /// relative to the package root (search path prefix included). Empty when the file exists nowhere.
    std::string fullPathForFilename(const std::string& filename) const;
    bool isFileExist(const std::string& filename) const;

    /// The whole file, decoded as the table says for package files. Empty with ok=false when missing.
    std::vector<unsigned char> getDataFromFile(const std::string& filename, bool* ok = nullptr) const;
    /// The whole file as text (decoded like getDataFromFile). Empty when missing.
    std::string getStringFromFile(const std::string& filename) const;
    /// Up to `count` bytes from `offset`, never decoded.
    std::vector<unsigned char> readPartial(const std::string& filename, long offset, long count) const;
    /// Writes a file under an absolute path (atomically: temporary file, then rename).
    bool writeDataToFile(const std::vector<unsigned char>& data, const std::string& absolutePath) const;

    /// Decoding: one key per extension (without the dot), and the hook that applies it.
    void setEnableDataCrypto(const std::string& extension, int key);
    void setDataDecodeFun(DataDecodeFun hook);
    /// Removes every decode entry and the hook (tests).
    void resetDecoding();

private:
    FileUtils();
    std::string packageRoot_;
    std::string writablePath_;
    std::vector<std::string> searchPaths_;
    std::vector<std::pair<std::string, int>> decodeTable_;
    DataDecodeFun decodeFun_ = nullptr;
};

}  // namespace engine
