/*
 * Keeps typed settings in memory and in one XML file with a checksum trailer, which several game
 * instances may share. Reads are answered from values_, which is loaded on first use. Writes go
 * through change, either straight to disk or by way of pending_ to a writer thread; both routes
 * end in writeChanges, which rereads the file under a file lock, lays the changes on top and swaps
 * in a new file. A file that fails its check is read as a hand edit or set aside, and one that
 * cannot be read puts the store in read-only mode. Members ending in Locked expect the caller to
 * hold mutex_, which guards the shared state.
 */
#include "engine/Settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <type_traits>
#include <utility>

#include "engine/Base64.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/NumberText.h"
#include "engine/SingletonRegistry.h"

namespace engine {
namespace {

// These two must match the format string in sealDocument character for character, because
// parseFile finds the trailer by searching for them.
constexpr std::string_view kTrailerStart = "<!-- checksum length=";
constexpr std::string_view kTrailerEnd = " -->\n";

// Table-driven CRC-32 in its reflected form, so bits leave at the low end. The start value and the
// final inversion cancel out for empty input, which gives 0.
uint32_t crc32(std::string_view data) {
    // Built once, on the first call; initialisation of a function-local static is thread-safe, so
    // the writer thread and a game thread may both arrive here first.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
        // sign-extended before the exclusive or.
        crc = table[(crc ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

// Important events go to stderr even while the debug log is off: a lost settings file must be noticed.
void warn(const std::string& line) {
    // The line goes in as an argument, not as the format, because paths and reasons may contain a
    // percent sign.
    log("%s", line.c_str());
    if (!isLogEnabled()) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// Decodes each sequence to its code point and checks that. For example E2 82 AC gives 2, then
// 0x82, then 0x20AC, which is accepted.
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<uint8_t>(s[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            // Lead bytes C0 and C1 are left out of the next range because they could only begin an
            // overlong form of an ASCII character.
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so that index must still be inside the
        // text; a sequence cut off at the end is refused here.
        if (i + extra >= s.size()) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<uint8_t>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (cc & 0x3F);
        }
        // A two-byte sequence needs no overlong test, as its lead byte starts at C2. Surrogates,
        // and values above 0x10FFFF that a lead byte of F4 can reach, are refused below.
        const bool overlong = (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Text that survives an XML round trip unchanged: printable, valid UTF-8, no edge white space (the
// parser may normalise it).
bool isPlainText(std::string_view s) {
    if (s.empty()) {
        return true;
    }
    // Only the space is tested at the edges; tabs and line breaks are control characters, which
    // the loop below refuses anywhere in the text.
    if (s.front() == ' ' || s.back() == ' ') {
        return false;
    }
    for (const char ch : s) {
        const auto c = static_cast<uint8_t>(ch);
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return isValidUtf8(s);
}

// Covers the characters that matter in attribute values as well as in element text, since keys and
// string values both pass through here.
void appendEscaped(std::string& out, std::string_view s) {
    for (const char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out.push_back(c);
        }
    }
}

// Used for the file and for getString, so a float reads as the same text in both places.
std::string formatFloat(float value) {
    return shortestText(value);
}

// The whole text must be the number: "12" reads, while "12x", an empty text or an int out of range
// fails. Since "12x" still leaves 12 in out, callers must go by the result and not by out.
template <typename T>
bool parseNumber(std::string_view text, T& out) {
    if (text.empty()) {
        return false;
    }
    if constexpr (std::is_same_v<T, float>) {
        const std::optional<float> parsed = parseFloat(text);
        if (parsed)
            out = *parsed;
        return parsed.has_value();
    } else {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size();
    }
}

// Returns false in every case so that a parser can report and leave in one statement; error may be
// null.
bool fail(std::string* error, const std::string& reason) {
    if (error) {
        *error = reason;
    }
    return false;
}

// The difference between the last three decides what may happen to the file. Corrupt content can
// be recovered or moved away, while an Unreadable file must not be replaced because nobody knows
// what it holds.
enum class DiskState { Missing, Valid, Corrupt, Unreadable };

struct DiskRead {
    DiskState state = DiskState::Missing;
    std::string reason;
    std::string bytes;  // what was read, when the file was not too large to read
    // Tells recovery that bytes was emptied on purpose, so the file is set aside without trying to
    // read it as an edited one.
    bool oversized = false;
};

// Reads and checks the file. Never reads more than kMaxFileSize bytes, never blocks on something that
// is not a regular file (a FIFO in its place would hang the game).
DiskRead readDisk(const std::string& path, Settings::Values& out) {
    DiskRead result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Only ENOENT means there is no file. With any other error, such as a denied permission, a
        // file may well exist, so it must not be reported as Missing and then written over.
        if (errno == ENOENT) {
            return result;
        }
        result.state = DiskState::Unreadable;
        result.reason = std::strerror(errno);
        return result;
    }
    struct stat info {};
    // Works on the open descriptor and not on the path, so the file checked is the same one that
    // is read below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.state = DiskState::Unreadable;
        result.reason = S_ISDIR(info.st_mode) ? "it is a directory" : "not a regular file";
        ::close(fd);
        return result;
    }
    // Shared by the check before reading and the one during it; it closes the descriptor itself,
    // so its callers just return.
    auto tooLarge = [&] {
        result.state = DiskState::Corrupt;
        result.reason = "larger than " + std::to_string(Settings::kMaxFileSize >> 20) + " MiB";
        result.bytes.clear();
        result.oversized = true;
        ::close(fd);
        return result;
    };
    if (static_cast<uint64_t>(info.st_size) > Settings::kMaxFileSize) {
        return tooLarge();
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result.state = DiskState::Unreadable;
            result.reason = std::strerror(errno);
            ::close(fd);
            return result;
        }
        if (n == 0) {
            break;
        }
        result.bytes.append(buffer, static_cast<size_t>(n));
        if (result.bytes.size() > Settings::kMaxFileSize) {
            return tooLarge();  // grew while being read
        }
    }
    ::close(fd);
    // Parsed into a local first, so out changes only when the state is Valid; openLocked passes
    // values_ directly and relies on this.
    Settings::Values parsed;
    if (!Settings::parseFile(result.bytes, parsed, &result.reason)) {
        result.state = DiskState::Corrupt;
        return result;
    }
    out = std::move(parsed);
    result.state = DiskState::Valid;
    return result;
}

// A rename is durable only once the directory entry is on disk too. This is best effort: a failure
// here is not reported, because the file itself is already in place.
void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// "a/b.xml" gives "a", "b.xml" gives "." and "/b.xml" gives "/", so the result can always be
// opened as a directory.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An exclusive advisory lock on "<file>.lock" for the duration of a read-modify-write.
class FileLock {
  public:
    // The lock sits on a side file because replaceFile puts a new inode at path; a lock on the
    // settings file itself would stay behind with the old one. The side file is left in place
    // after use.
    explicit FileLock(const std::string& path) {
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // also releases the lock
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_ = -1;
};

// A name for a kept copy that no earlier copy has: "<file>.corrupt-<UTC time>[-n]".
std::string asideName(const std::string& path) {
    // This text stays in the name if the clock value cannot be converted.
    char stamp[32] = "unknown";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&now, &utc)) {
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    }
    std::string aside = path + ".corrupt-" + stamp;
    // Two copies within one second would get the same stamp, so the second gets "-2", the next
    // "-3" and so on. Looking and using the name are separate steps, which is why callers hold the
    // file lock.
    for (int n = 2; ::access(aside.c_str(), F_OK) == 0 && n < 1000; ++n) {
        aside = path + ".corrupt-" + stamp + "-" + std::to_string(n);
    }
    return aside;
}

// Moves a damaged file out of the way (never overwriting another kept file); its name, or empty when it
// could not be moved. Caller holds the lock.
std::string setAside(const std::string& path, const std::string& reason) {
    // An empty result makes recoverLocked return false, and the store then turns read-only, so the
    // damaged file stays where it is.
    const std::string aside = asideName(path);
    if (::rename(path.c_str(), aside.c_str()) == 0) {
        syncDirectory(directoryOf(path));
        warn("Settings: " + path + " is damaged (" + reason + "); kept it as " + aside +
             " and carried on with defaults");
        return aside;
    }
    warn("Settings: " + path + " is damaged (" + reason + ") and could not be moved aside: " +
         std::strerror(errno) + "; carried on with defaults and will not write it");
    return {};
}

// Temporary files of writers that were killed mid-write. Only called under the lock, so no live writer
// is using them.
void removeStaleTemporaries(const std::string& path) {
    const std::string directory = directoryOf(path);
    // Must match the template in replaceFile. Neither the lock file nor the kept copies begin with
    // this prefix, so they survive.
    const std::string prefix = baseNameOf(path) + ".tmp-";
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
            ::unlink((directory + "/" + entry->d_name).c_str());
        }
    }
    ::closedir(dir);
}

// A single write may take only part of the data, so the loop drops what was accepted and goes on
// with the rest. A result of 0 counts as failure, since retrying it could loop for ever.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Readers see either the old file or the complete new one. The order carries this: write the
// temporary file, sync it, close it, rename it over path, then sync the directory. Renaming before
// the sync could leave an empty or partial file after a power cut.
bool replaceFile(const std::string& path, const std::string& contents, std::string& reason) {
    const std::string directory = directoryOf(path);
    std::error_code ec;
    // The error is ignored because a missing directory makes the next step fail, and that gives
    // the reason.
    std::filesystem::create_directories(directory, ec);
    // The temporary file lies beside the target because rename is atomic only within one file
    // system. The six X at the end are filled in place by mkostemp.
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // mkostemp creates the file readable by its owner only, hence the change of mode before the
    // rename makes it visible.
    bool good = writeAll(fd, contents) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    if (!good) {
        reason = std::strerror(errno);
    }
    // Some file systems report a write error only on close, so it counts too, but it must not hide
    // an earlier reason.
    if (::close(fd) != 0 && good) {
        reason = std::strerror(errno);
        good = false;
    }
    if (good && ::rename(temp.c_str(), path.c_str()) != 0) {
        reason = std::strerror(errno);
        good = false;
    }
    if (!good) {
        ::unlink(temp.c_str());
        return false;
    }
    syncDirectory(directory);
    return true;
}

// The XML part of a settings file. Strict, for files this store wrote: every element must read. Lenient,
// for a file a person edited: number and bool texts may carry white space, an element that does not read
// is skipped (logged), the version may be missing; only a document that is not settings at all fails.
bool readDocument(std::string_view doc, Settings::Values& out, std::string* error, bool lenient) {
    using Value = Settings::Value;
    tinyxml2::XMLDocument xml;
    if (doc.empty() || xml.Parse(doc.data(), doc.size()) != tinyxml2::XML_SUCCESS) {
        return fail(error, "XML error");
    }
    const tinyxml2::XMLElement* root = xml.RootElement();
    // Kept null when there is no root or no version attribute. A version that is present must be
    // "1" in both modes; lenient reading forgives only its absence.
    const char* version = root ? root->Attribute("version") : nullptr;
    if (!root || std::strcmp(root->Name(), "settings") != 0 ||
        (version ? std::strcmp(version, "1") != 0 : !lenient)) {
        return fail(error, "not a version 1 settings document");
    }
    // Collected apart from out, so a strict failure halfway through leaves out without a partial
    // set of values.
    Settings::Values values;
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        std::string problem;
        std::string key;
        const std::string_view name = e->Name();
        // GetText gives null for an element without text, which is how an empty string is stored,
        // so null has to read as empty.
        std::string_view text = e->GetText() ? e->GetText() : "";
        if (lenient && name != "string") {
            const size_t first = text.find_first_not_of(" \t\r\n");
            text = first == std::string_view::npos ? std::string_view() : text.substr(first);
            // For " 42\n" the first step leaves "42\n" and this one keeps 2 characters. For text
            // that is all white space the search returns npos, and npos + 1 wraps to 0, so the
            // result is empty.
            text = text.substr(0, text.find_last_not_of(" \t\r\n") + 1);
        }
        Value value;
        if (const char* plain = e->Attribute("key")) {
            key = plain;
        } else if (const char* encoded = e->Attribute("key64")) {
            if (!decodeBase64(encoded, key)) {
                problem = "bad key at line " + std::to_string(e->GetLineNum());
            }
        } else {
            problem = "element without key at line " + std::to_string(e->GetLineNum());
        }
        // A bad key skips the value branches, so its message is the one reported.
        if (!problem.empty()) {
        } else if (name == "bool") {
            if (text != "true" && text != "false") {
                problem = "bad bool for " + key;
            }
            value = text == "true";
        } else if (name == "int") {
            int number = 0;
            if (!parseNumber(text, number)) {
                problem = "bad int for " + key;
            }
            value = number;
        } else if (name == "float") {
            float number = 0;
            if (!parseNumber(text, number)) {
                problem = "bad float for " + key;
            }
            value = number;
        } else if (name == "string") {
            std::string s;
            // The two-argument form gives a result only when the attribute has exactly this value;
            // otherwise the text is taken as it stands.
            if (e->Attribute("encoding", "base64")) {
                if (!decodeBase64(text, s)) {
                    problem = "bad base64 for " + key;
                }
            } else {
                s = text;
            }
            value = std::move(s);
        } else {
            problem = "unknown element <" + std::string(name) + ">";
        }
        if (!problem.empty()) {
            if (!lenient) {
                return fail(error, problem);
            }
            log("Settings: skipped an entry of an edited file: %s", problem.c_str());
            continue;
        }
        // When a key appears twice the later element wins.
        values.insert_or_assign(std::move(key), std::move(value));
    }
    out = std::move(values);
    return true;
}

// Writes `bytes` to a new kept-copy file beside `path`; its name, or empty on failure.
std::string keepCopy(const std::string& path, std::string_view bytes) {
    const std::string aside = asideName(path);
    // O_EXCL makes this fail instead of writing into a copy that already exists.
    const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return {};
    }
    const bool good = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // A half-written copy is removed, because the caller takes a returned name as proof that the
    // original content is preserved.
    if (::close(fd) != 0 || !good) {
        ::unlink(aside.c_str());
        return {};
    }
    syncDirectory(directoryOf(path));
    return aside;
}

}  // namespace

