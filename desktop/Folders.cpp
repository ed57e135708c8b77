/*
 * Finds and checks the directories the game reads from and writes to. The checks answer in
 * strings: writeProblem gives an empty one for success, while the functions that look for or make
 * a directory give an empty one for failure. defaultPackageDir builds on installedPackageDir and
 * falls back when that finds nothing. No state is kept between calls, so each answer holds only
 * for the moment it was asked.
 */
#include "desktop/Folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace desktop {

namespace fs = std::filesystem;

namespace {

// The file whose presence marks a package: every game reads its catalogue first.
constexpr const char* kPackageMarker = "data/song_list.json";
constexpr const char* kInstalledPackage = "share/harmonyquest/package";

}  // namespace

std::string writeProblem(const std::string& dir) {
    std::error_code error;
    // The error is kept only for the message below; whether the directory exists afterwards
    // decides, since one that was already there is no failure.
    fs::create_directories(dir, error);
    if (!fs::is_directory(dir)) {
        return fs::exists(dir) ? "not a directory" : error ? error.message() : "cannot be made";
    }
    // A real write (not only the permission bits): a full disk or a read-only mount shows here.
    const std::string probe = (fs::path(dir) / (".write-test-" + std::to_string(::getpid()))).string();
    // O_EXCL refuses a name that already exists, so the probe never overwrites a file.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::strerror(errno);
    }
    const std::vector<char> block(4096, 0);
    int problem = 0;
    // fsync matters because a file system may accept the write into memory and report a full disk
    // only when the blocks go out.
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()) || ::fsync(fd) != 0) {
        problem = errno != 0 ? errno : ENOSPC;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return problem != 0 ? std::strerror(problem) : std::string();
}

std::string makeScratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/harmonyquest-XXXXXX";
    // mkdtemp replaces the XXXXXX inside the string itself, so pattern holds the real name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

void removeScratchDirectory(const std::string& dir) {
    if (dir.empty()) {
        return;
    }
    std::error_code error;
    fs::remove_all(dir, error);
}

std::string installedPackageDir(const std::string& exe) {
    std::error_code error;
    // Symbolic links are resolved first: a link in /usr/bin to /opt/hq/bin/harmonyquest leads to
    // /opt/hq/share/harmonyquest/package.
    const fs::path real = fs::canonical(exe, error);
    if (error) {
        return {};
    }
    const fs::path package = real.parent_path().parent_path() / kInstalledPackage;
    return fs::is_directory(package, error) ? package.string() : std::string();
}

std::string defaultPackageDir(const std::string& buildPackage) {
    std::string installed = installedPackageDir("/proc/self/exe");
    return installed.empty() ? buildPackage : installed;
}

bool holdsPackage(const std::string& dir, std::string& missing) {
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
        missing = "the directory itself";
        return false;
    }
    if (!fs::is_regular_file(fs::path(dir) / kPackageMarker, error)) {
        missing = kPackageMarker;
        return false;
    }
    return true;
}

}  // namespace desktop
