// The synthesizer host of the page: FluidSynth compiled to WebAssembly (js-synthesizer) playing the General
// MIDI SoundFont into the game's AudioContext. The game numbers every message it sends; until the SoundFont
// is in, program changes, controllers, bends and pressures wait in order and notes are dropped, as on the
// desktop. With ?record-midi every message is kept in `record` with what became of it.
"use strict";

(function () {
  const Module = globalThis.hqGame;
  const synthHost = {
    ready: false,
    failed: false,
    synth: null,
    queue: [],
    record: Module.hqOptions && "record-midi" in Module.hqOptions ? [] : null,
  };
  const kMaxQueued = 4096;

  function apply(synth, status, channel, a, b) {
    switch (status) {
      case 0x90: synth.midiNoteOn(channel, a, b); break;
      case 0x80: synth.midiNoteOff(channel, a); break;
      case 0xA0: synth.midiKeyPressure(channel, a, b); break;
      case 0xB0: synth.midiControl(channel, a, b); break;
      case 0xC0: synth.midiProgramChange(channel, a); break;
      case 0xD0: synth.midiChannelPressure(channel, a); break;
      case 0xE0: synth.midiPitchBend(channel, (b << 7) | a); break;
    }
  }

  synthHost.send = function (sequence, status, channel, a, b) {
    const note = status === 0x90 || status === 0x80;
    let fate;
    if (synthHost.ready) {
      apply(synthHost.synth, status, channel, a, b);
      fate = "played";
    } else if (synthHost.failed || note) {
      fate = "dropped";
    } else if (synthHost.queue.length < kMaxQueued) {
      synthHost.queue.push([sequence, status, channel, a, b]);
      fate = "queued";
    } else {
      fate = "dropped";
    }
    if (synthHost.record) synthHost.record.push({sequence, status, channel, a, b, fate});
  };

  // Called once the game runs (its AudioContext exists).
  synthHost.attach = async function () {
    const context = Module.hqAudioContext;
    const font = Module.hqSoundFont;
    Module.hqSoundFont = null;
    try {
      if (!context || !font) throw new Error(context ? "no SoundFont" : "no Web Audio");
      await JSSynth.waitForReady();
      const synth = new JSSynth.Synthesizer();
      synth.init(context.sampleRate);
      await synth.loadSFont(font);
      // 1024 frames: about 23 ms at 44.1 kHz, short enough for tapping in time.
      const node = synth.createAudioNode(context, 1024);
      node.connect(context.destination);
      synthHost.synth = synth;
      for (const [sequence, status, channel, a, b] of synthHost.queue.splice(0)) {
        apply(synth, status, channel, a, b);
        if (synthHost.record) synthHost.record.push({sequence, status, channel, a, b, fate: "applied"});
      }
      synthHost.ready = true;
    } catch (e) {
      synthHost.failed = true;
      synthHost.queue.length = 0;
      console.warn("music is silent: " + e.message);
    }
  };

  Module.hqSynth = synthHost;
})();