Settings& Settings::instance() {
    static Settings settings;
    // The comma expression registers the reset hook once, while this static is initialised, and
    // yields true as the value to store.
    static const bool registered =
        (registerSingleton(&settings, "Settings", SingletonScope::Engine, [] { settings.resetForTests(); }),
         true);
    (void)registered;
    return settings;
}

void Settings::open(const std::string& filePath) {
    std::unique_lock lock(mutex_);
    waitIdleLocked(lock);  // what was handed over goes to the file it was meant for
    // Changes left over from failed writes belong to the old path. If they stayed, the next write
    // would carry them into the newly opened file.
    forgetWritesLocked();
    openLocked(filePath);
}

// Const so that getters can load the file on first use; the state it fills is therefore mutable.
// The caller holds mutex_, and no write may be in progress, because path_ changes here.
void Settings::openLocked(const std::string& filePath) const {
    path_ = filePath;
    opened_ = true;
    readOnly_ = false;
    warnedReadOnly_ = false;
    values_.clear();
    report_ = {};
    // The first look takes no file lock, so opening a good file does not wait for another instance
    // that is writing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The second look, for a file that failed its check, holds the lock: another instance may have
        // replaced the file since, and nobody may replace it while it is being recovered.
        std::optional<FileLock> lock;
        if (attempt == 1) {
            lock.emplace(path_);
        }
        const DiskRead read = readDisk(path_, values_);
        switch (read.state) {
            case DiskState::Missing:
                report_.state = LoadState::Missing;
                return;
            case DiskState::Valid:
                report_.state = LoadState::Loaded;
                return;
            case DiskState::Unreadable:
                readOnly_ = true;
                report_ = {LoadState::Unreadable, read.reason, {}};
                warn("Settings: cannot read " + path_ + " (" + read.reason +
                     "); playing on with defaults, and nothing will be written over it");
                return;
            case DiskState::Corrupt:
                // On the first look a failed check does nothing but lead to the second. Recovery
                // runs on the second, and if it could not preserve the old content, the store must
                // not write.
                if (attempt == 1 && !recoverLocked(read.bytes, read.reason, !read.oversized, values_)) {
                    readOnly_ = true;
                }
                break;
        }
    }
}

