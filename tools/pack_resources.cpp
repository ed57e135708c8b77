// Builds the application package: makes PACKAGE_DIR hold exactly what SOURCE_DIR packages into, scrambling
// every ".png" file (each byte XOR the key's low byte, then the trailer "dataencrypto") and copying the rest.
//
//   pack_resources SOURCE_DIR PACKAGE_DIR KEY
//
// The package is a function of the sources and the key alone: a package file is written only when its bytes
// differ from what its source packages into (file times play no part, so a touched source costs nothing and
// a new key rewrites just the images), and whatever in PACKAGE_DIR has no source any more is removed. The
// build files of the resource folder (CMakeLists.txt, README.md) are not part of the package.
//
// KEY is an integer in any base strtol accepts (0x5A, 90, 0132). Exit status 0 on success, with one line
// saying how many files were written, removed and left as they were; 1 on any failure, with a message on
// stderr naming the file.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kTrailer[] = "dataencrypto";
constexpr std::size_t kTrailerSize = sizeof(kTrailer) - 1;

using Bytes = std::vector<unsigned char>;

bool readFile(const fs::path& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const fs::path& path, const Bytes& bytes) {
    // Write beside the target and rename, so an interrupted build never leaves a half-written file.
    fs::path tmp = path;
    tmp += ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    return !ec;
}

bool isPng(const fs::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
}

bool isBuildFile(const fs::path& rel) {
    return rel.filename() == "CMakeLists.txt" || rel.filename() == "README.md";
}

// The bytes the package holds for `src`.
bool packagedBytes(const fs::path& src, unsigned char key, Bytes& bytes) {
    if (!readFile(src, bytes))
        return false;
    if (isPng(src)) {
        for (unsigned char& b : bytes)
            b ^= key;
        bytes.insert(bytes.end(), kTrailer, kTrailer + kTrailerSize);
    }
    return true;
}

// True when `inner` is `outer` or lies inside it (both made absolute and normalised first).
bool within(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(fs::absolute(inner), ec);
    const fs::path b = fs::weakly_canonical(fs::absolute(outer), ec);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty())
            continue;  // the trailing empty element of a path ending in a separator
        if (ai == a.end() || *ai != *bi)
            return false;
    }
    return true;
}

struct Counts {
    int written = 0;
    int removed = 0;
    int unchanged = 0;
};

class Packer {
  public:
    Packer(fs::path source, fs::path package, unsigned char key)
        : source_(std::move(source)), package_(std::move(package)), key_(key) {}

    // Writes what differs; false (after a message) on the first failure.
    bool copySources() {
        std::error_code ec;
        fs::create_directories(package_, ec);
        if (ec)
            return fail("cannot create", package_);
        for (fs::recursive_directory_iterator it(source_, ec), last; it != last; it.increment(ec)) {
            if (ec)
                break;
            const fs::path rel = it->path().lexically_relative(source_);
            if (it->is_directory(ec)) {
                dirs_.insert(rel);
                continue;
            }
            if (!it->is_regular_file(ec) || isBuildFile(rel))
                continue;
            files_.insert(rel);
            if (!packOne(it->path(), package_ / rel))
                return false;
        }
        if (ec)
            return fail(ec.message().c_str(), source_);
        return true;
    }

    // Removes every file and folder of the package that no source accounts for (leftover ".part" files of
    // an interrupted run included).
    bool removeOrphans() {
        std::vector<fs::path> orphans;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(package_, ec), last; it != last; it.increment(ec)) {
            if (ec)
                break;
            const fs::path rel = it->path().lexically_relative(package_);
            const bool isDir = it->is_directory(ec) && !it->is_symlink(ec);
            if (isDir ? dirs_.count(rel) != 0 : files_.count(rel) != 0)
                continue;
            orphans.push_back(it->path());
            if (isDir)
                it.disable_recursion_pending();
        }
        if (ec)
            return fail(ec.message().c_str(), package_);
        for (const fs::path& orphan : orphans) {
            fs::remove_all(orphan, ec);
            if (ec)
                return fail("cannot remove", orphan);
            ++counts_.removed;
        }
        return true;
    }

    const Counts& counts() const { return counts_; }

  private:
    bool packOne(const fs::path& src, const fs::path& dst) {
        Bytes wanted;
        if (!packagedBytes(src, key_, wanted))
            return fail("cannot read", src);
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(dst, ec);
        Bytes present;
        if (fs::is_regular_file(status) && readFile(dst, present) && present == wanted) {
            ++counts_.unchanged;
            return true;
        }
        if (fs::exists(status) && !fs::is_regular_file(status))
            fs::remove_all(dst, ec);  // a folder or link where the file belongs
        fs::create_directories(dst.parent_path(), ec);
        if (ec || !writeFile(dst, wanted))
            return fail("cannot write", dst);
        ++counts_.written;
        return true;
    }

    static bool fail(const char* what, const fs::path& path) {
        std::fprintf(stderr, "pack_resources: %s '%s'\n", what, path.c_str());
        return false;
    }

    fs::path source_;
    fs::path package_;
    unsigned char key_;
    std::set<fs::path> files_;
    std::set<fs::path> dirs_;
    Counts counts_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR PACKAGE_DIR KEY\n", argv[0]);
        return 1;
    }
    const fs::path source = argv[1];
    const fs::path package = argv[2];
    errno = 0;
    char* end = nullptr;
    const long keyValue = std::strtol(argv[3], &end, 0);
    if (errno != 0 || end == argv[3] || *end != '\0') {
        std::fprintf(stderr, "pack_resources: bad key '%s'\n", argv[3]);
        return 1;
    }
    const auto key = static_cast<unsigned char>(keyValue & 0xFF);

    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        std::fprintf(stderr, "pack_resources: '%s' is not a directory\n", source.c_str());
        return 1;
    }
    // The package folder is emptied of whatever has no source: it must never hold the sources.
    if (within(package, source) || within(source, package)) {
        std::fprintf(stderr,
                     "pack_resources: the package '%s' and the sources '%s' must not contain each other\n",
                     package.c_str(), source.c_str());
        return 1;
    }
    Packer packer(source, package, key);
    if (!packer.copySources() || !packer.removeOrphans())
        return 1;
    const Counts& counts = packer.counts();
    std::printf("pack_resources: %d written, %d removed, %d unchanged in %s\n", counts.written,
                counts.removed, counts.unchanged, package.c_str());
    return 0;
}
