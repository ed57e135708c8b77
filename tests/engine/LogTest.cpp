/*
 * Checks the log and message box functions by installing a sink or handler that collects what it
 * is given. Both are global settings, so a test has to remove its own before the collecting vector
 * goes out of scope; LogCapture does this in its destructor.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/MessageBox.h"

namespace {

struct LogCapture {
    std::vector<std::string> lines;
    explicit LogCapture(bool whenDisabled = false) {
        // Captures this, so the object must stay at one address while the sink is installed.
        engine::setLogSink([this](std::string_view line) { lines.emplace_back(line); }, whenDisabled);
    }
    ~LogCapture() {
        engine::setLogSink(nullptr);
        engine::setLogEnabled(false);
    }
};

TEST(Log, FormatsLinesAndStripsTrailingNewlines) {
    LogCapture capture;
    engine::setLogEnabled(true);
    engine::log("Play the note index: %d", 7);
    engine::log("two newlines\n\n");
    // Long enough to show that formatting is not cut at a small fixed buffer: the line has 2004
    // characters.
    const std::string longText(2000, 'x');
    engine::log("%s|%s", longText.c_str(), "end");
    ASSERT_EQ(capture.lines.size(), 3u);
    EXPECT_EQ(capture.lines[0], "Play the note index: 7");
    EXPECT_EQ(capture.lines[1], "two newlines");
    EXPECT_EQ(capture.lines[2], longText + "|end");
}

TEST(Log, DisabledLogReachesSinkOnlyWhenAsked) {
    {
        // The inner scopes matter: this capture must remove its sink before the next one installs
        // another.
        LogCapture capture(false);
        engine::log("hidden");
        EXPECT_TRUE(capture.lines.empty());
    }
    {
        LogCapture capture(true);
        EXPECT_FALSE(engine::isLogEnabled());
        engine::log("seen %s", "anyway");
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0], "seen anyway");
    }
}

TEST(Log, ASinkMayLogAndReplaceItself) {
    std::vector<std::string> lines;
    engine::setLogEnabled(true);
    engine::setLogSink([&](std::string_view line) {
        lines.emplace_back(line);
        if (line == "first") {
            // Enters this same sink again from within it, which would hang if the sink were called
            // under a plain mutex. The nested line does not equal "first", so it goes no deeper.
            engine::log("nested");
            engine::setLogSink([&](std::string_view l) { lines.emplace_back("new " + std::string(l)); });
        }
    });
    engine::log("first");
    engine::log("second");
    engine::setLogSink(nullptr);
    engine::setLogEnabled(false);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "nested", "new second"}));
}

TEST(MessageBox, HandlerReceivesMessageAndTitleUntilReset) {
    std::vector<std::pair<std::string, std::string>> shown;
    engine::setMessageBoxHandler(
        [&](const std::string& message, const std::string& title) { shown.emplace_back(message, title); });
    engine::messageBox("Bad file", "Error");
    // Null message and title reach the handler as empty strings.
    engine::messageBox(nullptr, nullptr);
    engine::setMessageBoxHandler(nullptr);
    // The handler is gone by now, so this message must not be added and the count stays at two.
    engine::messageBox("to stderr", "Info");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::pair<std::string, std::string>{"Bad file", "Error"}));
    EXPECT_EQ(shown[1], (std::pair<std::string, std::string>{"", ""}));
}

}  // namespace
