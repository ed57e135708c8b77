#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using engine::Settings;
using namespace std::string_literals;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<fs::path> filesMatching(const fs::path& dir, const std::string& part) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().find(part) != std::string::npos) {
            out.push_back(entry.path());
        }
    }
    return out;
}

std::string writerName(const ::testing::TestParamInfo<bool>& param) {
    return param.param ? "InTheBackground" : "InTheCaller";
}

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { Settings::instance().open(file_.string()); }
    void TearDown() override {
        Settings::instance().resetForTests();
        engine::setLogSink(nullptr);
    }
    static Settings& settings() { return Settings::instance(); }
    testsupport::TempDir temp_{"hq-settings"};
    const fs::path dir_ = temp_.path();
    const fs::path file_ = dir_ / "settings.xml";
};

TEST_F(SettingsTest, TypedValuesPersistOnEverySet) {
    EXPECT_TRUE(settings().getBool("voice_enable", true));
    EXPECT_EQ(settings().getInt("fail_times"), 0);
    EXPECT_EQ(settings().getString("song_record_12"), "");
    EXPECT_FALSE(settings().has("golds"));
    EXPECT_FALSE(fs::exists(file_));  // reading creates nothing

    EXPECT_TRUE(settings().setBool("voice_enable", false));
    EXPECT_TRUE(settings().setInt("fail_times", -7));
    EXPECT_TRUE(settings().setFloat("volume", 0.1f));
    EXPECT_TRUE(settings().setString("song_record_12", "1200;2;1;0"));
    EXPECT_TRUE(settings().setInt("golds", 5));
    EXPECT_TRUE(settings().remove("golds"));

    settings().open(file_.string());  // reload from disk
    EXPECT_FALSE(settings().getBool("voice_enable", true));
    EXPECT_EQ(settings().getInt("fail_times"), -7);
    EXPECT_EQ(settings().getFloat("volume"), 0.1f);
    EXPECT_EQ(settings().getString("song_record_12"), "1200;2;1;0");
    EXPECT_FALSE(settings().has("golds"));
    EXPECT_EQ(settings().getInt("golds", 3), 3);
}

TEST_F(SettingsTest, GettersConvertBetweenTypes) {
    settings().setValues({{"b", true},
                          {"i", 42},
                          {"f", 2.75f},
                          {"s", std::string("17")},
                          {"word", std::string("abc")},
                          {"sb", std::string("true")},
                          {"nan", NAN}});
    EXPECT_EQ(settings().getInt("b"), 1);
    EXPECT_EQ(settings().getString("b"), "true");
    EXPECT_TRUE(settings().getBool("i"));
    EXPECT_EQ(settings().getFloat("i"), 42.0f);
    EXPECT_EQ(settings().getString("i"), "42");
    EXPECT_EQ(settings().getInt("f"), 2);
    EXPECT_EQ(settings().getString("f"), "2.75");
    EXPECT_EQ(settings().getInt("s"), 17);
    EXPECT_EQ(settings().getFloat("s"), 17.0f);
    EXPECT_EQ(settings().getInt("word", -1), -1);
    EXPECT_TRUE(settings().getBool("word", true));
    EXPECT_TRUE(settings().getBool("sb"));
    EXPECT_EQ(settings().getInt("nan", 9), 9);
}

TEST_F(SettingsTest, AnyKeyAndValueSurviveTheFile) {
    const Settings::Values values = {
        {"plain", std::string("1200;2;1;0")},
        {"xml specials", std::string("<a href=\"x\">&amp;'</a>")},
        {"white space", std::string("  lead and trail \t\r\n")},
        {"controls", "\x01\x02\x7f\0zero"s},
        {"bad utf-8", std::string("\xff\xfe\xc0\x80")},
        {"unicode", std::string("和谐 ♫ 𝄞")},
        {"empty", std::string()},
        {"key\nwith\0odd"s, 1},
        {" ", false},
        {"min", std::numeric_limits<int>::min()},
        {"max", std::numeric_limits<int>::max()},
        {"tiny", std::numeric_limits<float>::denorm_min()},
        {"huge", -std::numeric_limits<float>::max()},
        {"inf", std::numeric_limits<float>::infinity()},
    };
    const std::string bytes = Settings::serializeFile(values);
    Settings::Values parsed;
    std::string error;
    ASSERT_TRUE(Settings::parseFile(bytes, parsed, &error)) << error;
    EXPECT_EQ(parsed, values);

    settings().setValues(values);
    settings().open(file_.string());
    for (const auto& [key, value] : values) {
        EXPECT_TRUE(settings().has(key)) << key;
    }
    EXPECT_EQ(settings().getString("controls"), "\x01\x02\x7f\0zero"s);
    EXPECT_EQ(settings().getFloat("tiny"), std::numeric_limits<float>::denorm_min());
}

