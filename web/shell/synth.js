// The synthesizer host of the page: FluidSynth compiled to WebAssembly (js-synthesizer) playing the General
// MIDI SoundFont into the game's AudioContext. Where the page is a secure context (localhost, https) it
// renders in an AudioWorklet, off the page's thread; elsewhere (a phone opening the LAN address over plain
// http has no AudioWorklet), or with ?synth-node=script, in a ScriptProcessor on the page's thread. The game
// numbers every message it sends; until the synthesizer is ready its messages wait in order, and a note among
// them holds the game (see `holding` below) so that it is heard in time rather than lost. With ?record-midi every message is kept
// in `record` with what became of it.
//
// A first visit starts on a small SoundFont holding only what the tutorial and the first song play; the full
// font arrives behind the game (addFullFont). A returning player's page has the full font first (it starts at
// home, where any song may come next), loaded while the game's code starts, and nothing below applies. Loading it is one long step of the synthesizer (a few hundred
// milliseconds on a slow phone) on the thread it renders on, so it is loaded, once it is here, at the first
// moment that step costs nothing: no song is on stage (its tiles would stop and jump), no synthesizer voice sounds,
// and in the worklet, whose thread renders every sound of the page, no music or effect plays either (on the
// page's thread the home screen's music goes on meanwhile). Every channel then takes its current program from
// the full font; the small one stays loaded underneath.
//
// A song that would sound one of FluidSynth's stand-ins before the full font is in (it selects a program the
// small font lacks, or plays a note on a channel that has one) does not: the page holds the game there
// (`holding`: the web host stops its frames, the "Loading sounds" notice covers it and takes the touches),
// keeps that song's messages in order, and lets it go once the full font is loaded. If the font has not come after kHoldMs (?sounds-wait=MS) or cannot be
// fetched, the song goes on with the small font's instruments and the player is told; it is loaded later,
// outside a song, as above.
"use strict";

