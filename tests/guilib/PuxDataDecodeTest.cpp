/*
 * Checks how pux_DataDecodeFun undoes the scrambling of a buffer, first directly and then as the
 * hook that engine::FileUtils runs on package reads. A scrambled buffer is the plain bytes XORed
 * with one key byte, followed by an unscrambled 12-byte tag. Only a buffer with that exact ending
 * is changed, in place, and its size is reduced by the tag. The second half sets the hook and
 * registers one extension on the shared FileUtils instance, then clears both again.
 */
#include "guilib/Classes/gui/puxDataDecode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "support/TempDir.h"

namespace {

constexpr int kKey = 0x1234A7;  // only the low byte (0xA7) scrambles
constexpr unsigned char kKeyByte = 0xA7;
const std::string kTag = "dataencrypto";

// XOR with the same byte is its own inverse, so this makes the input whose decoding gives plain
// back: 'p' (0x70) is stored as 0xD7, and decoding turns it into 0x70 again.
std::vector<unsigned char> scramble(const std::string& plain) {
    std::vector<unsigned char> out;
    for (char c : plain) {
        out.push_back(static_cast<unsigned char>(c) ^ kKeyByte);
    }
    out.insert(out.end(), kTag.begin(), kTag.end());
    return out;
}

// Takes the bytes by value because the decoder writes into the buffer. The vector keeps its length
// and only size shrinks, so the result stops at size and leaves the tag out.
std::string decoded(std::vector<unsigned char> bytes, long* sizeOut = nullptr) {
    long size = static_cast<long>(bytes.size());
    pux_DataDecodeFun("img/x.png", bytes.data(), size, kKey);
    if (sizeOut != nullptr) {
        *sizeOut = size;
    }
    return std::string(bytes.begin(), bytes.begin() + size);
}

TEST(PuxDataDecodeTest, TrailerRestoresThePlainBytes) {
    // The zeros and the 0xFF make sure that the length alone marks the end: 313 plain bytes and 12
    // of tag go in, 325 in all, and 313 come back.
    const std::string plain = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, '\0') + "tail\xff";
    long size = 0;
    EXPECT_EQ(decoded(scramble(plain), &size), plain);
    EXPECT_EQ(size, static_cast<long>(plain.size()));
    // Just the tag: nothing left.
    EXPECT_EQ(decoded(scramble("")), "");
}

TEST(PuxDataDecodeTest, AnyOtherEndingIsLeftAlone) {
    const std::vector<unsigned char> scrambled = scramble("some picture bytes");
    for (size_t i = scrambled.size() - kTag.size(); i < scrambled.size(); ++i) {
        std::vector<unsigned char> altered = scrambled;
        altered[i] ^= 0x20;  // "dataEncrypto" and the like
        long size = static_cast<long>(altered.size());
        std::vector<unsigned char> copy = altered;
        pux_DataDecodeFun("a.png", copy.data(), size, kKey);
        EXPECT_EQ(size, static_cast<long>(altered.size())) << "byte " << i;
        EXPECT_EQ(copy, altered) << "byte " << i;
    }
}

TEST(PuxDataDecodeTest, ShortBuffersAreLeftAlone) {
    // The longest text is the tag without its first letter, 11 bytes, so a comparison with the
    // last 12 bytes would start before the buffer. The size has to be checked first.
    for (const std::string& text : {std::string(), std::string("x"), std::string("ataencrypto")}) {
        std::vector<unsigned char> bytes(text.begin(), text.end());
        long size = static_cast<long>(bytes.size());
        pux_DataDecodeFun("a.png", bytes.data(), size, kKey);
        EXPECT_EQ(size, static_cast<long>(text.size()));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
    }
    long size = 0;
    pux_DataDecodeFun("a.png", nullptr, size, kKey);
    EXPECT_EQ(size, 0);
}

// The hook wired into the file utilities: package reads are decoded for registered extensions only.
class DecodeOnReadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root_ / "a.b");
        write("img.png", scramble("plain image"));
        // The only dot is in the folder name, so taking what follows the last dot of the whole
        // path would give "b/c" as the extension.
        write("a.b/c", scramble("no extension"));
        write("notes.txt", scramble("text"));
        write("plain.png", {'p', 'l', 'a', 'i', 'n'});
        auto& files = engine::FileUtils::instance();
        savedRoot_ = files.packageRoot();
        files.setPackageRoot(root_.string());
        files.resetDecoding();
        files.setDataDecodeFun(pux_DataDecodeFun);
        files.setEnableDataCrypto("png", kKey);
    }
    void TearDown() override {
        auto& files = engine::FileUtils::instance();
        files.resetDecoding();
        files.setPackageRoot(savedRoot_);
    }
    void write(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::ofstream out(root_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string text(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

    testsupport::TempDir temp_{"hq-pux-decode"};
    const std::filesystem::path root_ = temp_.path();
    std::string savedRoot_;
};

TEST_F(DecodeOnReadTest, PackageReadsOfRegisteredExtensionsAreDecoded) {
    auto& files = engine::FileUtils::instance();
    EXPECT_EQ(text(files.getDataFromFile("img.png")), "plain image");
    EXPECT_EQ(files.getStringFromFile("img.png"), "plain image");
    EXPECT_EQ(text(files.getDataFromFile("plain.png")), "plain");
    // Not registered: the bytes come back as stored.
    EXPECT_EQ(files.getDataFromFile("notes.txt"), scramble("text"));
    EXPECT_EQ(files.getDataFromFile("a.b/c"), scramble("no extension"));
}

TEST_F(DecodeOnReadTest, AbsolutePathsAndPartialReadsStayScrambled) {
    auto& files = engine::FileUtils::instance();
    EXPECT_EQ(files.getDataFromFile((root_ / "img.png").string()), scramble("plain image"));
    // The limit of 1000 exceeds the 23 stored bytes, so even a partial read that returns the whole
    // file with its tag is not decoded.
    EXPECT_EQ(files.readPartial("img.png", 0, 1000), scramble("plain image"));
}

}  // namespace
