/*
 * Checks calls from native code to static host methods, which go through the shared HostBridge to
 * whichever backend is installed. A test fills a HostRegistry or RecordingHost with handlers,
 * moves it into the bridge, looks up a method to fill a HostMethodInfo, and then calls through
 * that handle. Lookups match on class, name and signature, and a handle from a failed lookup can
 * still be passed to the call methods, which then give an empty or zero result. The fixture
 * removes the backend and the log sink afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/HostBridge.h"
#include "engine/Log.h"

namespace {

using engine::HostBridge;
using engine::HostMethodInfo;
using engine::HostValue;

constexpr const char* kSynth = "com/quillarbor/harmonyquest/MidiDriveLibrary";

class HostBridgeTest : public ::testing::Test {
  protected:
    // Handlers and sinks here capture locals of the test body by reference, so they must be gone
    // before another test can reach them. The failed lookup test also depends on finding no
    // backend installed.
    void TearDown() override {
        HostBridge::instance().setBackend(nullptr);
        engine::setLogSink(nullptr);
    }
};

TEST_F(HostBridgeTest, RegistryMatchesExactClassNameAndSignature) {
    auto registry = std::make_unique<engine::HostRegistry>();
    std::vector<int> received;
    // The signature reads as three ints in, nothing out. std::get throws if an argument arrives as
    // another type, so the handler checks the types as well as the values.
    registry->registerMethod(kSynth, "sendNoteOn", "(III)V", [&](std::span<const HostValue> args) {
        for (const HostValue& v : args) {
            received.push_back(std::get<int>(v));
        }
        return HostValue{};
    });
    // Registration has to come first, because the move leaves the local pointer empty.
    HostBridge::instance().setBackend(std::move(registry));
    HostBridge& bridge = HostBridge::instance();

    HostMethodInfo info;
    ASSERT_TRUE(bridge.getStaticMethodInfo(info, kSynth, "sendNoteOn", "(III)V"));
    const HostValue args[] = {9, 60, 100};
    bridge.callStaticVoidMethod(info, args);
    bridge.deleteLocalRef(info);
    EXPECT_EQ(received, (std::vector<int>{9, 60, 100}));

    struct Miss {
        const char* cls;
        const char* name;
        const char* sig;
    };
    // Every entry differs from the registered method in just one part: the signature, the letter
    // case of the name, or the class.
    for (const Miss& m : {Miss{kSynth, "sendNoteOn", "(II)V"}, Miss{kSynth, "sendnoteon", "(III)V"},
                          Miss{"com/quillarbor/harmonyquest/Other", "sendNoteOn", "(III)V"}}) {
        HostMethodInfo miss;
        EXPECT_FALSE(bridge.getStaticMethodInfo(miss, m.cls, m.name, m.sig)) << m.cls << m.name << m.sig;
        EXPECT_FALSE(miss.valid);
    }
}

TEST_F(HostBridgeTest, FailedLookupLogsAndCallsNothing) {
    std::vector<std::string> lines;
    // The second argument lets the sink receive lines even while logging is switched off.
    engine::setLogSink([&](std::string_view line) { lines.emplace_back(line); }, true);
    HostBridge& bridge = HostBridge::instance();
    HostMethodInfo info;
    EXPECT_FALSE(
        bridge.getStaticMethodInfo(info, "cn/brimvale/toolkit/FunctionLibrary", "getBannerHeight", "()F"));
    EXPECT_EQ(bridge.callStaticFloatMethod(info), 0.0f);
    EXPECT_EQ(bridge.callStaticStringMethod(info), "");
    bridge.callStaticVoidMethod(info);
    // One line in total: the lookup logs its failure, and the three calls through the invalid
    // handle add nothing.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Failed to find static method id of cn/brimvale/toolkit/FunctionLibrary.getBannerHeight ()F");
}

TEST_F(HostBridgeTest, ResultsConvertToTheRequestedShape) {
    auto registry = std::make_unique<engine::HostRegistry>();
    registry->registerMethod("H", "f", "()F", [](auto) { return HostValue{12.5f}; });
    // Declared as returning a float but handing back an int, to show that the conversion follows
    // the value and not the signature.
    registry->registerMethod("H", "i", "()F", [](auto) { return HostValue{3}; });
    registry->registerMethod("H", "s", "()Ljava/lang/String;",
                             [](auto) { return HostValue{std::string("zh")}; });
    registry->registerMethod("H", "echo", "(Ljava/lang/String;)Ljava/lang/String;",
                             [](std::span<const HostValue> a) { return a[0]; });
    HostBridge::instance().setBackend(std::move(registry));
    HostBridge& bridge = HostBridge::instance();
    HostMethodInfo f, i, s, echo;
    ASSERT_TRUE(bridge.getStaticMethodInfo(f, "H", "f", "()F"));
    ASSERT_TRUE(bridge.getStaticMethodInfo(i, "H", "i", "()F"));
    ASSERT_TRUE(bridge.getStaticMethodInfo(s, "H", "s", "()Ljava/lang/String;"));
    ASSERT_TRUE(bridge.getStaticMethodInfo(echo, "H", "echo", "(Ljava/lang/String;)Ljava/lang/String;"));
    EXPECT_EQ(bridge.callStaticFloatMethod(f), 12.5f);
    EXPECT_EQ(bridge.callStaticFloatMethod(i), 3.0f);
    // Conversion to int drops the fraction, so 12.5 becomes 12.
    EXPECT_EQ(bridge.callStaticIntMethod(f), 12);
    EXPECT_EQ(bridge.callStaticStringMethod(s), "zh");
    // A number is not turned into text; asking for a string gives an empty one.
    EXPECT_EQ(bridge.callStaticStringMethod(f), "");
    // The accented letter takes more than one byte in UTF-8, so this also checks that text passes
    // both ways unaltered.
    const HostValue text[] = {std::string("héllo")};
    EXPECT_EQ(bridge.callStaticStringMethod(echo, text), "héllo");
}

TEST_F(HostBridgeTest, UnregisteredClassNoLongerResolvesAndOldHandlesCallNothing) {
    auto registry = std::make_unique<engine::HostRegistry>();
    // Stays usable after the move below, since the bridge then owns the registry until TearDown.
    engine::HostRegistry* raw = registry.get();
    int calls = 0;
    registry->registerMethod("A", "m", "()V", [&](auto) {
        ++calls;
        return HostValue{};
    });
    HostBridge::instance().setBackend(std::move(registry));
    HostMethodInfo info;
    ASSERT_TRUE(HostBridge::instance().getStaticMethodInfo(info, "A", "m", "()V"));
    raw->unregisterClass("A");
    // The handle was obtained while the class was registered, so the call itself must notice that
    // the handler is gone. The handler captures calls by reference, and the count proves it did
    // not run.
    HostBridge::instance().callStaticVoidMethod(info);
    EXPECT_EQ(calls, 0);
    HostMethodInfo again;
    EXPECT_FALSE(HostBridge::instance().getStaticMethodInfo(again, "A", "m", "()V"));
}

TEST_F(HostBridgeTest, RecordingHostRecordsRegisteredAndAcceptedCallsInOrder) {
    auto host = std::make_unique<engine::RecordingHost>();
    engine::RecordingHost* recorder = host.get();
    host->registerMethod("T", "getBannerHeight", "()F", [](auto) { return HostValue{50.0f}; });
    // Lets methods of this class resolve without a handler. Class T is not accepted, so there only
    // the registered getBannerHeight is found and alert is not.
    host->acceptClass(kSynth);
    HostBridge::instance().setBackend(std::move(host));
    HostBridge& bridge = HostBridge::instance();

    HostMethodInfo noteOn, program, banner, unknown;
    ASSERT_TRUE(bridge.getStaticMethodInfo(noteOn, kSynth, "sendNoteOn", "(III)V"));
    ASSERT_TRUE(bridge.getStaticMethodInfo(program, kSynth, "sendProgramChange", "(II)V"));
    ASSERT_TRUE(bridge.getStaticMethodInfo(banner, "T", "getBannerHeight", "()F"));
    EXPECT_FALSE(bridge.getStaticMethodInfo(unknown, "T", "alert", "(Ljava/lang/String;)V"));

    const HostValue on[] = {0, 64, 90};
    const HostValue prog[] = {1, 40};
    // Called in the opposite order to the lookups, so the record is shown to follow the calls.
    bridge.callStaticVoidMethod(program, prog);
    bridge.callStaticVoidMethod(noteOn, on);
    EXPECT_EQ(bridge.callStaticFloatMethod(banner), 50.0f);
    bridge.callStaticVoidMethod(unknown);

    const auto& calls = recorder->calls();
    // Four calls were made, but the one through the failed lookup is not recorded. The banner call
    // is recorded and still returns its handler's 50.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "sendProgramChange");
    EXPECT_EQ(calls[0].args, (std::vector<HostValue>{1, 40}));
    EXPECT_EQ(calls[1].name, "sendNoteOn");
    EXPECT_EQ(calls[1].classPath, kSynth);
    EXPECT_EQ(calls[1].signature, "(III)V");
    EXPECT_EQ(calls[1].args, (std::vector<HostValue>{0, 64, 90}));
    EXPECT_EQ(calls[2].name, "getBannerHeight");
    EXPECT_EQ(recorder->callsTo("sendNoteOn").size(), 1u);
    recorder->clear();
    EXPECT_TRUE(recorder->calls().empty());
}

// The type after the closing parenthesis decides the default. Comparing variants also compares the
// held type, so 0.0f, false and 0 are told apart. Text with no such type gives the same empty
// value as a void method.
TEST(HostValueDefaults, FollowTheReturnTypeOfTheSignature) {
    EXPECT_EQ(engine::defaultHostValue("(III)V"), HostValue{});
    EXPECT_EQ(engine::defaultHostValue("()F"), HostValue{0.0f});
    EXPECT_EQ(engine::defaultHostValue("()Z"), HostValue{false});
    EXPECT_EQ(engine::defaultHostValue("(I)I"), HostValue{0});
    EXPECT_EQ(engine::defaultHostValue("()Ljava/lang/String;"), HostValue{std::string()});
    EXPECT_EQ(engine::defaultHostValue("garbage"), HostValue{});
}

}  // namespace