(function () {
  const Module = globalThis.hqGame;
  const synthHost = {
    ready: false,
    failed: false,
    synth: null,
    queue: [],
    record: Module.hqOptions && "record-midi" in Module.hqOptions ? [] : null,
    fullFont: null,       // the full SoundFont's bytes until it is loaded
    fullFontIn: false,    // the full SoundFont is loaded (or on its way into the worklet)
    fullFontGone: false,  // it cannot be fetched: the small font serves for the rest of the visit
    fonts: [],            // ids of the loaded SoundFonts, in loading order
    node: null,           // where it renders once attached: "worklet" or "script"
    holding: false,       // a song waits at its start for the full font (the web host stops the game)
    loads: [],            // each load of the full font: {ms, held, inSong} (the time it took, whether a song
                          // waited for it, whether one was on stage)
  };
  const options = Module.hqOptions || {};
  const kMaxQueued = 4096;
  const kQuietPollMs = 200;
  const kGoneNotice = "Some instruments could not be loaded: songs play with simpler ones.";
  const kHoldMs = Number(options["sounds-wait"]) > 0 ? Number(options["sounds-wait"]) : 20000;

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
  function lacks(channel, program) {
    return firstFont !== null && !firstFont.has(banks[channel] + ":" + program);
  }

  // Messages kept while a song waits for the full font, with their records.
  const held = [];
  let standIns = false;  // a song went on without the full font: no more waiting for it in this visit
  // The messages of one go of the game (a frame, a touch), with their records: they are looked at together
  // at its end, so that a song whose first frame selects a program the small font lacks waits before any
  // of its notes, even those sent ahead of that program change.
  const batch = [];

  synthHost.send = function (sequence, status, channel, a, b) {
    const note = status === 0x90 || status === 0x80;
    if (status === 0xB0 && a === 0 && channel !== 9) banks[channel] = b;
    const entry = synthHost.record ? {sequence, status, channel, a, b, fate: ""} : null;
    if (synthHost.ready) {
      if (batch.length === 0) queueMicrotask(flush);
      batch.push([sequence, status, channel, a, b, entry]);
      if (entry) entry.fate = "sent";
    } else if (!synthHost.failed && synthHost.queue.length < kMaxQueued &&
               (!note || synthHost.holding || (status === 0x90 && b > 0))) {
      // A note before the synthesizer is ready holds the game until it is, so that no note is lost.
      if (note && !synthHost.holding) waitForSynth();
      synthHost.queue.push([sequence, status, channel, a, b, entry]);
      if (entry) entry.fate = "queued";
    } else if (entry) {
      entry.fate = "dropped";
    }
    if (entry) synthHost.record.push(entry);
  };

  // The game waits for the synthesizer to be ready (at most kHoldMs: then its notes are dropped).
  let synthTimer = 0;
  function waitForSynth() {
    synthHost.holding = true;
    showWaiting();
    synthTimer = setTimeout(() => {
      if (synthHost.ready || !synthHost.holding) return;
      stopWaitingForSynth();
      for (let i = synthHost.queue.length; i-- > 0;) {
        const [, status, , , , entry] = synthHost.queue[i];
        if (status !== 0x90 && status !== 0x80) continue;
        synthHost.queue.splice(i, 1);
        if (entry) entry.fate = "dropped";
      }
    }, kHoldMs);
  }
  function stopWaitingForSynth() {
    clearTimeout(synthTimer);
    synthHost.holding = false;
    showWaiting();
  }

  // Channels whose current program the small font lacks, while it is the only one: a note on one of them
  // would sound a stand-in. `needFull`: such a program was selected before the synthesizer was ready.
  const lacking = new Set();
  let needFull = false;
  function select(channel, program) {
    if (lacks(channel, program)) lacking.add(channel);
    else lacking.delete(channel);
  }

  // Whether these messages would sound a stand-in: they select a program the small font lacks, or play a
  // note on a channel that has one.
  function wouldSoundStandIn(messages) {
    const lack = new Set(lacking);
    for (const [, status, channel, a, b] of messages) {
      if (status === 0xC0) {
        if (lacks(channel, a)) return true;
        lack.delete(channel);
      } else if (status === 0x90 && b > 0 && lack.has(channel)) {
        return true;
      }
    }
    return false;
  }

  let toldGone = false;
  function flush() {
    const messages = batch.splice(0);
    if (!synthHost.fullFontIn && !standIns && !synthHost.holding && (needFull || wouldSoundStandIn(messages))) {
      if (!synthHost.fullFontGone) {
        hold();
      } else if (!toldGone && Module.hqNotice) {
        toldGone = true;
        Module.hqNotice(kGoneNotice, true);
      }
    }
    needFull = false;
    for (const message of messages) {
      const entry = message[5];
      if (message[1] === 0xC0) select(message[2], message[3]);
      if (synthHost.holding) {
        held.push(message);
        if (entry) entry.fate = "held";
      } else {
        apply(synthHost.synth, message[1], message[2], message[3], message[4]);
        if (entry) played(entry);
      }
    }
  }

  // A record's message reached the synthesizer: whether the full font was in (or ahead of it in the worklet).
  function played(entry) {
    if (entry.fate === "held") entry.held = true;
    entry.fate = "played";
    entry.full = synthHost.fullFontIn;
  }

  // The "Loading sounds" notice over the game while a song waits; it says how much of the font has come.
  const soundsBox = document.getElementById("sounds");
  let fontProgress = "";
  function showWaiting() {
    if (!soundsBox) return;
    soundsBox.style.display = synthHost.holding ? "flex" : "none";
    soundsBox.querySelector("span").textContent = synthHost.fullFont || synthHost.fullFontIn ? "" : fontProgress;
  }

  let holdTimer = 0;
  function hold() {
    synthHost.holding = true;
    showWaiting();
    holdTimer = setTimeout(() => {
      // Not while it is on its way into the worklet: its answer lets the song go.
      if (!synthHost.fullFontIn) release("The instruments are still loading: this song plays with simpler ones.");
    }, kHoldMs);
    if (synthHost.fullFont) loadAfterPaint();
  }

  // The song goes on: its messages reach the synthesizer in order. With a reason, without the full font.
  function release(why) {
    if (!synthHost.holding) return;
    clearTimeout(holdTimer);
    if (why) {
      standIns = true;
      if (Module.hqNotice) Module.hqNotice(why, true);
    }
    synthHost.holding = false;
    for (const [, status, channel, a, b, entry] of held.splice(0)) {
      apply(synthHost.synth, status, channel, a, b);
      if (entry) played(entry);
    }
    showWaiting();
  }

  // Lets the notice show before the long step starts.
  function loadAfterPaint() {
    requestAnimationFrame(() => setTimeout(loadFullFont, 0));
  }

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

  // Called by the loading page once the game's AudioContext exists, while the game's code is compiled and
  // started (the messages the game sends meanwhile wait as above).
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
      const full = Boolean(Module.hqSoundFontIsFull);
      const started = performance.now();
      synthHost.fonts.push(await synth.loadSFont(font));
      if (full) {
        // A returning player's: the full font came first, and no song will wait for it.
        synthHost.fullFontIn = true;
        synthHost.loads.push({ms: performance.now() - started, held: false, inSong: false, first: true});
      } else {
        // A number on the page's thread, a promise from the worklet; the same for its presets.
        const small = await synth.getSFontObject(synthHost.fonts[0]);
        firstFont = new Set([...await small.getPresetIterable()].map((p) => p.bankNum + ":" + p.num));
      }
      made.node.connect(context.destination);
      synthHost.node = made.kind;
      synthHost.channelFont = made.channelFont;
      synthHost.synth = synth;
      const queued = synthHost.queue.splice(0);
      if (synthHost.holding) stopWaitingForSynth();
      synthHost.ready = true;
      if (!synthHost.fullFontIn && !synthHost.fullFontGone && wouldSoundStandIn(queued)) {
        // What waited would sound a stand-in: it waits on for the full font.
        hold();
        for (const [sequence, status, channel, a, b, entry] of queued) {
          if (status === 0xC0) select(channel, a);
          if (entry) entry.fate = "held";
          held.push([sequence, status, channel, a, b, entry]);
        }
      } else {
        for (const [, status, channel, a, b, entry] of queued) {
          if (status === 0xC0) select(channel, a);
          apply(synth, status, channel, a, b);
          if (entry) entry.fate = "applied";
        }
      }
      // A song that selected a program the small font lacks before this waits at its next message.
      needFull = lacking.size > 0;
      loadWhenQuiet();
    } catch (e) {
      synthHost.failed = true;
      for (const waiting of synthHost.queue) if (waiting[5]) waiting[5].fate = "dropped";
      synthHost.queue.length = 0;
      if (synthHost.holding) stopWaitingForSynth();
      console.warn("music is silent: " + e.message);
    }
  };

  // Loads the full font now (the synthesizer does it in one go on the thread it renders on): every channel
  // takes its current program from it. A song waiting for it goes on once it is in.
  function loadFullFont() {
    const font = synthHost.fullFont;
    if (!font || synthHost.fullFontIn) return;
    synthHost.fullFont = null;
    synthHost.fullFontIn = true;
    firstFont = null;
    const started = performance.now();
    const wasHolding = synthHost.holding;
    const inSong = Boolean(Module._hq_web_in_song && Module._hq_web_in_song());
    synthHost.synth.loadSFont(font).then((id) => {
      synthHost.fonts.push(id);
      synthHost.loads.push({ms: performance.now() - started, held: wasHolding, inSong});
      release();
    }, (e) => {
      synthHost.fullFontIn = false;
      synthHost.fullFontGone = true;
      if (synthHost.holding) toldGone = true;
      console.warn("the full SoundFont could not be loaded (" + e.message + "); the tutorial's stays");
      release(kGoneNotice);
    });
  }

  // Nothing would be heard or seen of the long step now: no song runs, no synthesizer voice sounds, and in the
  // worklet (whose thread renders all the page's sound) no music or effect plays.
  function quiet() {
    if (synthHost.synth.isPlaying()) return false;
    if (Module._hq_web_in_song && Module._hq_web_in_song()) return false;
    if (synthHost.node !== "worklet") return true;
    const audio = Module.hqAudio;
    return !audio || ((!audio.music || !audio.music.source) && !(audio.sounding > 0));
  }

  let polling = false;
  function loadWhenQuiet() {
    if (polling || !synthHost.ready || !synthHost.fullFont) return;
    polling = true;
    const poll = () => {
      if (!synthHost.fullFont || synthHost.fullFontIn) {
        polling = false;
      } else if (!synthHost.holding && quiet()) {
        polling = false;
        loadFullFont();
      } else {
        setTimeout(poll, kQuietPollMs);
      }
    };
    poll();
  }

  // The full SoundFont's bytes, fetched behind the game.
  synthHost.addFullFont = function (bytes) {
    if (synthHost.failed || synthHost.fullFontIn) return;
    synthHost.fullFont = bytes;
    if (synthHost.holding) loadAfterPaint();
    else loadWhenQuiet();
  };
  // How much of it has come (the notice shows it while a song waits).
  synthHost.fullFontProgress = function (received, total) {
    fontProgress = (received / 1048576).toFixed(1) + " of " + (total / 1048576).toFixed(1) + " MB";
    if (synthHost.holding) showWaiting();
  };
  // It cannot be fetched: a waiting song goes on with the small font.
  synthHost.fullFontFailed = function () {
    if (synthHost.fullFont || synthHost.fullFontIn) return;
    synthHost.fullFontGone = true;
    if (synthHost.holding) toldGone = true;
    release(kGoneNotice);
  };

  // channelFont(channel): the id of the SoundFont whose preset `channel` plays now, or -1 (tests); a number
  // on the page's thread, a promise of one from the worklet. Set once attached.
  synthHost.channelFont = null;

  Module.hqSynth = synthHost;
})();
