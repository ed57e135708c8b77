/*
 * Turns stored events into synthesizer calls and log lines. Each SendMSG picks the driver method
 * from the event's status nibble and sends nothing for a status its class does not handle. System
 * and meta events override only Trace, so playing them has no audible effect.
 */
#include "midi/MIDIEvent.h"

#include "engine/Log.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "midi/MIDIDriver.h"

void MIDINote::SendMSG(unsigned char* buffer) {
    MIDIDriver* driver = CSingleton<MIDIDriver>::getInstance();
    if (status == kStatusNoteOff) {
        driver->sendNoteOff(channel, note, velocity);
    } else if (status == kStatusNoteOn) {
        int v = velocity;
        if (isMelody) {
            // Melody notes are raised to stand out, capped at 127, the highest MIDI velocity: 100
            // becomes 110, while 117 and 118 both become 127.
            v = velocity > 117 ? 127 : velocity + 10;
        }
        driver->sendNoteOn(channel, note, v);
    }
}

void MIDINote::Trace() {
    // Channels are logged from 1 but in hexadecimal, so channel 15 appears as 10.
    engine::log("Note Event  Time: %f Status: %x Channel: %x Note: %x Volume: %x\n", time, unsigned(status),
                unsigned(channel) + 1, unsigned(note), unsigned(velocity));
}

MIDINote* MIDINote::clone() const {
    // The tick of -1 makes MIDISong::noteEighths refuse the copy as a note-on. With the melody
    // flag off, the copy also plays at its plain velocity.
    auto* copy = new MIDINote(time, status, channel, note, velocity, program, delta, -1, eighths);
    copy->isMelody = false;
    return copy;
}

void MIDIChanSingle::SendMSG(unsigned char* buffer) {
    MIDIDriver* driver = CSingleton<MIDIDriver>::getInstance();
    if (status == kStatusProgramChange) {
        driver->sendProgramChange(channel, data1);
    } else if (status == kStatusChannelPressure) {
        driver->sendChannelPressure(channel, data1);
    }
}

void MIDIChanSingle::Trace() {
    engine::log("Single Param Event  Time: %f Status: %x Channel: %x Param1: %x\n", time, unsigned(status),
                unsigned(channel) + 1, unsigned(data1));
}

void MIDIChanDouble::SendMSG(unsigned char* buffer) {
    MIDIDriver* driver = CSingleton<MIDIDriver>::getInstance();
    // The status decides what the two data bytes mean: key and pressure, controller and value, or
    // the low and high part of the bend.
    switch (status) {
        case kStatusPolyPressure:
            driver->sendPolyphonicKeyPressure(channel, data1, data2);
            break;
        case kStatusControlChange:
            driver->sendControlChange(channel, data1, data2);
            break;
        case kStatusPitchBend:
            driver->sendPitchBend(channel, data1, data2);
            break;
        default:
            break;
    }
}

void MIDIChanDouble::Trace() {
    engine::log("Double Param Event  Time: %f Status: %x Channel: %x Param1: %x Param2: %x\n", time,
                unsigned(status), unsigned(channel) + 1, unsigned(data1), unsigned(data2));
}

void MIDISystem::Trace() {
    engine::log("System Exclusive  Time: %f Status: %x Length: %d\n", time, unsigned(status), length);
}

void MIDIMeta::Trace() {
    engine::log("Meta Event  Time: %f Event: %x Length: %d\n", time, unsigned(metaType), length);
}
