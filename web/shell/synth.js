// The synthesizer host of the page: FluidSynth compiled to WebAssembly (js-synthesizer) playing the General
// MIDI SoundFont into the game's AudioContext. Where the page is a secure context (localhost, https) it
// renders in an AudioWorklet, off the page's thread; elsewhere (a phone opening the LAN address over plain
// http has no AudioWorklet), or with ?synth-node=script, in a ScriptProcessor on the page's thread. The game
// numbers every message it sends; until the SoundFont is in, program changes, controllers, bends and
// pressures wait in order and notes are dropped, as on the desktop. With ?record-midi every message is kept
// in `record` with what became of it.
//
// The page starts on a small SoundFont holding only what the tutorial and the first song play; the full font
// arrives behind the game (addFullFont) and is loaded on top of it when the game first selects a program the
// small one lacks (a song's start): loading it takes the page a moment, so it is done where it is needed and
// not while the game loads or the tutorial runs. Should the game need it before it has arrived, it is loaded
// on arrival the next time no voice sounds (at most kSwapWaitMs later), the channels playing stand-ins
// meanwhile. Every channel then takes its current program from the full font; notes already sounding finish
// on the small one, which stays loaded underneath.
"use strict";

(function () {
  const Module = globalThis.hqGame;
  const synthHost = {
    ready: false,
    failed: false,
    synth: null,
    queue: [],
    record: Module.hqOptions && "record-midi" in Module.hqOptions ? [] : null,
    fullFont: null,     // the full SoundFont's bytes until it is loaded
    fullFontIn: false,  // the full SoundFont is loaded
    fonts: [],          // ids of the loaded SoundFonts, in loading order
    node: null,         // where it renders once attached: "worklet" or "script"
  };
  const options = Module.hqOptions || {};
  const kMaxQueued = 4096;
  const kSwapPollMs = 200;
  const kSwapWaitMs = 15000;  // past this, swap even while voices sound (a song that never rests)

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

  // The bank each channel selects (channel 10 plays the percussion bank), to tell which presets are asked for.
  const banks = Array.from({length: 16}, (_, channel) => (channel === 9 ? 128 : 0));
  let firstFont = null;  // the presets of the small font ("bank:program"), while it is the only one
  let needFull = false;
  function lacks(channel, program) {
    return firstFont !== null && !firstFont.has(banks[channel] + ":" + program);
  }

  synthHost.send = function (sequence, status, channel, a, b) {
    const note = status === 0x90 || status === 0x80;
    if (status === 0xB0 && a === 0 && channel !== 9) banks[channel] = b;
    let fate;
    if (synthHost.ready) {
      if (status === 0xC0 && !synthHost.fullFontIn && lacks(channel, a)) {
        needFull = true;
        if (synthHost.fullFont) loadFullFont();
      }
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

  const blobUrl = (bytes) => URL.createObjectURL(new Blob([bytes], {type: "text/javascript"}));

  // In the worklet a second, silent processor answers what only the audio thread can see: the SoundFont of
  // a channel's preset (the tests' channelFont). It meets the synthesizer through hqKeepSynth.
  const kProbe = `
    AudioWorkletGlobalScope.hqKeepSynth = (synth) => { AudioWorkletGlobalScope.hqSynth = synth; };
    registerProcessor("hq-synth-probe", class extends AudioWorkletProcessor {
      constructor() {
        super();
        this.port.onmessage = (event) => {
          const fluid = AudioWorkletGlobalScope.wasmModule;
          const synth = AudioWorkletGlobalScope.hqSynth;
          let id = -1;
          if (fluid && synth) {
            const preset = fluid._fluid_synth_get_channel_preset(synth.getRawSynthesizer(), event.data.channel);
            if (preset) id = fluid._fluid_sfont_get_id(fluid._fluid_preset_get_sfont(preset));
          }
          this.port.postMessage({ask: event.data.ask, id});
        };
      }
      process() { return true; }
    });`;

  // FluidSynth on the audio thread: its code and js-synthesizer's processor go into the worklet from the
  // bytes the loading page already holds; messages reach it through the node's port, in sending order.
  async function workletSynth(context, code) {
    await context.audioWorklet.addModule(blobUrl(code.fluidsynth));
    await context.audioWorklet.addModule(blobUrl(code.worklet));
    await context.audioWorklet.addModule(blobUrl(kProbe));
    const synth = new JSSynth.AudioWorkletNodeSynthesizer();
    synth.init(context.sampleRate);
    const node = synth.createAudioNode(context);
    await synth.callFunction("hqKeepSynth", null);
    const probe = new AudioWorkletNode(context, "hq-synth-probe", {numberOfInputs: 0, numberOfOutputs: 1});
    const waiting = new Map();
    let asked = 0;
    probe.port.onmessage = (event) => {
      waiting.get(event.data.ask)(event.data.id);
      waiting.delete(event.data.ask);
    };
    const channelFont = (channel) => new Promise((resolve) => {
      waiting.set(++asked, resolve);
      probe.port.postMessage({ask: asked, channel});
    });
    return {kind: "worklet", synth, node, channelFont};
  }

  async function scriptSynth(context) {
    await JSSynth.waitForReady();
    const synth = new JSSynth.Synthesizer();
    synth.init(context.sampleRate);
    // 1024 frames: about 23 ms at 44.1 kHz, short enough for tapping in time.
    const node = synth.createAudioNode(context, 1024);
    const channelFont = (channel) => {
      const fluid = globalThis.Module;  // the synthesizer's compiled runtime
      const preset = fluid._fluid_synth_get_channel_preset(synth.getRawSynthesizer(), channel);
      return preset ? fluid._fluid_sfont_get_id(fluid._fluid_preset_get_sfont(preset)) : -1;
    };
    return {kind: "script", synth, node, channelFont};
  }

  // Called once the game runs (its AudioContext exists).
  synthHost.attach = async function () {
    const context = Module.hqAudioContext;
    const font = Module.hqSoundFont;
    const code = Module.hqSynthCode;
    Module.hqSoundFont = null;
    Module.hqSynthCode = null;
    try {
      if (!context || !font || !code) throw new Error(!context ? "no Web Audio" : font ? "no code" : "no SoundFont");
      let made = null;
      if (window.isSecureContext && context.audioWorklet && options["synth-node"] !== "script") {
        try {
          made = await workletSynth(context, code);
        } catch (e) {
          console.warn("the synthesizer renders on the page's thread: no audio worklet (" + e.message + ")");
        }
      }
      if (!made) made = await scriptSynth(context);
      const synth = made.synth;
      synthHost.fonts.push(await synth.loadSFont(font));
      // A number on the page's thread, a promise from the worklet; the same for its presets.
      const small = await synth.getSFontObject(synthHost.fonts[0]);
      firstFont = new Set([...await small.getPresetIterable()].map((p) => p.bankNum + ":" + p.num));
      made.node.connect(context.destination);
      synthHost.node = made.kind;
      synthHost.channelFont = made.channelFont;
      synthHost.synth = synth;
      for (const [sequence, status, channel, a, b] of synthHost.queue.splice(0)) {
        if (status === 0xC0 && lacks(channel, a)) needFull = true;
        apply(synth, status, channel, a, b);
        if (synthHost.record) synthHost.record.push({sequence, status, channel, a, b, fate: "applied"});
      }
      synthHost.ready = true;
      if (synthHost.fullFont && needFull) swapWhenQuiet();
    } catch (e) {
      synthHost.failed = true;
      synthHost.queue.length = 0;
      console.warn("music is silent: " + e.message);
    }
  };

  // Loads the full font now (the synthesizer does it in one go on this thread): every channel takes its
  // current program from it.
  function loadFullFont() {
    const font = synthHost.fullFont;
    synthHost.fullFont = null;
    synthHost.fullFontIn = true;
    firstFont = null;
    synthHost.synth.loadSFont(font).then((id) => synthHost.fonts.push(id), (e) => {
      synthHost.fullFontIn = false;
      console.warn("the full SoundFont could not be loaded (" + e.message + "); the tutorial's stays");
    });
  }

  let swapping = false;
  function swapWhenQuiet() {
    if (swapping) return;
    swapping = true;
    const since = performance.now();
    const poll = () => {
      if (!synthHost.fullFont) return;
      if (synthHost.synth.isPlaying() && performance.now() - since < kSwapWaitMs) setTimeout(poll, kSwapPollMs);
      else loadFullFont();
    };
    poll();
  }

  // The full SoundFont's bytes, fetched behind the game.
  synthHost.addFullFont = function (bytes) {
    if (synthHost.failed || synthHost.fullFontIn) return;
    synthHost.fullFont = bytes;
    if (synthHost.ready && needFull) swapWhenQuiet();
  };

  // channelFont(channel): the id of the SoundFont whose preset `channel` plays now, or -1 (tests); a number
  // on the page's thread, a promise of one from the worklet. Set once attached.
  synthHost.channelFont = null;

  Module.hqSynth = synthHost;
})();
