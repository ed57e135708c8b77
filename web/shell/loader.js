// The loading page: fetches what the tutorial needs (the code, the synthesizer, the tutorial's small SoundFont
// and the package files listed as first in manifest.json), showing the real progress in bytes, then starts the
// game and fetches the full SoundFont and the rest of the package behind it. A service worker keeps every file
// for offline play.
//
// The page's address may carry options for the game: song=N starts that catalogue song, autoplay lets the
// bot play, language=zh-CN overrides the browser's language, verbose turns the engine's log on, and
// record-midi keeps every MIDI message the synthesizer received in Module.hqSynth.record (tests);
// synth-node=script keeps the synthesizer on the page's thread where it could use an audio worklet (tests).
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  const options = {};
  for (const [key, value] of params) options[key] = value;
  const language = options.language || navigator.language || "en";
  options.language = language;
  const languageFolder = /^zh\b/i.test(language) ? "chinese" : "english";

  const bar = document.querySelector("#bar div");
  const status = document.getElementById("status");
  const noticeBox = document.getElementById("notice");
  const timing = {start: performance.now()};

  function notice(text, lasting) {
    const line = document.createElement("div");
    line.textContent = text;
    noticeBox.appendChild(line);
    const passing = [...noticeBox.children].filter((c) => c !== storageLine);
    if (passing.length > 3) passing[0].remove();
    setTimeout(() => line.remove(), lasting ? 8000 : 2000);
  }

  // One lasting line about the saved progress (null takes it away).
  let storageLine = null;
  function storageNotice(text) {
    if (storageLine) storageLine.remove();
    storageLine = null;
    if (!text) return;
    storageLine = document.createElement("div");
    storageLine.className = "storage";
    storageLine.textContent = text;
    noticeBox.prepend(storageLine);
  }

  function fail(text) {
    status.textContent = text;
    bar.style.background = "#c44";
    console.error(text);
  }

  const Module = {
    noExitRuntime: true,
    canvas: document.getElementById("canvas"),
    hqOptions: options,
    hqNotice: notice,
    hqStorageNotice: storageNotice,
    hqPackage: new Map(),
    hqTiming: timing,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    locateFile: (path) => path,
    // The game was closed from its home screen: go back to where the player came from.
    hqEnded: () => {
      Module.hqClosing = true;
      status.textContent = "Closed. Reload the page to play again.";
      document.getElementById("loading").style.display = "flex";
      if (history.length > 1) history.go(-2);
    },
  };
  // The game's module object. It is not the global `Module`: that name belongs to the synthesizer's own
  // compiled code, which shares the page's global scope.
  globalThis.hqGame = Module;

  async function fetchBytes(path, progress) {
    const response = await fetch(path);
    if (!response.ok) throw new Error(path + ": " + response.status + " " + response.statusText);
    if (!response.body || !response.body.getReader) {
      const whole = new Uint8Array(await response.arrayBuffer());
      progress(whole.length);
      return whole;
    }
    const reader = response.body.getReader();
    const parts = [];
    let received = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      parts.push(value);
      received += value.length;
      progress(value.length);
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  // Files with a gzip copy are fetched packed and unpacked here, where the browser can (DecompressionStream).
  // A server that labels the copy with Content-Encoding has the browser unpack it already: no gzip header.
  const canUnpack = typeof DecompressionStream === "function";
  function entryOf(folder, file) {
    const packed = Boolean(canUnpack && file.packed);
    return {url: folder + (packed ? file.packed : file.path), path: file.path,
            size: packed ? file.packedSize : file.size, packed};
  }
  async function fetchEntry(entry, progress) {
    const bytes = await fetchBytes(entry.url, progress);
    if (!entry.packed || bytes.length < 2 || bytes[0] !== 0x1f || bytes[1] !== 0x8b) return bytes;
    const unpacked = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
    return new Uint8Array(await new Response(unpacked).arrayBuffer());
  }

  // Runs the fetches with at most `width` at a time.
  async function fetchAll(entries, width, progress, each) {
    let next = 0;
    const worker = async () => {
      while (next < entries.length) {
        const entry = entries[next++];
        each(entry, await fetchEntry(entry, progress));
      }
    };
    await Promise.all(Array.from({length: Math.min(width, entries.length)}, worker));
  }

  function runScript(bytes, name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = URL.createObjectURL(new Blob([bytes], {type: "text/javascript"}));
      script.onload = resolve;
      script.onerror = () => reject(new Error("cannot run " + name));
      document.body.appendChild(script);
    });
  }

  // The page's image decoding worker (web/decoder), built from the decoder's code and the worker's script;
  // engine/web/Image.cpp hands it the images and sets `onDecoded` for the answers. If the worker dies, every
  // image still waiting is answered `failed` and the game decodes them itself from then on.
  function startImageDecoder(glue, script, wasm) {
    const decoder = {failed: false, onDecoded: null, waiting: new Set(), answered: 0};
    const fail = () => {
      decoder.failed = true;
      for (const id of decoder.waiting) decoder.onDecoded({id, failed: true});
      decoder.waiting.clear();
    };
    let worker;
    try {
      worker = new Worker(URL.createObjectURL(new Blob([glue, "\n", script], {type: "text/javascript"})));
    } catch (e) {
      console.warn("images decode on the page: " + e.message);
      decoder.failed = true;
      return decoder;
    }
    worker.onmessage = (event) => {
      decoder.waiting.delete(event.data.id);
      ++decoder.answered;
      decoder.onDecoded(event.data);
    };
    worker.onerror = (event) => {
      console.warn("images decode on the page: " + event.message);
      fail();
    };
    worker.postMessage({wasm}, [wasm]);
    decoder.decode = (id, bytes) => {
      decoder.waiting.add(id);
      worker.postMessage({id, bytes}, [bytes.buffer]);
    };
    return decoder;
  }

  function isFirst(file) {
    if (!file.first) return false;
    const top = file.path.split("/")[0];
    return (top !== "english" && top !== "chinese") || top === languageFolder;
  }

  // Whether this browser holds a player's saved data (the game's /data folder, kept by the storage layer in
  // IndexedDB under that name). Such a player goes straight home, whose pictures and music are not among the
  // tutorial's files: the game looks each file up once, when the scene that shows it is made.
  // A store that does not answer in kStoreWaitMs is taken as holding nothing here (the storage layer then
  // tells the player; see storage.js).
  const kStoreWaitMs = 5000;
  function hasSavedData() {
    return new Promise((resolve) => {
      setTimeout(() => resolve(false), kStoreWaitMs);
      let request;
      try {
        request = indexedDB.open("/data");
      } catch (e) {
        resolve(false);
        return;
      }
      request.onupgradeneeded = () => request.transaction.abort();  // none yet: make none here
      request.onerror = () => resolve(false);
      request.onsuccess = () => {
        const db = request.result;
        const done = (found) => {
          db.close();
          resolve(found);
        };
        try {
          const count = db.transaction("FILE_DATA").objectStore("FILE_DATA").count("/data/settings.xml");
          count.onsuccess = () => done(count.result > 0);
          count.onerror = () => done(false);
        } catch (e) {
          done(false);
        }
      };
    });
  }

  // Full screen, offered where it covers nothing of the game: on the loading page, and once the game runs
  // only in the letter-box margin its fit leaves (a phone turned after the start, a window of another shape),
  // never over the picture, whose every corner shows something or takes touches (score, stars, the list).
  // Hidden in full screen and where the browser has none. The game tells where it draws (hqViewChanged).
  function offerFullScreen() {
    const onLoading = document.getElementById("fullscreen-loading");
    const inGame = document.getElementById("fullscreen");
    const canvas = Module.canvas;
    let view = null;  // [frame width, frame height, drawn width, drawn height], drawing-buffer pixels
    const enter = () => {
      document.documentElement.requestFullscreen().catch((e) => console.warn("no full screen: " + e.message));
    };
    const place = () => {
      const offer = document.fullscreenEnabled && !document.fullscreenElement;
      onLoading.style.display = offer ? "inline-block" : "none";
      inGame.style.display = "none";
      if (!offer || !view || !view[0] || !view[1]) return;
      // The margins in CSS pixels, each side (the fit centres the picture).
      const side = ((view[0] - view[2]) / 2) * (canvas.clientWidth / view[0]);
      const top = ((view[1] - view[3]) / 2) * (canvas.clientHeight / view[1]);
      inGame.style.visibility = "hidden";
      inGame.style.display = "block";
      const w = inGame.offsetWidth;
      const h = inGame.offsetHeight;
      const gap = 4;
      if (top >= h + 2 * gap) {
        inGame.style.left = "auto";
        inGame.style.right = gap + "px";
        inGame.style.top = Math.round((top - h) / 2) + "px";
      } else if (side >= w + 2 * gap) {
        inGame.style.left = "auto";
        inGame.style.right = Math.round((side - w) / 2) + "px";
        inGame.style.top = gap + "px";
      } else {
        inGame.style.display = "none";
      }
      inGame.style.visibility = "";
    };
    onLoading.onclick = enter;
    inGame.onclick = enter;
    document.addEventListener("fullscreenchange", place);
    addEventListener("resize", place);
    Module.hqViewChanged = (frameWidth, frameHeight, drawnWidth, drawnHeight) => {
      view = [frameWidth, frameHeight, drawnWidth, drawnHeight];
      place();
    };
    place();
  }

  async function start() {
    offerFullScreen();
    if ("serviceWorker" in navigator && window.isSecureContext && !options["no-offline"]) {
      navigator.serviceWorker.register("sw.js").catch((e) => console.warn("no offline copy: " + e));
    }
    const manifest = await (await fetch("manifest.json", {cache: "no-cache"})).json();
    const first = [];
    const later = [];
    // A fixed-step run (frames=N) has the whole package before it starts: its frames must not depend on when
    // the files fetched behind come in.
    const everythingFirst = "frames" in options;
    // A returning player's first scene is home: the whole package comes first (on a second visit mostly from
    // the offline copy or the browser's cache).
    const wholePackageFirst = everythingFirst || (typeof indexedDB !== "undefined" && (await hasSavedData()));
    for (const file of manifest.package) {
      (wholePackageFirst || isFirst(file) ? first : later).push(entryOf("package/", file));
    }
    const code = manifest.code.map((c) => entryOf("", c));
    // The tutorial's small SoundFont first; the full one is the first file fetched behind the game. A
    // returning player starts at home, where any song may be chosen next: the full font comes first instead,
    // so that its load (one long step of the synthesizer) is over before the game starts, and no song waits
    // for it later.
    const fullFont = entryOf("", manifest.soundfont);
    const font = wholePackageFirst ? fullFont : entryOf("", manifest.firstSoundfont);
    const total = [...code, font, ...first].reduce((sum, e) => sum + e.size, 0);
    let received = 0;
    const progress = (n) => {
      received += n;
      const ratio = Math.min(1, received / total);
      bar.style.width = (ratio * 100).toFixed(1) + "%";
      status.textContent = "Loading… " + (received / 1048576).toFixed(1) + " of " +
                           (total / 1048576).toFixed(1) + " MB";
    };
    const got = new Map();
    await fetchAll([...code, font, ...first], 6, progress, (entry, bytes) => {
      if (entry === font) got.set("soundfont", bytes);
      else if (code.includes(entry)) got.set(entry.path, bytes);
      else Module.hqPackage.set(entry.path, bytes);
    });
    timing.firstBytes = received;
    timing.fetched = performance.now();
    status.textContent = "Starting…";

    Module.wasmBinary = got.get("harmonyquest.wasm").buffer;
    // Not in a fixed-step run either: its frames must not depend on the worker's pace.
    if (!everythingFirst) {
      Module.hqImageDecoder = startImageDecoder(got.get("imagedecoder.js"), got.get("image-worker.js"),
                                                got.get("imagedecoder.wasm").buffer);
    }
    Module.hqSoundFont = got.get("soundfont").buffer;
    Module.hqSoundFontIsFull = font === fullFont;
    // The synthesizer host may also load FluidSynth into an audio worklet: it keeps the code's bytes.
    Module.hqSynthCode = {fluidsynth: got.get("synth/libfluidsynth.js"),
                          worklet: got.get("synth/js-synthesizer.worklet.js")};
    await runScript(got.get("synth/libfluidsynth.js"), "the synthesizer");
    await runScript(got.get("synth/js-synthesizer.js"), "the synthesizer");
    await runScript(got.get("synth.js"), "the synthesizer host");
    // The synthesizer starts now, on the AudioContext the game will use, and loads its SoundFont while the
    // game's code is compiled and started: in an audio worklet that is another thread, and no sound plays yet.
    const AudioContextClass = globalThis.AudioContext || globalThis.webkitAudioContext;
    if (AudioContextClass && !Module.hqAudioContext) {
      try {
        Module.hqAudioContext = new AudioContextClass({latencyHint: "interactive"});
      } catch (e) {
        console.warn("no Web Audio: " + e.message);
      }
    }
    if (Module.hqSynth) {
      Module.hqSynth.attach().then(() => { timing.synthReady = performance.now(); });
    }
    Module.postRun = [() => {
      timing.started = performance.now();
      document.getElementById("loading").style.display = "none";
      // The full SoundFont (unless it came first) and the rest of the package, behind the game, two at a time:
      // the font beside the files one after the other (a song may be waiting for the font, and shows how much
      // of it has come).
      let fontReceived = 0;
      const fontFetched = Module.hqSoundFontIsFull ? Promise.resolve() : fetchEntry(fullFont, (n) => {
        fontReceived += n;
        Module.hqSynth.fullFontProgress(fontReceived, fullFont.size);
      }).then((bytes) => Module.hqSynth.addFullFont(bytes.buffer), (e) => {
        Module.hqSynth.fullFontFailed();
        throw e;
      });
      const filesFetched = fetchAll(later, 1, () => {}, (entry, bytes) => Module.hqAddFile(entry.path, bytes));
      Promise.all([fontFetched, filesFetched])
        .then(() => { timing.everything = performance.now(); })
        .catch((e) => notice("Some of the game could not be loaded (" + e.message + "); reload to try again.", true));
    }];
    await runScript(got.get("harmonyquest.js"), "the game");
    await createHarmonyQuest(Module);
  }

  // Phone browsers start sound only from a touch: the first one anywhere unlocks it. Which event counts
  // differs: iOS Safari and Chrome take touchend (or click), not touchstart; every one of them is listened
  // to, and each tries again while the context is not running (iOS also "interrupts" it after a call).
  const unlock = () => {
    if (Module.hqAudioContext && Module.hqAudioContext.state !== "running") {
      Module.hqAudioContext.resume().catch(() => {});
    }
  };
  for (const type of ["touchstart", "touchend", "pointerup", "click", "mousedown", "keydown"]) {
    document.addEventListener(type, unlock, {capture: true, passive: true});
  }
  // iOS Safari zooms on a pinch whatever the viewport says; its own gesture events are the way to stop it.
  document.addEventListener("gesturestart", (event) => event.preventDefault());
  document.addEventListener("dblclick", (event) => event.preventDefault());
  // The browser's back gesture is the game's back key: the page keeps one entry of its own to catch it.
  history.replaceState({hq: "base"}, "");
  history.pushState({hq: "game"}, "");
  addEventListener("popstate", (event) => {
    if (event.state && event.state.hq === "base" && Module._hq_web_back && !Module.hqClosing) {
      history.pushState({hq: "game"}, "");
      Module._hq_web_back();
    }
  });
  // The page may be closed while hidden, frozen in the background or closed with no visibilitychange first
  // (iOS sends pagehide alone): write the player's data out on each (a write of nothing is not made).
  const writeOut = () => Module.hqStorage && Module.hqStorage.persist();
  addEventListener("pagehide", writeOut);
  document.addEventListener("freeze", writeOut);

  start().catch((e) => fail("The game could not be loaded: " + e.message));
})();