// Returns whether path_ may be written from now on, which is true only if the found content is
// kept somewhere or has been moved away. The caller holds both mutex_ and the file lock. An empty
// file, for example, does not parse even leniently, so it is set aside and out is left empty.
bool Settings::recoverLocked(std::string_view bytes, const std::string& reason, bool readable,
                             Values& out) const {
    Values edited;
    std::string why;
    if (readable && parseEditedFile(bytes, edited, &why)) {
        // Most often a person opened the file in an editor: keep what they see, and a copy of it.
        const std::string kept = keepCopy(path_, bytes);
        out = std::move(edited);
        report_ = {LoadState::Edited, reason, kept};
        if (kept.empty()) {
            warn("Settings: " + path_ + " failed its check (" + reason +
                 ") but reads as settings; took its values, but could not keep a copy of it, so it will "
                 "not be written");
            // out already holds the edited values, so the game plays with them even though the
            // file is now off limits.
            return false;
        }
        std::string writeError;
        // Writes the values back with a valid trailer so that the next start loads them normally.
        // A failure is only a warning, as the copy exists and the values are in memory.
        if (!replaceFile(path_, serializeFile(out), writeError)) {
            warn("Settings: cannot write " + path_ + " (" + writeError + ")");
        }
        warn("Settings: " + path_ + " failed its check (" + reason +
             ") but reads as settings; took its values and kept the file as found as " + kept);
        return true;
    }
    out.clear();
    const std::string kept = setAside(path_, reason);
    report_ = {LoadState::Damaged, reason, kept};
    return !kept.empty();
}

