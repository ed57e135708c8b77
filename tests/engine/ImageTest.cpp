/*
 * Checks that images survive encoding to PNG and decoding again, in both byte orders, from files
 * scrambled in the package and on several threads. Most tests build a known picture with pattern,
 * save it with savePng, read the raw bytes back with readFile and compare the decoded pixels with
 * the source. Broken input must be refused, both by the decoder and by the writer. The package
 * test changes the shared FileUtils instance and restores it itself, because this fixture only
 * supplies a temporary directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Rows run from y = 0, four bytes per pixel. Pixel (2, 1), for example, is 80, 60, 3, 155. Alpha
// falls by 50 per column, so it stays in range up to a width of 6, while y * 60 wraps at y = 5,
// where 300 is stored as 44.
engine::Image pattern(int w, int h) {
    engine::Image image;
    image.width = w;
    image.height = h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Distinct per pixel, with partly transparent pixels to catch premultiplication.
            image.rgba.insert(image.rgba.end(),
                              {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 60),
                               static_cast<uint8_t>(x + y), static_cast<uint8_t>(255 - 50 * x)});
        }
    }
    return image;
}

std::vector<unsigned char> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator takes the bytes as they are, without skipping whitespace. A file that
    // cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ImageTest : public ::testing::Test {
  protected:
    testsupport::TempDir temp_{"hq-image"};
    // Depends on temp_, so it must stay declared after it.
    const fs::path dir_ = temp_.path();
};

TEST_F(ImageTest, PngRoundTripKeepsStraightAlphaAndRowOrder) {
    // Width and height differ, so swapping them would be noticed.
    const engine::Image source = pattern(5, 3);
    const fs::path file = dir_ / "p.png";
    ASSERT_TRUE(engine::savePng(source, file.string()));
    const auto bytes = readFile(file);
    engine::Image decoded;
    ASSERT_TRUE(engine::decodeImage(bytes.data(), bytes.size(), decoded));
    EXPECT_EQ(decoded.width, 5);
    EXPECT_EQ(decoded.height, 3);
    // Exact equality is the point: multiplying by alpha and dividing again would round the colours
    // of the partly transparent pixels.
    EXPECT_EQ(decoded.rgba, source.rgba);
}

TEST_F(ImageTest, DecodesStraightIntoEitherByteOrderAndWritesEitherBack) {
    const engine::Image source = pattern(5, 3);
    ASSERT_TRUE(engine::savePng(source, (dir_ / "p.png").string()));
    const auto bytes = readFile(dir_ / "p.png");
    engine::Image bgra;
    ASSERT_TRUE(engine::decodeImage(bytes.data(), bytes.size(), bgra, engine::PixelOrder::Bgra));
    EXPECT_EQ(bgra.order, engine::PixelOrder::Bgra);
    ASSERT_EQ(bgra.rgba.size(), source.rgba.size());
    // Red and blue trade places within every four bytes, while green and alpha stay where they
    // are.
    for (size_t i = 0; i < source.rgba.size(); i += 4) {
        EXPECT_EQ(bgra.rgba[i], source.rgba[i + 2]) << "pixel " << i / 4;
        EXPECT_EQ(bgra.rgba[i + 1], source.rgba[i + 1]) << "pixel " << i / 4;
        EXPECT_EQ(bgra.rgba[i + 2], source.rgba[i]) << "pixel " << i / 4;
        EXPECT_EQ(bgra.rgba[i + 3], source.rgba[i + 3]) << "pixel " << i / 4;
    }
    // Written from B, G, R, A it is the same picture; reordering in place gives the decoder's bytes.
    ASSERT_TRUE(engine::savePng(bgra, (dir_ / "q.png").string()));
    const auto again = readFile(dir_ / "q.png");
    engine::Image rgba;
    ASSERT_TRUE(engine::decodeImage(again.data(), again.size(), rgba));
    EXPECT_EQ(rgba.rgba, source.rgba);
    // Changes the bytes as well as the order tag, so the buffer must now equal the source.
    engine::setPixelOrder(bgra, engine::PixelOrder::Rgba);
    EXPECT_EQ(bgra.rgba, source.rgba);
}

TEST_F(ImageTest, RejectsBadDataAndBadImages) {
    engine::Image out;
    const unsigned char junk[] = "definitely not an image";
    EXPECT_FALSE(engine::decodeImage(junk, sizeof junk, out));
    EXPECT_FALSE(engine::decodeImage(nullptr, 10, out));
    EXPECT_FALSE(engine::decodeImage(junk, 0, out));
    // The failed decodes above must leave the output image as it was constructed.
    EXPECT_EQ(out.width, 0);
    EXPECT_TRUE(out.rgba.empty());

    ASSERT_TRUE(engine::savePng(pattern(4, 4), (dir_ / "t.png").string()));
    auto bytes = readFile(dir_ / "t.png");
    bytes.resize(bytes.size() / 2);  // truncated file
    EXPECT_FALSE(engine::decodeImage(bytes.data(), bytes.size(), out));

    engine::Image inconsistent = pattern(4, 4);
    // 63 bytes instead of the 4 * 4 * 4 = 64 that the dimensions call for, which savePng must
    // refuse.
    inconsistent.rgba.pop_back();
    EXPECT_FALSE(engine::savePng(inconsistent, (dir_ / "bad.png").string()));
    EXPECT_FALSE(engine::savePng(engine::Image{}, (dir_ / "empty.png").string()));
    // The parent folder is missing, and savePng does not create it.
    EXPECT_FALSE(engine::savePng(pattern(2, 2), (dir_ / "no/such/dir.png").string()));
}

TEST_F(ImageTest, LoadImageReadsScrambledPackageFilesThroughTheDecodeHook) {
    const engine::Image source = pattern(3, 3);
    ASSERT_TRUE(engine::savePng(source, (dir_ / "plain.png").string()));
    auto bytes = readFile(dir_ / "plain.png");
    // The XOR comes before the tag is appended, because the hook expects the tag in the clear.
    for (auto& b : bytes) {
        b ^= 0x5A;
    }
    const std::string tag = "dataencrypto";
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    std::ofstream(dir_ / "scrambled.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    engine::FileUtils& fu = engine::FileUtils::instance();
    // Kept so that the shared instance can be given its old root again at the end.
    const std::string oldRoot = fu.packageRoot();
    fu.setPackageRoot(dir_.string());
    fu.setEnableDataCrypto("png", 0x5A);
    fu.setDataDecodeFun([](const std::string&, unsigned char* buffer, long& size, int key) {
        // The size test guards the pointer arithmetic for files shorter than the tag.
        if (size >= 12 && std::string(reinterpret_cast<char*>(buffer) + size - 12, 12) == "dataencrypto") {
            size -= 12;
            for (long i = 0; i < size; ++i) {
                buffer[i] ^= static_cast<unsigned char>(key);
            }
        }
    });
    engine::Image a, b;
    EXPECT_TRUE(engine::loadImage("scrambled.png", a));
    // Has a registered extension but no tag, so the hook passes it through and it still decodes.
    EXPECT_TRUE(engine::loadImage("plain.png", b));
    EXPECT_FALSE(engine::loadImage("missing.png", b));
    // Restored before the last comparison. The checks above are EXPECT and not ASSERT, because an
    // ASSERT that failed would return early and skip this.
    fu.resetDecoding();
    fu.setPackageRoot(oldRoot);
    EXPECT_EQ(a.rgba, source.rgba);
}

TEST_F(ImageTest, DecodesConcurrently) {
    std::vector<std::vector<unsigned char>> files;
    std::vector<engine::Image> sources;
    for (int i = 1; i <= 4; ++i) {
        // Sizes run from 3x2 to 6x5, so pixels from another thread's file could not match.
        sources.push_back(pattern(i + 2, i + 1));
        const fs::path file = dir_ / ("c" + std::to_string(i) + ".png");
        ASSERT_TRUE(engine::savePng(sources.back(), file.string()));
        files.push_back(readFile(file));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 100; ++round) {
                // No offset per thread, so the threads tend to decode the same file at the same
                // time. The shared vectors are only read by then.
                const size_t i = static_cast<size_t>(round) % files.size();
                engine::Image out;
                if (!engine::decodeImage(files[i].data(), files[i].size(), out) ||
                    out.rgba != sources[i].rgba) {
                    mismatches++;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

// A failed decode leaves an error message behind in the thread that made it; a loader thread that meets
// broken files must give that back when it ends (the leak checker of the sanitizer build reports it).
TEST_F(ImageTest, FailedDecodesOnAWorkerThreadLeaveNothingBehind) {
    ASSERT_TRUE(engine::savePng(pattern(6, 6), (dir_ / "w.png").string()));
    const auto good = readFile(dir_ / "w.png");
    std::vector<std::vector<unsigned char>> broken;
    broken.emplace_back(good.begin(), good.begin() + static_cast<long>(good.size() / 2));  // truncated
    // The PNG signature is 8 bytes long, so no chunk follows it.
    broken.emplace_back(good.begin(), good.begin() + 8);                                   // signature only
    broken.push_back(good);
    // The signature (8 bytes) and the IHDR chunk (25 bytes) end at offset 33, so the header stays
    // valid and the damage is met later, in the data.
    for (size_t i = 33; i < broken.back().size(); i += 7) {
        broken.back()[i] ^= 0x5A;  // corrupt after the header
    }
    // Needs no atomic: one thread writes it, and the main thread reads it only after join.
    int decoded = 0;
    std::thread worker([&] {
        for (const auto& bytes : broken) {
            engine::Image out;
            decoded += engine::decodeImage(bytes.data(), bytes.size(), out) ? 1 : 0;
        }
    });
    worker.join();
    EXPECT_EQ(decoded, 0);
}

}  // namespace
