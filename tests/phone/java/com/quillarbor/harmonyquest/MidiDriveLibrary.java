package com.quillarbor.harmonyquest;

import hqtest.HostCalls;

/** The synthesizer's side: records every MIDI message. */
public final class MidiDriveLibrary {
    private MidiDriveLibrary() {}

    public static void sendNoteOn(int channel, int key, int velocity) { HostCalls.record(channel, key, velocity); }
    public static void sendNoteOff(int channel, int key, int velocity) { HostCalls.record(channel, key, velocity); }
    public static void sendPolyphonicKeyPressure(int channel, int key, int pressure) { HostCalls.record(channel, key, pressure); }
    public static void sendControlChange(int channel, int controller, int value) { HostCalls.record(channel, controller, value); }
    public static void sendPitchBend(int channel, int lsb, int msb) { HostCalls.record(channel, lsb, msb); }
    public static void sendProgramChange(int channel, int program) { HostCalls.record(channel, program); }
    public static void sendChannelPressure(int channel, int pressure) { HostCalls.record(channel, pressure); }
}