Settings::LoadReport Settings::loadReport() const {
    std::lock_guard guard(mutex_);
    ensureOpenLocked();
    return report_;
}

// The caller holds mutex_. A store that was given no path by open falls back to settings.xml in
// the writable directory.
void Settings::ensureOpenLocked() const {
    if (!opened_) {
        openLocked(FileUtils::instance().getWritablePath() + "settings.xml");
    }
}

// Returns a copy, so the typed getters convert it without holding mutex_ and a write cannot change
// it under them.
std::optional<Settings::Value> Settings::lookup(const std::string& key) const {
    std::lock_guard guard(mutex_);
    ensureOpenLocked();
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Converts whatever type is stored: numbers are true unless zero, and text counts only as "true",
// "1", "false" or "0". Other text, such as "yes", gives the default.
bool Settings::getBool(const std::string& key, bool defaultValue) const {
    const std::optional<Value> v = lookup(key);
    if (!v) {
        return defaultValue;
    }
    if (const auto* b = std::get_if<bool>(&*v))
        return *b;
    if (const auto* i = std::get_if<int>(&*v))
        return *i != 0;
    if (const auto* f = std::get_if<float>(&*v))
        return *f != 0.0f;
    const std::string& s = std::get<std::string>(*v);
    if (s == "true" || s == "1")
        return true;
    if (s == "false" || s == "0")
        return false;
    return defaultValue;
}

int Settings::getInt(const std::string& key, int defaultValue) const {
    const std::optional<Value> v = lookup(key);
    if (!v) {
        return defaultValue;
    }
    if (const auto* i = std::get_if<int>(&*v))
        return *i;
    if (const auto* b = std::get_if<bool>(&*v))
        return *b ? 1 : 0;
    if (const auto* f = std::get_if<float>(&*v)) {
        // Clamping lets NaN through, and converting NaN to int is undefined, so it is dealt with
        // first.
        if (std::isnan(*f))
            return defaultValue;
        // 3.9 becomes 3 and 1e10 becomes INT_MAX. The limits are compared as double because float
        // cannot hold INT_MAX exactly: it would round up to 2147483648, which no longer fits an
        // int.
        return static_cast<int>(
            std::clamp(static_cast<double>(*f), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
    }
    int parsed = 0;
    // Text must be a whole int, so "12.5" gives the default and not 12.
    return parseNumber(std::get<std::string>(*v), parsed) ? parsed : defaultValue;
}

float Settings::getFloat(const std::string& key, float defaultValue) const {
    const std::optional<Value> v = lookup(key);
    if (!v) {
        return defaultValue;
    }
    if (const auto* f = std::get_if<float>(&*v))
        return *f;
    // Ints beyond 2^24 may lose their last digits here: 16777217 becomes 16777216.
    if (const auto* i = std::get_if<int>(&*v))
        return static_cast<float>(*i);
    if (const auto* b = std::get_if<bool>(&*v))
        return *b ? 1.0f : 0.0f;
    float parsed = 0;
    return parseNumber(std::get<std::string>(*v), parsed) ? parsed : defaultValue;
}

std::string Settings::getString(const std::string& key, const std::string& defaultValue) const {
    const std::optional<Value> v = lookup(key);
    if (!v) {
        return defaultValue;
    }
    if (const auto* s = std::get_if<std::string>(&*v))
        return *s;
    if (const auto* i = std::get_if<int>(&*v))
        return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&*v))
        return *b ? "true" : "false";
    return formatFloat(std::get<float>(*v));
}

bool Settings::has(const std::string& key) const {
    return lookup(key).has_value();
}

// The single-key setters wrap their value in a one-entry set. Each call is a change of its own, so
// values that belong together are better passed to setValues, which stores them in one write.
bool Settings::setBool(const std::string& key, bool value) {
    return setValues({{key, value}});
}
bool Settings::setInt(const std::string& key, int value) {
    return setValues({{key, value}});
}
bool Settings::setFloat(const std::string& key, float value) {
    return setValues({{key, value}});
}
bool Settings::setString(const std::string& key, const std::string& value) {
    return setValues({{key, value}});
}

bool Settings::setValues(const Values& values) {
    return change({values, {}});
}

bool Settings::remove(const std::string& key) {
    return change({{}, {key}});
}

// Without background writing the result tells whether this change reached the disk. With it, the
// change is visible to getters at once and the disk write follows later.
bool Settings::change(Changes changes) {
    std::unique_lock lock(mutex_);
    ensureOpenLocked();
    // A read-only store takes this route even in background mode, since writeChanges then only
    // updates memory and there is nothing for the writer to do.
    if (!background_ || readOnly_) {
        // What an earlier write failed to store goes with this one.
        Changes all = std::exchange(unwritten_, {});
        mergeChanges(all, changes);
        const bool written = writeChanges(lock, all, false);
        if (!written) {
            // Kept together with the older leftovers, so the next change tries all of them again.
            unwritten_ = std::move(all);
        }
        return written;
    }
    applyChanges(values_, changes);
    mergeChanges(pending_, changes);
    // The thread is started by the first change, and again by the first one after
    // setWriteInBackground has stopped it.
    if (!writer_.joinable()) {
        writer_ = std::thread([this] { writerLoop(); });
    }
    wake_.notify_one();
    // Reports the last finished background write, not this change, whose outcome is not known yet;
    // flush waits for that.
    return !lastWriteFailed_;
}

void Settings::writerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Only new changes wake the writer. A batch that failed stays in unwritten_ and goes out
        // with the next change, so a full disk does not cause endless retries.
        wake_.wait(lock, [this] { return stopWriter_ || !pending_.empty(); });
        if (pending_.empty()) {
            return;  // asked to stop, and everything handed over is written
        }
        // Older leftovers come first and newer changes are merged over them, so the latest value
        // of a key wins.
        Changes batch = std::exchange(unwritten_, {});
        mergeChanges(batch, pending_);
        pending_ = {};
        // pending_ is already empty while the write runs, so this flag is what keeps
        // waitIdleLocked from returning too early.
        writing_ = true;
        const bool written = writeChanges(lock, batch, true);
        if (!written) {
            unwritten_ = std::move(batch);
        }
        writing_ = false;
        lastWriteFailed_ = !written;
        // Stays set after a later success, until flush reads it.
        failedSinceFlush_ = failedSinceFlush_ || !written;
        idle_.notify_all();
    }
}

