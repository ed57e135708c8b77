#pragma once
// Shared by the MIDI suites: the Standard MIDI File writer, and a fixture that records message boxes,
// debug-log lines and every call that reaches the synthesizer's host class.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/HostBridge.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "midi/MIDIDriver.h"
#include "support/SmfWriter.h"

namespace miditest {

using hqtest::smf::appendBE;
using hqtest::smf::appendVarLen;
using hqtest::smf::Bytes;
using hqtest::smf::file;
using hqtest::smf::Track;

/// Records message boxes, log lines and synthesizer calls for one test; restores everything after.
class MidiFixture : public ::testing::Test {
  protected:
    struct Box {
        std::string message, title;
    };

    void SetUp() override {
        auto host = std::make_unique<engine::RecordingHost>();
        host->acceptClass(MIDIDriver::kClassPath);
        host_ = host.get();
        engine::HostBridge::instance().setBackend(std::move(host));
        engine::setMessageBoxHandler([this](const std::string& message, const std::string& title) {
            boxes_.push_back({message, title});
        });
    }

    void TearDown() override {
        engine::setMessageBoxHandler(nullptr);
        engine::setLogSink(nullptr);
        engine::HostBridge::instance().setBackend(nullptr);
        CSingleton<MIDIDriver>::releaseInstance();
    }

    /// Starts collecting debug-log lines (the log itself stays off).
    void captureLog() {
        engine::setLogSink([this](std::string_view line) { lines_.emplace_back(line); }, true);
    }

    bool logged(const std::string& line) const {
        for (const std::string& l : lines_) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }

    /// The recorded synthesizer calls as "name a,b,c" strings.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& call : host_->calls()) {
            std::string s = call.name;
            for (size_t i = 0; i < call.args.size(); ++i) {
                s += (i == 0 ? " " : ",");
                if (const int* v = std::get_if<int>(&call.args[i])) {
                    s += std::to_string(*v);
                }
            }
            out.push_back(s);
        }
        return out;
    }

    engine::RecordingHost* host_ = nullptr;
    std::vector<Box> boxes_;
    std::vector<std::string> lines_;
};

}  // namespace miditest