TEST_F(SettingsTest, TornOrEditedFilesAreDetected) {
    const std::string good = Settings::serializeFile(
        {{"song_record_3", std::string("900;1;0;1")}, {"has_guided", true}, {"golds", 12}});
    Settings::Values out;
    ASSERT_TRUE(Settings::parseFile(good, out));
    for (size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(Settings::parseFile(std::string_view(good).substr(0, length), out)) << length;
    }
    for (size_t i = 0; i < good.size(); ++i) {
        std::string edited = good;
        edited[i] ^= 0x01;
        EXPECT_FALSE(Settings::parseFile(edited, out)) << "flipped byte " << i;
    }
    EXPECT_FALSE(Settings::parseFile(good + good, out));
    EXPECT_FALSE(Settings::parseFile("<settings version=\"1\"/>", out));  // no trailer
}

TEST_F(SettingsTest, CorruptFileIsKeptAsideAndReadsAsEmpty) {
    settings().setValues({{"golds", 12}, {"has_guided", true}});
    const std::string intact = readFile(file_);
    const std::string corrupt = intact.substr(0, intact.size() / 2);
    writeFile(file_, corrupt);

    std::vector<std::string> lines;
    engine::setLogSink([&](std::string_view line) { lines.emplace_back(line); }, true);
    settings().open(file_.string());
    EXPECT_EQ(settings().getInt("golds"), 0);
    EXPECT_FALSE(settings().getBool("has_guided"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("corrupt"), std::string::npos);
    EXPECT_NE(lines[0].find("settings.xml.corrupt-"), std::string::npos);

    const auto aside = filesMatching(dir_, ".corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), corrupt);
    EXPECT_FALSE(fs::exists(file_));

    // The game carries on: the next write makes a fresh file and leaves the kept one alone.
    EXPECT_TRUE(settings().setInt("golds", 1));
    settings().open(file_.string());
    EXPECT_EQ(settings().getInt("golds"), 1);
    EXPECT_EQ(readFile(aside[0]), corrupt);

    // A second corruption in the same second gets a name of its own.
    writeFile(file_, "garbage");
    settings().open(file_.string());
    EXPECT_EQ(filesMatching(dir_, ".corrupt-").size(), 2u);
}

// A file that exists but cannot be read is never replaced: the game plays on with defaults in memory.
// Runs in a child that is not root when the suite is (root reads any file), in a directory it may write
// to, so that a replacing write would succeed if the store attempted one.
TEST_F(SettingsTest, UnreadableFileIsNeverReplaced) {
    settings().setValues({{"golds", 12}, {"song_record_3", std::string("900;1;0;1")}});
    const std::string intact = readFile(file_);
    ASSERT_EQ(::chmod(file_.c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(10);
        }
        engine::setLogSink([](std::string_view) {}, true);
        Settings& s = Settings::instance();
        s.open(file_.string());
        if (s.getInt("golds") != 0) {
            ::_exit(12);
        }
        // Playing on: the value is kept in memory, the write is refused.
        if (s.setInt("golds", 1) || s.getInt("golds") != 1 || s.setValues({{"has_guided", true}})) {
            ::_exit(13);
        }
        const Settings::LoadReport report = s.loadReport();
        if (report.state != Settings::LoadState::Unreadable || report.reason.empty()) {
            ::_exit(11);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setuid, 11 report, 12 value read, 13 write accepted";
    EXPECT_EQ(readFile(file_), intact);
}

// Hand edits break the checksum but leave readable XML: the values are taken, the edited file is kept
// aside, and the file is written back sealed so that the next start reads it without a word.
TEST_F(SettingsTest, HandEditedFileKeepsItsValues) {
    const std::string good = Settings::serializeFile(
        {{"golds", 12}, {"has_guided", true}, {"song_record_3", std::string("900;1;0;1")}});
    auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
            s.replace(at, from.size(), to);
        }
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int golds;
    };
    const std::vector<Case> cases = {
        {"trailing newline", good + "\n", 12},
        {"CRLF line ends", replaceAll(good, "\n", "\r\n"), 12},
        {"reformatted", replaceAll(replaceAll(good, "    <", "\t<"), "\">", "\" >"), 12},
        {"value changed", replaceAll(good, ">12<", "> 99 <"), 99},
        {"trailer removed", good.substr(0, good.find("<!--")), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& aside : filesMatching(dir_, ".corrupt-")) {
            fs::remove(aside);
        }
        writeFile(file_, c.bytes);
        std::vector<std::string> lines;
        engine::setLogSink([&](std::string_view line) { lines.emplace_back(line); }, true);
        settings().open(file_.string());
        EXPECT_EQ(settings().getInt("golds"), c.golds);
        EXPECT_TRUE(settings().getBool("has_guided"));
        EXPECT_EQ(settings().getString("song_record_3"), "900;1;0;1");
        EXPECT_EQ(settings().loadReport().state, Settings::LoadState::Edited);
        EXPECT_FALSE(lines.empty());

        const auto aside = filesMatching(dir_, ".corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), c.bytes);
        Settings::Values onDisk;
        ASSERT_TRUE(Settings::parseFile(readFile(file_), onDisk));
        EXPECT_EQ(onDisk.size(), 3u);

        settings().open(file_.string());
        EXPECT_EQ(settings().loadReport().state, Settings::LoadState::Loaded);
        EXPECT_EQ(settings().getInt("golds"), c.golds);
    }
}

// Only a file that cannot be read as settings at all starts the game from nothing, and the report names
// the copy that was kept.
TEST_F(SettingsTest, UnusableFileIsReportedWithItsKeptCopy) {
    for (const std::string& bytes : {"garbage"s, "<settings version=\"1\"><int key=\"golds\">1"s,
                                     "<preferences><int key=\"golds\">5</int></preferences>"s}) {
        SCOPED_TRACE(bytes);
        writeFile(file_, bytes);
        engine::setLogSink([](std::string_view) {}, true);
        settings().open(file_.string());
        EXPECT_FALSE(settings().has("golds"));
        const Settings::LoadReport report = settings().loadReport();
        EXPECT_EQ(report.state, Settings::LoadState::Damaged);
        ASSERT_NE(report.keptCopy.find("settings.xml.corrupt-"), std::string::npos);
        EXPECT_EQ(readFile(report.keptCopy), bytes);
    }
}

// What is read is capped: a larger file is damaged, kept aside whole and never read into memory.
TEST_F(SettingsTest, OversizedFileIsKeptAsideUnread) {
    const std::string padding(Settings::kMaxFileSize, 'x');
    writeFile(file_, Settings::serializeFile({{"golds", 12}, {"padding", padding}}));
    const auto size = fs::file_size(file_);
    engine::setLogSink([](std::string_view) {}, true);
    settings().open(file_.string());
    EXPECT_FALSE(settings().has("golds"));
    Settings::LoadReport report = settings().loadReport();
    EXPECT_EQ(report.state, Settings::LoadState::Damaged);
    ASSERT_FALSE(report.keptCopy.empty());
    EXPECT_EQ(fs::file_size(report.keptCopy), size);
    EXPECT_FALSE(fs::exists(file_));

    // A gigabyte (sparse, so it costs no disk) is set aside just as quickly.
    { std::ofstream(file_, std::ios::binary).put('<'); }
    fs::resize_file(file_, 1ull << 30);
    settings().open(file_.string());
    report = settings().loadReport();
    EXPECT_EQ(report.state, Settings::LoadState::Damaged);
    ASSERT_FALSE(report.keptCopy.empty());
    EXPECT_EQ(fs::file_size(report.keptCopy), 1ull << 30);
    fs::remove(report.keptCopy);
}

TEST_F(SettingsTest, FailedWriteKeepsTheValueInMemoryAndReportsFalse) {
    const fs::path blocker = dir_ / "not-a-dir";
    writeFile(blocker, "x");
    settings().open((blocker / "settings.xml").string());
    engine::setLogSink([](std::string_view) {}, true);
    EXPECT_FALSE(settings().setInt("golds", 3));
    EXPECT_EQ(settings().getInt("golds"), 3);
}

TEST_F(SettingsTest, WriterLeavesNoTemporariesAndRemovesThoseOfKilledWriters) {
    writeFile(dir_ / "settings.xml.tmp-AbC123", "half a write");
    settings().setInt("a", 1);
    settings().setInt("b", 2);
    EXPECT_TRUE(filesMatching(dir_, ".tmp-").empty());
}

TEST_F(SettingsTest, DefaultFileLivesInTheWritableDirectory) {
    engine::FileUtils& fu = engine::FileUtils::instance();
    const std::string before = fu.getWritablePath();
    fu.setWritablePath((dir_ / "data").string());
    settings().resetForTests();
    settings().setBool("has_guided", true);
    EXPECT_EQ(settings().filePath(), (dir_ / "data" / "settings.xml").string());
    EXPECT_TRUE(fs::exists(dir_ / "data" / "settings.xml"));
    fu.setWritablePath(before);
}

// Writing in the background: readers see each change at once, a burst of changes (a counter raised again
// and again while the writer is busy, keys removed and set again) ends with the newest values on disk once
// flushed, and turning it off (what the game does on quitting) waits for what was handed over.
TEST_F(SettingsTest, BackgroundWritesShowAtOnceAndEndWithTheNewestOnDisk) {
    settings().setWriteInBackground(true);
    EXPECT_TRUE(settings().writesInBackground());
    ASSERT_TRUE(settings().setValues({{"kept", "yes"s}, {"gone", 1}, {"back", 1}}));
    for (int i = 1; i <= 300; ++i) {
        settings().setInt("counter", i);
        ASSERT_EQ(settings().getInt("counter"), i);
        if (i == 150) {
            settings().remove("gone");
            settings().remove("back");
            EXPECT_FALSE(settings().has("gone"));
        }
        if (i == 200) {
            settings().setInt("back", 2);
        }
    }
    ASSERT_TRUE(settings().flush());
    Settings::Values onDisk;
    ASSERT_TRUE(Settings::parseFile(readFile(file_), onDisk));
    const Settings::Values expected{{"back", 2}, {"counter", 300}, {"kept", "yes"s}};
    EXPECT_EQ(onDisk, expected);

    settings().setString("last", "before quitting");
    settings().setWriteInBackground(false);
    EXPECT_FALSE(settings().writesInBackground());
    ASSERT_TRUE(Settings::parseFile(readFile(file_), onDisk));
    EXPECT_EQ(std::get<std::string>(onDisk.at("last")), "before quitting");
    EXPECT_TRUE(filesMatching(dir_, ".tmp-").empty());

    // Pointing the store at another file first writes what was handed over to the file it was meant for.
    settings().setWriteInBackground(true);
    settings().setInt("counter", 301);
    settings().open((dir_ / "other.xml").string());
    ASSERT_TRUE(Settings::parseFile(readFile(file_), onDisk));
    EXPECT_EQ(std::get<int>(onDisk.at("counter")), 301);
    EXPECT_FALSE(settings().has("counter"));
    settings().setWriteInBackground(false);
}

// While alive, no file of this process may grow past `bytes` (writes fail with EFBIG, as on a full disk).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    sighandler_t oldHandler_{};
};

// A write that fails on a full disk is reported (in the background by the flush, then by the next
// setter); the file keeps its previous values, memory has the new ones, and once the disk has room the
// next write stores them with the newer ones.
TEST_F(SettingsTest, FailedWritesAreReportedAndTheirValuesGoWithTheNextWrite) {
    engine::setLogSink([](std::string_view) {}, true);
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background ? "in the background" : "in the caller");
        const fs::path file = dir_ / (background ? "bg.xml" : "fg.xml");
        settings().open(file.string());
        ASSERT_TRUE(settings().setInt("start", 1));
        const std::string before = readFile(file);
        settings().setWriteInBackground(background);
        {
            const FileSizeLimit full(8);
            // The caller's write fails at once; a handed-over one when the writer gets to it.
            EXPECT_EQ(settings().setInt("golds", 3), background);
            EXPECT_EQ(settings().flush(), !background) << "a failed background write is not hidden";
            EXPECT_FALSE(settings().setInt("diamonds", 1)) << "the next setter reports the failure";
            EXPECT_EQ(settings().flush(), !background);
        }
        EXPECT_EQ(readFile(file), before);
        EXPECT_EQ(settings().getInt("golds"), 3);
        EXPECT_TRUE(filesMatching(dir_, ".tmp-").empty());

        // Handed over, it still tells that the last write failed; the flush shows this one went well.
        EXPECT_EQ(settings().setInt("stars", 2), !background);
        EXPECT_TRUE(settings().flush());
        settings().setWriteInBackground(false);
        Settings::Values onDisk;
        ASSERT_TRUE(Settings::parseFile(readFile(file), onDisk));
        const Settings::Values expected{{"diamonds", 1}, {"golds", 3}, {"stars", 2}, {"start", 1}};
        EXPECT_EQ(onDisk, expected);
    }
}

