/*
 * Forwards MIDI channel messages to static host methods by looking each method up by name and
 * signature, then calling it. The lookup is repeated for every message, and a message whose method
 * is not found is dropped. Most senders share callHost; sendNoteOn goes through the same steps
 * itself so it can log the lookup's result before the call.
 */
#include "midi/MIDIDriver.h"

#include <vector>

#include "engine/Log.h"

MIDIDriver::MIDIDriver() : m_classPath(kClassPath) {}

// The values must match the signature in number and order: (III)V takes three integers, (II)V two,
// and both return nothing. The span only borrows the caller's argument list, which lives until
// this call returns.
bool MIDIDriver::callHost(const char* method, const char* signature,
                          std::initializer_list<engine::HostValue> args) {
    engine::HostBridge& bridge = engine::HostBridge::instance();
    engine::HostMethodInfo info;
    if (!bridge.getStaticMethodInfo(info, m_classPath.c_str(), method, signature)) {
        return false;
    }
    bridge.callStaticVoidMethod(info, std::span<const engine::HostValue>(args.begin(), args.size()));
    // Releases the reference the lookup stored in info. This is needed only after a successful
    // lookup, so the early return skips it.
    bridge.deleteLocalRef(info);
    return true;
}

void MIDIDriver::sendNoteOn(int channel, int key, int velocity) {
    engine::log("MIDIDriver::sendNoteOn, channel:%d, key:%d, velocity:%d", channel, key, velocity);
    engine::HostBridge& bridge = engine::HostBridge::instance();
    engine::HostMethodInfo info;
    const bool found = bridge.getStaticMethodInfo(info, m_classPath.c_str(), "sendNoteOn", "(III)V");
    engine::log("MIDIDriver::sendNoteOn, has the sendNoteOn method: %d", found ? 1 : 0);
    if (!found) {
        return;
    }
    const engine::HostValue args[] = {channel, key, velocity};
    bridge.callStaticVoidMethod(info, args);
    bridge.deleteLocalRef(info);
}

void MIDIDriver::sendNoteOff(int channel, int key, int velocity) {
    callHost("sendNoteOff", "(III)V", {channel, key, velocity});
}

void MIDIDriver::sendPolyphonicKeyPressure(int channel, int key, int pressure) {
    callHost("sendPolyphonicKeyPressure", "(III)V", {channel, key, pressure});
}

void MIDIDriver::sendControlChange(int channel, int controller, int value) {
    callHost("sendControlChange", "(III)V", {channel, controller, value});
}

void MIDIDriver::sendPitchBend(int channel, int lsb, int msb) {
    callHost("sendPitchBend", "(III)V", {channel, lsb, msb});
}

void MIDIDriver::sendProgramChange(int channel, int program) {
    callHost("sendProgramChange", "(II)V", {channel, program});
}

void MIDIDriver::sendChannelPressure(int channel, int pressure) {
    callHost("sendChannelPressure", "(II)V", {channel, pressure});
}
