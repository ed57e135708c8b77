/*
 * Checks how the shared FileUtils instance finds, reads, decodes and writes files, using real
 * files in a temporary directory that serves as the package root. The instance outlives a single
 * test, so the fixture puts back the search paths and decoding and empties the recorded hook calls
 * before a test body runs. Tests create their files with write, and scramble builds the encoded
 * form that trailerHook undoes when FileUtils calls it during a read. The hook also records its
 * arguments under a mutex, so a test can tell whether and how it was called.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/FileUtils.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using engine::FileUtils;
using Bytes = std::vector<unsigned char>;

const std::string kTag = "dataencrypto";

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Inverse of trailerHook: the content is XORed but the tag is appended in the clear, because the
// hook compares the tag before undoing the XOR. An 11-byte text becomes 23 bytes.
Bytes scramble(const std::string& plain, unsigned char key) {
    Bytes out;
    for (char c : plain) {
        out.push_back(static_cast<unsigned char>(c) ^ key);
    }
    out.insert(out.end(), kTag.begin(), kTag.end());
    return out;
}

struct HookCall {
    std::string path;
    long size;
    int key;
};
// Guards hookCalls, since the concurrent test makes reads, and so hook calls, from four threads at
// once.
std::mutex hookMutex;
std::vector<HookCall> hookCalls;

// The trailer format the packaged images use: XOR with the key's low byte, then the 12-byte tag.
void trailerHook(const std::string& path, unsigned char* buffer, long& size, int key) {
    {
        std::lock_guard lock(hookMutex);
        // Recorded before the trailer check, so size is still the full file size and calls that
        // decode nothing are recorded too.
        hookCalls.push_back({path, size, key});
    }
    // The length test must come first: with fewer than 12 bytes, buffer + size - 12 would point
    // before the buffer. Data without the tag is left as it is, with its size unchanged.
    if (size < 12 || std::string(reinterpret_cast<char*>(buffer) + size - 12, 12) != kTag) {
        return;
    }
    // size is a reference, so this is how the caller learns the shorter length. It also keeps the
    // XOR loop off the tag.
    size -= 12;
    for (long i = 0; i < size; ++i) {
        buffer[i] ^= static_cast<unsigned char>(key & 0xFF);
    }
}

class FileUtilsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FileUtils& fu = FileUtils::instance();
        fu.setPackageRoot(root_.string());
        // The empty entry stands for the package root itself.
        fu.setSearchPaths({""});
        fu.resetDecoding();
        std::lock_guard lock(hookMutex);
        hookCalls.clear();
    }
    void TearDown() override {
        FileUtils::instance().resetDecoding();
        FileUtils::instance().setSearchPaths({""});
    }
    void write(const fs::path& relative, const Bytes& data) {
        // Absolute paths are used unchanged, which lets a test write to a folder it also names as
        // an absolute search path.
        const fs::path path = relative.is_absolute() ? relative : root_ / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the test reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    testsupport::TempDir dir_{"hq-files"};
    // Must stay below dir_: members are initialised in declaration order, and this one reads dir_.
    const fs::path root_ = dir_.path();
};

TEST_F(FileUtilsTest, SearchPathsAreTriedInOrderAfterTheRoot) {
    FileUtils& fu = FileUtils::instance();
    fu.addSearchPath("chinese");
    fu.addSearchPath("english");
    fu.addSearchPath("english/");  // already there
    // Entries gain a trailing slash before they are compared, so "english" and "english/" count as
    // the same path.
    EXPECT_EQ(fu.getSearchPaths(), (std::vector<std::string>{"", "chinese/", "english/"}));

    write("both.txt", bytesOf("root"));
    write("english/both.txt", bytesOf("english"));
    write("english/only.txt", bytesOf("en"));
    write("chinese/only.txt", bytesOf("cn"));
    write("english/en.txt", bytesOf("en"));
    write("img/a.png", bytesOf("png"));

    // A package file resolves to a path relative to the root, with the matching search path in
    // front; here that is the empty one.
    EXPECT_EQ(fu.fullPathForFilename("both.txt"), "both.txt");
    EXPECT_EQ(fu.getStringFromFile("both.txt"), "root");
    // Both language folders hold this name, and chinese/ wins because it was added first.
    EXPECT_EQ(fu.fullPathForFilename("only.txt"), "chinese/only.txt");
    EXPECT_EQ(fu.fullPathForFilename("en.txt"), "english/en.txt");
    // No assets folder exists here, so the leading "assets/" is dropped before the lookup.
    EXPECT_EQ(fu.fullPathForFilename("assets/img/a.png"), "img/a.png");
    EXPECT_EQ(fu.getStringFromFile("assets/img/a.png"), "png");
    EXPECT_TRUE(fu.isFileExist("img/a.png"));
    EXPECT_FALSE(fu.isFileExist("img"));  // a directory is not a file
    EXPECT_FALSE(fu.isFileExist("missing.txt"));
    EXPECT_EQ(fu.fullPathForFilename(""), "");

    // Starts as true so that the failed read has to write false; the successful read below then
    // has to turn it back to true.
    bool ok = true;
    EXPECT_TRUE(fu.getDataFromFile("missing.txt", &ok).empty());
    EXPECT_FALSE(ok);
    fu.getDataFromFile("both.txt", &ok);
    EXPECT_TRUE(ok);

    fu.addSearchPath("english", true);  // already listed: keeps its place
    fu.addSearchPath("patch", true);
    // Passing true puts a new path at the front, even before the root, while a path already listed
    // is not moved.
    EXPECT_EQ(fu.getSearchPaths(), (std::vector<std::string>{"patch/", "", "chinese/", "english/"}));
}

TEST_F(FileUtilsTest, AbsolutePathsAndAbsoluteSearchPaths) {
    FileUtils& fu = FileUtils::instance();
    const fs::path outside = root_ / "outside";
    write(outside / "extra.txt", bytesOf("extra"));
    const std::string absolute = (outside / "extra.txt").string();
    EXPECT_EQ(fu.fullPathForFilename(absolute), absolute);
    EXPECT_EQ(fu.fullPathForFilename(absolute + ".nope"), "");
    // The folder lies under the root, but lookups do not descend into subfolders that are not
    // search paths.
    EXPECT_FALSE(fu.isFileExist("extra.txt"));
    fu.addSearchPath(outside.string());
    // A hit in an absolute search path comes back as a full absolute path, not one relative to the
    // root.
    EXPECT_EQ(fu.fullPathForFilename("extra.txt"), absolute);
    EXPECT_EQ(fu.getStringFromFile("extra.txt"), "extra");

    // setSearchPaths replaces the whole list, and the empty entry is not added back.
    fu.setSearchPaths({"english"});  // the root is no longer searched
    write("rootonly.txt", bytesOf("x"));
    EXPECT_FALSE(fu.isFileExist("rootonly.txt"));
}

TEST_F(FileUtilsTest, PackageNamesAreLookedUpOnceUntilThePackageChanges) {
    FileUtils& fu = FileUtils::instance();
    fu.addSearchPath("english");
    write("english/kept.txt", bytesOf("kept"));
    // This miss and the hit below are both remembered, which the following steps rely on.
    EXPECT_FALSE(fu.isFileExist("late.txt"));
    EXPECT_EQ(fu.fullPathForFilename("kept.txt"), "english/kept.txt");

    // Files that come or go afterwards are not looked for again...
    write("late.txt", bytesOf("late"));
    fs::remove(root_ / "english/kept.txt");
    EXPECT_FALSE(fu.isFileExist("late.txt"));
    bool ok = true;
    // The remembered path still resolves, but opening it fails, and that must be reported like an
    // ordinary missing file.
    EXPECT_TRUE(fu.getDataFromFile("kept.txt", &ok).empty());  // still a missing file to its reader
    EXPECT_FALSE(ok);

    // ...until the package is said to have changed, or the search paths change.
    fu.packageChanged();
    EXPECT_EQ(fu.getStringFromFile("late.txt"), "late");
    EXPECT_FALSE(fu.isFileExist("kept.txt"));
    EXPECT_FALSE(fu.isFileExist("later.txt"));
    write("english/later.txt", bytesOf("later"));
    EXPECT_FALSE(fu.isFileExist("later.txt"));
    // No chinese folder exists, so the file can only be found because changing the paths dropped
    // the remembered miss.
    fu.addSearchPath("chinese");
    EXPECT_TRUE(fu.isFileExist("later.txt"));

    // With a folder outside the package among the paths, a miss is looked for again each time.
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    fu.addSearchPath(outside.string());
    EXPECT_FALSE(fu.isFileExist("dropped.txt"));
    write(outside / "dropped.txt", bytesOf("dropped"));
    EXPECT_EQ(fu.getStringFromFile("dropped.txt"), "dropped");
}

TEST_F(FileUtilsTest, PackageReadsPassThroughTheDecodeTable) {
    FileUtils& fu = FileUtils::instance();
    // Eleven bytes, the first above 0x7F, so a sign error in the XOR or in the string conversion
    // would show.
    const std::string plain = "\x89PNG pixels";
    write("img/tile.png", scramble(plain, 0x5A));
    write("img/plain.png", bytesOf(plain));
    write("img/tile.jpg", scramble(plain, 0x5A));
    write("a.b/c", scramble(plain, 0x5A));
    write("noext", scramble(plain, 0x5A));
    write("dot.", scramble(plain, 0x5A));
    write("img/short.png", bytesOf("tiny"));

    // Without a hook nothing is decoded, even for a registered extension.
    fu.setEnableDataCrypto("png", 0x15A);
    EXPECT_EQ(fu.getDataFromFile("img/tile.png"), scramble(plain, 0x5A));

    fu.setDataDecodeFun(trailerHook);
    EXPECT_EQ(fu.getStringFromFile("img/tile.png"), plain);
    EXPECT_EQ(fu.getDataFromFile("img/tile.png"), bytesOf(plain));
    EXPECT_EQ(fu.getStringFromFile("img/plain.png"), plain);  // no trailer: unchanged
    EXPECT_EQ(fu.getStringFromFile("img/short.png"), "tiny");
    {
        std::lock_guard lock(hookMutex);
        ASSERT_FALSE(hookCalls.empty());
        // The hook sees the path inside the package, not the absolute one, and a size of 23: 11
        // bytes of content plus the 12-byte tag.
        EXPECT_EQ(hookCalls[0].path, "img/tile.png");
        EXPECT_EQ(hookCalls[0].key, 0x15A);
        EXPECT_EQ(hookCalls[0].size, static_cast<long>(plain.size() + 12));
        hookCalls.clear();
    }
    // Unregistered extensions, and paths whose extension is empty or lies in a directory name.
    for (const char* name : {"img/tile.jpg", "a.b/c", "noext", "dot."}) {
        EXPECT_EQ(fu.getDataFromFile(name), scramble(plain, 0x5A)) << name;
    }
    {
        std::lock_guard lock(hookMutex);
        EXPECT_TRUE(hookCalls.empty());
    }
    // Reads from an absolute path and partial reads are never decoded.
    const std::string absolute = (root_ / "img/tile.png").string();
    EXPECT_EQ(fu.getDataFromFile(absolute), scramble(plain, 0x5A));
    const Bytes scrambled = scramble(plain, 0x5A);
    EXPECT_EQ(fu.readPartial("img/tile.png", 0, 4), Bytes(scrambled.begin(), scrambled.begin() + 4));

    // A replaced key takes effect; reset switches decoding off.
    fu.setEnableDataCrypto("png", 0x33);
    // The tag still matches, so the trailer is removed, but the content comes out XORed with 0x5A
    // ^ 0x33 = 0x69.
    EXPECT_NE(fu.getStringFromFile("img/tile.png"), plain);
    fu.resetDecoding();
    EXPECT_EQ(fu.getDataFromFile("img/tile.png"), scramble(plain, 0x5A));
}

// The search for the dot does not stop at a slash, so "a.b/c" yields "b/c". That matches no
// registered extension, which is why such a path is not decoded.
TEST(FileUtilsExtension, IsTheTextAfterTheLastDot) {
    struct Case {
        const char* path;
        const char* ext;
    };
    for (const Case& c : {Case{"img/a.png", "png"}, Case{"a.b/c", "b/c"}, Case{"x.tar.gz", "gz"},
                          Case{"noext", ""}, Case{"trailing.", ""}, Case{".hidden", "hidden"}}) {
        EXPECT_EQ(FileUtils::decodeExtension(c.path), c.ext) << c.path;
    }
}

TEST_F(FileUtilsTest, ReadPartialClampsToTheFile) {
    FileUtils& fu = FileUtils::instance();
    write("data.bin", bytesOf("0123456789"));
    EXPECT_EQ(fu.readPartial("data.bin", 3, 4), bytesOf("3456"));
    // Only two bytes remain after offset 8, so the request for 100 is cut to those. An offset past
    // the end or below zero gives an empty result instead.
    EXPECT_EQ(fu.readPartial("data.bin", 8, 100), bytesOf("89"));
    EXPECT_TRUE(fu.readPartial("data.bin", 20, 4).empty());
    EXPECT_TRUE(fu.readPartial("data.bin", -1, 4).empty());
    EXPECT_TRUE(fu.readPartial("data.bin", 0, 0).empty());
    EXPECT_TRUE(fu.readPartial("missing.bin", 0, 4).empty());
}

TEST_F(FileUtilsTest, WritableDirectoryIsCreatedAndWritesReplaceWholeFiles) {
    FileUtils& fu = FileUtils::instance();
    // The fixture does not reset the writable path, so this test keeps the old one and puts it
    // back at the end.
    const std::string before = fu.getWritablePath();
    const fs::path dir = root_ / "data" / "deep";
    fu.setWritablePath(dir.string());
    EXPECT_EQ(fu.getWritablePath(), dir.string() + "/");
    EXPECT_TRUE(fs::is_directory(dir));

    const std::string file = fu.getWritablePath() + "save.bin";
    ASSERT_TRUE(fu.writeDataToFile(bytesOf("first version"), file));
    // Shorter than the first content, so leftover bytes would show if the file were overwritten in
    // place.
    ASSERT_TRUE(fu.writeDataToFile(bytesOf("second"), file));
    EXPECT_EQ(fu.getStringFromFile(file), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
              1);  // no temporaries left
    EXPECT_FALSE(fu.writeDataToFile(bytesOf("x"), "relative.bin"));
    // Unlike setWritablePath, a write does not create missing parent folders.
    EXPECT_FALSE(fu.writeDataToFile(bytesOf("x"), (root_ / "no/such/dir/f").string()));
    fu.setWritablePath(before);
}

TEST_F(FileUtilsTest, ConcurrentReadsSeeWholeDecodedFiles) {
    FileUtils& fu = FileUtils::instance();
    fu.addSearchPath("english");
    // Paths, key and hook are set before the threads start; from then on the threads only read.
    fu.setEnableDataCrypto("png", 0x5A);
    fu.setDataDecodeFun(trailerHook);
    std::vector<std::string> plains;
    for (int i = 0; i < 16; ++i) {
        // Lengths grow from 14 to 15015 characters, so a mix-up of buffers or sizes between
        // threads changes the text.
        plains.push_back("image number " + std::to_string(i) +
                         std::string(static_cast<size_t>(1000 * i), 'p'));
        write("english/img" + std::to_string(i) + ".png", scramble(plains.back(), 0x5A));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // Neighbouring threads are one file apart, so they keep meeting on the same files:
                // in round 15, thread 0 reads image 15 and thread 1 reads image 0.
                const int i = (round + t) % 16;
                if (fu.getStringFromFile("img" + std::to_string(i) + ".png") !=
                    plains[static_cast<size_t>(i)]) {
                    failures++;
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