// Entered and left with lock held. With unlockForDisk it is released around the disk work, so
// getters and setters carry on while the writer waits for the disk or for another instance.
bool Settings::writeChanges(std::unique_lock<std::mutex>& lock, const Changes& changes, bool unlockForDisk) {
    // Used when the file must not be touched; needs the lock held. The warning is given once for
    // each opened file, not for each change.
    auto keepInMemory = [&](const std::string& why) {
        // Newer changes still waiting for the writer stay on top.
        applyChanges(values_, changes);
        applyChanges(values_, pending_);
        if (!warnedReadOnly_) {
            warnedReadOnly_ = true;
            warn("Settings: not writing " + path_ + " (" + why + "); changes are kept until the game ends");
        }
        return false;
    };
    if (readOnly_) {
        return keepInMemory(report_.reason.empty() ? "it could not be loaded" : report_.reason);
    }
    // A store is only pointed at another file once the writer is idle, so the path holds for this write.
    const std::string path = path_;
    // Taken while the lock is still held; it stands in for the file if that turns out to be
    // missing or beyond reading.
    const Values inMemory = values_;
    bool locked = true;
    auto relock = [&] {
        if (!locked) {
            lock.lock();
            locked = true;
        }
    };
    if (unlockForDisk) {
        lock.unlock();
        locked = false;
    }
    // Held until this function returns, so no instance using the same lock can write between the
    // read and the rename and have its keys lost.
    FileLock fileLock(path);
    Values merged;
    DiskRead read = readDisk(path, merged);
    if (read.state != DiskState::Valid) {
        // Rare: the file went missing or was damaged since it was read. Handled with the store locked.
        relock();
        switch (read.state) {
            case DiskState::Valid:
                break;
            case DiskState::Corrupt:
                if (!recoverLocked(read.bytes, read.reason, !read.oversized, merged)) {
                    readOnly_ = true;
                    return keepInMemory(read.reason);
                }
                // A damaged file gave no values, so what the game has in memory is used. An edited
                // file did give values, and those stay in merged.
                if (report_.state == LoadState::Damaged) {
                    merged = inMemory;
                }
                break;
            case DiskState::Missing:
                merged = inMemory;
                break;
            case DiskState::Unreadable:
                // Never replace what cannot be read: it may hold everything the player has earned.
                return keepInMemory("cannot read it: " + read.reason);
        }
    }
    // Built on what is there now: other instances may have written keys of their own.
    applyChanges(merged, changes);
    // Recovery above took the lock back, so it is released again before the slow write.
    if (unlockForDisk && locked) {
        lock.unlock();
        locked = false;
    }
    removeStaleTemporaries(path);
    std::string reason;
    const bool written = replaceFile(path, serializeFile(merged), reason);
    relock();
    // Done even when the write failed, so the game goes on with its own changes. It also brings in
    // keys that other instances have written.
    values_ = std::move(merged);
    // Changes made while the lock was released are in pending_ but not in merged; without this
    // line getters would lose them until the next write.
    applyChanges(values_, pending_);
    if (!written) {
        warn("Settings: cannot write " + path + " (" + reason + "); the previous file is unchanged");
        return false;
    }
    return true;
}

