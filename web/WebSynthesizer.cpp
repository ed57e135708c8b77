/*
 * Turns the game's host calls into MIDI messages for the page: each registered method adds its
 * status, reads its arguments with intArg() and passes them to send(), which drops what is out of
 * range and numbers the rest.
 */
#include "web/WebSynthesizer.h"

#include <emscripten.h>

namespace web {

namespace {

// clang-format off
EM_JS(void, hq_synth_send, (double sequence, int status, int channel, int data1, int data2), {
    if (Module.hqSynth) Module.hqSynth.send(sequence, status, channel, data1, data2);
});
// clang-format on

int intArg(std::span<const engine::HostValue> args, size_t i) {
    // A missing or non-int argument reads as -1, which send() refuses as channel or first data
    // byte but takes as "no second byte".
    if (i < args.size())
        if (const int* v = std::get_if<int>(&args[i]))
            return *v;
    return -1;
}

bool valid7(int value) {
    return value >= 0 && value <= 127;
}

}  // namespace

void WebSynthesizer::send(int status, int channel, int data1, int data2) {
    if (status == 0x80 && !valid7(data2))
        data2 = 0;  // a note-off's velocity does not matter
    if (channel < 0 || channel > 15 || !valid7(data1) || (data2 != -1 && !valid7(data2)))
        return;
    // Counted only after the checks, so dropped messages leave no gap in the sequence.
    hq_synth_send(static_cast<double>(++sent_), status, channel, data1, data2 < 0 ? 0 : data2);
}

void WebSynthesizer::registerOn(engine::HostRegistry& registry) {
    using Args = std::span<const engine::HostValue>;
    // Status nibbles of the MIDI messages; the two-byte ones carry no second data byte.
    const auto three = [&](const char* name, int status) {
        // `status` is captured by value, because the handler runs long after this helper is gone.
        registry.registerMethod(kClassPath, name, "(III)V", [this, status](Args args) {
            send(status, intArg(args, 0), intArg(args, 1), intArg(args, 2));
            return engine::HostValue{};
        });
    };
    const auto two = [&](const char* name, int status) {
        registry.registerMethod(kClassPath, name, "(II)V", [this, status](Args args) {
            send(status, intArg(args, 0), intArg(args, 1), -1);
            return engine::HostValue{};
        });
    };
    three("sendNoteOn", 0x90);
    three("sendNoteOff", 0x80);
    three("sendPolyphonicKeyPressure", 0xA0);
    three("sendControlChange", 0xB0);
    three("sendPitchBend", 0xE0);
    two("sendProgramChange", 0xC0);
    two("sendChannelPressure", 0xD0);
}

}  // namespace web