// Two game instances writing different keys at the same time keep each other's keys, whether they write
// in the caller or in the background.
class SettingsInstancesTest : public SettingsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SettingsInstancesTest, ConcurrentInstancesDoNotLoseEachOthersKeys) {
    constexpr int kKeys = 40;
    std::vector<pid_t> children;
    for (const char* prefix : {"a_", "b_"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Settings::instance().open(file_.string());
            Settings::instance().setWriteInBackground(GetParam());
            for (int i = 0; i < kKeys; ++i) {
                Settings::instance().setInt(prefix + std::to_string(i), i);
            }
            Settings::instance().setWriteInBackground(false);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Settings::Values values;
    ASSERT_TRUE(Settings::parseFile(readFile(file_), values));
    EXPECT_EQ(values.size(), 2u * kKeys);
}

INSTANTIATE_TEST_SUITE_P(Writers, SettingsInstancesTest, ::testing::Values(false, true), writerName);

// A writer killed at any moment of a write leaves either the whole previous set or the whole new one. Each
// kill waits until the writer has made the temporary file of its first, second, third or fourth write
// (watched through inotify), then a random moment more, so it lands inside a write however slowly the
// build runs. The same with the writes made by the writer thread: a kill loses at most what was handed over
// and not yet written, never mixes.
class SettingsKillTest : public SettingsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SettingsKillTest, WriterKilledAtRandomMomentsLeavesAWholeOldOrNewSet) {
    auto makeSet = [](int variant) {
        Settings::Values set;
        for (int i = 0; i < 60; ++i) {
            const std::string n = std::to_string(i);
            set["song_record_" + n] = std::to_string(variant * 1000 + i) + ";2;1;0";
            set["count_" + n] = variant * 100 + i;
            set["flag_" + n] = (variant + i) % 2 == 0;
        }
        return set;
    };
    const Settings::Values setA = makeSet(1);
    const Settings::Values setB = makeSet(2);
    ASSERT_TRUE(settings().setValues(setA));

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);
    // Counts the writer's temporary files created since the last call, waiting up to `timeoutMs` for one.
    auto writesStarted = [&](int timeoutMs) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0) {
            return 0;
        }
        int started = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string_view(event->name).starts_with("settings.xml.tmp-")) {
                    ++started;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return started;
    };

    std::mt19937 rng(20261223);
    std::uniform_int_distribution<int> writeToKill(1, 4);
    std::uniform_int_distribution<int> delayUs(0, 400);
    int sawA = 0;
    int sawB = 0;
    constexpr int kKills = 220;
    for (int round = 0; round < kKills; ++round) {
        writesStarted(0);  // forget what the last round left
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Settings& s = Settings::instance();
            s.open(file_.string());
            s.setWriteInBackground(GetParam());
            for (;;) {
                s.setValues(setB);
                s.setValues(setA);
            }
        }
        const int target = writeToKill(rng);
        int started = 0;
        while (started < target) {
            const int more = writesStarted(30000);
            if (more == 0) {
                break;
            }
            started += more;
        }
        ::usleep(static_cast<useconds_t>(delayUs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_GE(started, target) << "round " << round << ": the writer never started writing";

        Settings::Values onDisk;
        std::string error;
        ASSERT_TRUE(Settings::parseFile(readFile(file_), onDisk, &error))
            << "round " << round << ": " << error;
        if (onDisk == setA) {
            ++sawA;
        } else if (onDisk == setB) {
            ++sawB;
        } else {
            FAIL() << "round " << round << ": the file holds a mixture of the two sets";
        }
    }
    ::close(watch);
    EXPECT_TRUE(filesMatching(dir_, ".corrupt-").empty());
    // Both outcomes occur, so kills did land in the middle of the writing loop.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);

    // The surviving file is also what a fresh instance reads.
    settings().open(file_.string());
    EXPECT_TRUE(settings().has("song_record_59"));
}

INSTANTIATE_TEST_SUITE_P(Writers, SettingsKillTest, ::testing::Values(false, true), writerName);

}  // namespace