void Settings::setWriteInBackground(bool on) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    (void)on;  // no threads: the caller writes
#else
    std::unique_lock lock(mutex_);
    if (on || !background_) {
        background_ = on;
        return;  // the writer starts with the first change
    }
    // The writer is stopped in steps: let it finish, raise the stop flag, then join it with the
    // lock released, because the thread needs mutex_ to wake up and leave its loop.
    waitIdleLocked(lock);
    background_ = false;
    stopWriter_ = true;
    wake_.notify_all();
    // Moved out under the lock so that only one caller joins it, and so that writer_ is free for a
    // later start.
    std::thread writer = std::move(writer_);
    lock.unlock();
    if (writer.joinable()) {
        writer.join();
    }
    lock.lock();
    // Lowered again, or a writer started later would leave as soon as it had nothing to do.
    stopWriter_ = false;
#endif
}

bool Settings::writesInBackground() const {
    std::lock_guard guard(mutex_);
    return background_;
}

// Tells whether all background writes since the last flush succeeded, then starts counting afresh.
// Direct writes are not included; they report through the setter's own result.
bool Settings::flush() {
    std::unique_lock lock(mutex_);
    waitIdleLocked(lock);
    return !std::exchange(failedSinceFlush_, false);
}

// The wait releases mutex_, so callers must not rely on anything they read before it. With no
// writer in use both conditions already hold and it returns at once.
void Settings::waitIdleLocked(std::unique_lock<std::mutex>& lock) {
    idle_.wait(lock, [this] { return pending_.empty() && !writing_; });
}

