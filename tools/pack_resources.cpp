// Builds the application package: copies a resource tree into the package directory, scrambling every
// ".png" file (each byte XOR the key's low byte, then the trailer "dataencrypto") and copying the rest.
// Files whose package copy is newer than the source are left alone, so a rebuild only touches what changed.
//
//   pack_resources SOURCE_DIR PACKAGE_DIR KEY [STAMP_FILE]
//
// KEY is an integer in any base strtol accepts (0x5A, 90, 0132). STAMP_FILE remembers the key of the last
// run: when the key changes every file is packaged again. Exit status 0 on success, 1 on any failure, with a
// message on stderr naming the file.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kTrailer[] = "dataencrypto";
constexpr std::size_t kTrailerSize = sizeof(kTrailer) - 1;

bool readFile(const fs::path& path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const fs::path& path, const std::vector<unsigned char>& bytes) {
    // Write beside the target and rename, so an interrupted build never leaves a half-written image.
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

bool upToDate(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    if (!fs::exists(dst, ec))
        return false;
    auto srcTime = fs::last_write_time(src, ec);
    if (ec)
        return false;
    auto dstTime = fs::last_write_time(dst, ec);
    return !ec && dstTime >= srcTime;
}

bool packFile(const fs::path& src, const fs::path& dst, unsigned char key) {
    std::vector<unsigned char> bytes;
    if (!readFile(src, bytes))
        return false;
    if (isPng(src)) {
        for (unsigned char& b : bytes)
            b ^= key;
        bytes.insert(bytes.end(), kTrailer, kTrailer + kTrailerSize);
    }
    return writeFile(dst, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR PACKAGE_DIR KEY [STAMP_FILE]\n", argv[0]);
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
    bool force = false;
    const std::string keyText = std::to_string(key);
    fs::path stamp;
    if (argc == 5) {
        stamp = argv[4];
        std::vector<unsigned char> old;
        force = !readFile(stamp, old) || std::string(old.begin(), old.end()) != keyText;
    }
    int packed = 0;
    for (fs::recursive_directory_iterator it(source, ec), last; !ec && it != last; it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), source, ec);
        if (ec)
            break;
        // Build files of the package itself are not part of it.
        if (rel.filename() == "CMakeLists.txt" || rel.filename() == "README.md")
            continue;
        const fs::path dst = package / rel;
        if (it->is_directory()) {
            fs::create_directories(dst, ec);
            if (ec)
                break;
            continue;
        }
        if (!it->is_regular_file() || (!force && upToDate(it->path(), dst)))
            continue;
        fs::create_directories(dst.parent_path(), ec);
        if (ec || !packFile(it->path(), dst, key)) {
            std::fprintf(stderr, "pack_resources: cannot package '%s'\n", it->path().c_str());
            return 1;
        }
        ++packed;
    }
    if (ec) {
        std::fprintf(stderr, "pack_resources: %s\n", ec.message().c_str());
        return 1;
    }
    if (!stamp.empty() && !writeFile(stamp, std::vector<unsigned char>(keyText.begin(), keyText.end()))) {
        std::fprintf(stderr, "pack_resources: cannot write '%s'\n", stamp.c_str());
        return 1;
    }
    std::printf("pack_resources: %d file(s) packaged into %s\n", packed, package.c_str());
    return 0;
}
