// The output bridge: every channel message reaches the synthesizer's host class by name and signature.

#include <gtest/gtest.h>

#include "MidiTestSupport.h"

using namespace miditest;

namespace {

// Adds nothing of its own: the recorded host calls and the captured log come from the base
// fixture.
class MIDIDriverTest : public MidiFixture {};

TEST_F(MIDIDriverTest, SevenMessagesReachTheHostClass) {
    MIDIDriver* driver = CSingleton<MIDIDriver>::getInstance();
    // The path is spelled out once here, because the loop below compares against the driver's own
    // constant and would not notice if that changed.
    EXPECT_EQ(driver->getClassPath(), "com/quillarbor/harmonyquest/MidiDriveLibrary");
    driver->sendNoteOn(1, 60, 100);
    driver->sendNoteOff(1, 60, 0);
    driver->sendPolyphonicKeyPressure(2, 61, 30);
    driver->sendControlChange(3, 7, 127);
    // The two data bytes are passed on separately, not joined into one bend value. They differ, so
    // a swap would show.
    driver->sendPitchBend(4, 0x7F, 0x40);
    driver->sendProgramChange(5, 40);
    driver->sendChannelPressure(6, 90);
    const struct {
        const char* name;
        const char* signature;
        std::vector<int> args;
    } expected[] = {
        {"sendNoteOn", "(III)V", {1, 60, 100}},
        {"sendNoteOff", "(III)V", {1, 60, 0}},
        {"sendPolyphonicKeyPressure", "(III)V", {2, 61, 30}},
        {"sendControlChange", "(III)V", {3, 7, 127}},
        {"sendPitchBend", "(III)V", {4, 0x7F, 0x40}},
        {"sendProgramChange", "(II)V", {5, 40}},
        {"sendChannelPressure", "(II)V", {6, 90}},
    };
    const auto& recorded = host_->calls();
    ASSERT_EQ(recorded.size(), std::size(expected));
    for (size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(recorded[i].classPath, MIDIDriver::kClassPath);
        EXPECT_EQ(recorded[i].name, expected[i].name);
        EXPECT_EQ(recorded[i].signature, expected[i].signature);
        ASSERT_EQ(recorded[i].args.size(), expected[i].args.size());
        for (size_t a = 0; a < recorded[i].args.size(); ++a) {
            // std::get also checks the type: it throws if the argument is not an int.
            EXPECT_EQ(std::get<int>(recorded[i].args[a]), expected[i].args[a]);
        }
    }
}

TEST_F(MIDIDriverTest, NoteOnLogsAndAMissingHostSendsNothing) {
    captureLog();
    CSingleton<MIDIDriver>::getInstance()->sendNoteOn(0, 64, 90);
    EXPECT_TRUE(logged("MIDIDriver::sendNoteOn, channel:0, key:64, velocity:90"));
    EXPECT_TRUE(logged("MIDIDriver::sendNoteOn, has the sendNoteOn method: 1"));

    // No synthesizer registered: every message is dropped quietly.
    engine::HostBridge::instance().setBackend(nullptr);
    lines_.clear();
    // This is the same driver that found the method a moment ago. The 0 in the log shows that it
    // looks again on each send and does not remember the earlier answer.
    MIDIDriver* driver = CSingleton<MIDIDriver>::getInstance();
    driver->sendNoteOn(0, 64, 90);
    driver->sendProgramChange(0, 1);
    EXPECT_TRUE(logged("MIDIDriver::sendNoteOn, has the sendNoteOn method: 0"));
}

}  // namespace