Settings::~Settings() {
    // Writes what is still pending and joins the thread; destroying a std::thread that is still
    // joinable would end the program.
    setWriteInBackground(false);
}

// The order of the two loops does not matter for merged changes, because mergeChanges keeps a key
// in one of the two sets only.
void Settings::applyChanges(Values& values, const Changes& changes) {
    for (const auto& [key, value] : changes.set) {
        values.insert_or_assign(key, value);
    }
    for (const std::string& key : changes.removed) {
        values.erase(key);
    }
}

// Folds newer into older so that applying the result equals applying both in turn. With a=1 in
// older, a newer removal leaves only the removal of a; a later a=2 leaves only that value.
void Settings::mergeChanges(Changes& older, const Changes& newer) {
    for (const auto& [key, value] : newer.set) {
        older.set.insert_or_assign(key, value);
        older.removed.erase(key);
    }
    for (const std::string& key : newer.removed) {
        older.set.erase(key);
        // Recorded even if older never set the key, because the file may still hold it.
        older.removed.insert(key);
    }
}

// Leaves pending_ alone, so callers first wait until the writer is idle.
void Settings::forgetWritesLocked() {
    unwritten_ = {};
    lastWriteFailed_ = false;
    failedSinceFlush_ = false;
}

void Settings::resetForTests() {
    std::unique_lock lock(mutex_);
    waitIdleLocked(lock);
    forgetWritesLocked();
    values_.clear();
    path_.clear();
    // The next access loads the default file again unless open is called first. The choice of
    // background writing is not reset.
    opened_ = false;
    readOnly_ = false;
    warnedReadOnly_ = false;
    report_ = {};
}

std::string Settings::serializeFile(const Values& values) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings version=\"1\">\n";
    for (const auto& [key, value] : values) {
        // Indexed by the variant's index, so the order must be that of the alternatives in Value.
        // readDocument picks the type by these same names, so renaming one makes existing files
        // unreadable.
        static constexpr const char* kNames[] = {"bool", "int", "float", "string"};
        const char* name = kNames[value.index()];
        doc += "    <";
        doc += name;
        if (isPlainText(key)) {
            doc += " key=\"";
            appendEscaped(doc, key);
        } else {
            doc += " key64=\"";
            doc += encodeBase64(key);
        }
        doc += '"';
        // Built apart from doc because the encoding attribute has to be added to the start tag
        // before the text follows.
        std::string text;
        if (const auto* b = std::get_if<bool>(&value)) {
            text = *b ? "true" : "false";
        } else if (const auto* i = std::get_if<int>(&value)) {
            text = std::to_string(*i);
        } else if (const auto* f = std::get_if<float>(&value)) {
            text = formatFloat(*f);
        } else {
            const std::string& s = std::get<std::string>(value);
            // Text that XML could alter, such as one with a line break or a leading space, is
            // stored as base64 and so comes back byte for byte.
            if (isPlainText(s)) {
                appendEscaped(text, s);
            } else {
                doc += " encoding=\"base64\"";
                text = encodeBase64(s);
            }
        }
        doc += '>';
        doc += text;
        doc += "</";
        doc += name;
        doc += ">\n";
    }
    doc += "</settings>\n";
    return sealDocument(std::move(doc));
}

std::string Settings::sealDocument(std::string document) {
    char trailer[96];
    // The length is the byte count of the document and so also the offset at which the trailer
    // starts. The checksum is padded to 8 digits, which parseFile requires. The longest line has
    // 61 characters, so it fits the buffer.
    std::snprintf(trailer, sizeof trailer, "<!-- checksum length=%zu crc32=%08x -->\n", document.size(),
                  static_cast<unsigned>(crc32(document)));
    return document + trailer;
}

// Accepts only a file that ends in an intact trailer and matches it; a single byte added after the
// trailer is enough to fail. On failure out is left empty.
bool Settings::parseFile(std::string_view bytes, Values& out, std::string* error) {
    out.clear();
    const size_t start = bytes.rfind(kTrailerStart);
    if (start == std::string_view::npos || bytes.size() < kTrailerEnd.size() ||
        bytes.substr(bytes.size() - kTrailerEnd.size()) != kTrailerEnd) {
        return fail(error, bytes.empty() ? "empty file" : "no checksum trailer (torn or edited)");
    }
    // Takes what lies between the two markers. The subtraction cannot wrap: the start marker ends
    // in "=", which the end marker does not contain, so the two cannot overlap.
    const std::string_view fields = bytes.substr(
        start + kTrailerStart.size(), bytes.size() - kTrailerEnd.size() - start - kTrailerStart.size());
    // For fields of "120 crc32=0000abcd" space is 3, the length reads as 120, and 18 - 3 - 7
    // leaves the 8 digits wanted; 7 is the size of " crc32=".
    const size_t space = fields.find(" crc32=");
    size_t length = 0;
    uint32_t crc = 0;
    if (space == std::string_view::npos || !parseNumber(fields.substr(0, space), length) ||
        fields.size() - space - 7 != 8) {
        return fail(error, "malformed checksum trailer");
    }
    const std::string_view hex = fields.substr(space + 7);
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), crc, 16);
    if (ec != std::errc() || end != hex.data() + hex.size()) {
        return fail(error, "malformed checksum trailer");
    }
    // Checked before the checksum because it is cheap and catches a document that was cut or has
    // grown.
    if (length != start) {
        return fail(error, "length does not match (torn or edited)");
    }
    const std::string_view doc = bytes.substr(0, start);
    if (crc32(doc) != crc) {
        return fail(error, "checksum does not match (torn or edited)");
    }

    return readDocument(doc, out, error, false);
}

// Skips the trailer check. An old trailer left in the file does no harm, since to the XML parser
// it is just a comment.
bool Settings::parseEditedFile(std::string_view bytes, Values& out, std::string* error) {
    out.clear();
    return readDocument(bytes, out, error, true);
}

}  // namespace engine
