// A whole session on an emulated phone, as a player would have it: Chromium with a phone's screen (393 x 851
// points at 2.75 device pixels, touch only, a phone's user agent) and its processor slowed down (4 times
// by default), driven by touch events only. One phone (one browser profile, its storage kept throughout):
//
//   the loading page; the tutorial, played by touch, flowing into the first song, played to its results;
//   the results' home button; a preview (the speaker of the second row); the list scrolled by a finger; a song
//   started with its PLAY button and played to its results; the page reloaded (a returning player, at home);
//   a song that needs the full SoundFont started at once; the tab closed and the game opened again.
//
// Along the way: a screenshot of every step, the frame times the page saw (animation frames) per step, how
// late the page handled each touch (from the browser's event to the page's handler), the "Loading sounds"
// waits, the full SoundFont's loads, and stalls of the sound's clock (the audio thread not rendering).
// For looking at the game as a phone shows it; web/tests/phone.test.mjs runs the same session (`session`)
// as a test, with no timing asserted.
//
//   node web/tools/phone.mjs [--out DIR] [--slowdown N] [--song-seconds S] [--synth-node worklet|script]
//                            [--scale DEVICE_PIXELS_PER_POINT]
//
// (--scale 1 draws a quarter of the pixels or fewer: how much of a frame is the software GL's filling.)
//
// Needs the built site (cmake --build --preset web) and Chromium, as the page's tests do.
import fs from "node:fs";
import path from "node:path";
import {fileURLToPath} from "node:url";

import {play, probe, startBrowser, waitFor} from "../tests/browser.mjs";

export const phoneScreen = {width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true};
const userAgent = "Mozilla/5.0 (Linux; Android 13; Phone) AppleWebKit/537.36 (KHTML, like Gecko) " +
                  "Chrome/120.0 Mobile Safari/537.36";
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// In the page, from its first script: every animation frame's length with the step it fell in, each touch's
// delay from the browser's event to the page's handler, the "Loading sounds" notice's showings, and how far
// the sound's clock moved against the page's in each step (less than the page's: the audio thread did not
// keep up, a gap in the sound).
function watchPage() {
  const watch = {step: "loading", frames: [], scripts: [], touches: [], waits: [], clocks: {}};
  globalThis.hqWatch = watch;
  // The time the page's own animation-frame callbacks take (the game's frame in WebAssembly, on the slowed
  // processor), apart from the rest of a frame (drawing, which a phone's GPU does, here the software GL).
  const request = globalThis.requestAnimationFrame.bind(globalThis);
  globalThis.requestAnimationFrame = (callback) => request((now) => {
    const began = performance.now();
    try {
      callback(now);
    } finally {
      if (callback.name !== "hqWatchTick") watch.scripts.push([watch.step, performance.now() - began]);
    }
  });
  let last = 0;
  const tick = function hqWatchTick(now) {
    if (last) watch.frames.push([watch.step, now - last]);
    last = now;
    const context = globalThis.hqGame && hqGame.hqAudioContext;
    if (context && context.state === "running") {
      const clock = (watch.clocks[watch.step] ||= {page: 0, sound: 0, at: null});
      if (clock.at) {
        clock.page += now - clock.at[0];
        clock.sound += 1000 * (context.currentTime - clock.at[1]);
      }
      clock.at = [now, context.currentTime];
    }
    request(tick);
  };
  request(tick);
  // A synthesizer on the page's thread (a script processor) fills each buffer in an event on that thread: one
  // handled after its buffer was due to play is a gap in the sound.
  watch.late = [];
  if (globalThis.AudioContext) {
    const create = AudioContext.prototype.createScriptProcessor;
    AudioContext.prototype.createScriptProcessor = function (...args) {
      const node = create.apply(this, args);
      node.addEventListener("audioprocess", (e) => {
        if (this.currentTime > e.playbackTime) watch.late.push([watch.step, 1000 * (this.currentTime - e.playbackTime)]);
      });
      return node;
    };
  }
  addEventListener("touchstart", (e) => watch.touches.push([watch.step, performance.now() - e.timeStamp]),
                   {capture: true, passive: true});
  addEventListener("DOMContentLoaded", () => {
    const box = document.getElementById("sounds");
    if (!box) return;
    let shown = 0;
    new MutationObserver(() => {
      const showing = box.style.display === "flex";
      if (showing && !shown) shown = performance.now();
      if (!showing && shown) {
        watch.waits.push([watch.step, performance.now() - shown]);
        shown = 0;
      }
    }).observe(box, {attributes: true, attributeFilter: ["style"]});
  });
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] || 0;
function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return {n: sorted.length, median: +quantile(sorted, 0.5).toFixed(1), p95: +quantile(sorted, 0.95).toFixed(1),
          longest: +(sorted[sorted.length - 1] || 0).toFixed(1),
          over16: sorted.filter((t) => t > 16.7).length, over33: sorted.filter((t) => t > 33.4).length};
}

// The session. `report(line)` is told what happened; `shot(page, name)` takes a screenshot (or nothing).
// Returns the per-step figures and what the session found out.
export async function session({slowdown = 4, songSeconds = 40, synthNode = "", scale = phoneScreen.deviceScaleFactor,
                               report = () => {}, shot = async () => {}} = {}) {
  const browser = await startBrowser();
  const found = {steps: []};
  const context = await browser.browser.createBrowserContext();
  let page = null;
  const setStep = (name) => page.evaluate((n) => { hqWatch.step = n; }, name);
  const scene = () => probe(page).then((s) => s.scene, () => "none");
  found.errors = [];
  const openPage = async (query = "") => {
    page = await context.newPage();
    page.errors = [];
    page.on("pageerror", (e) => {
      page.errors.push(String(e.stack || e));
      found.errors.push(String(e));
    });
    await page.setUserAgent(userAgent);
    await page.emulateCPUThrottling(slowdown);
    await page.evaluateOnNewDocument(watchPage);
    await page.setViewport({...phoneScreen, deviceScaleFactor: scale});
    const options = ["record-midi", synthNode ? "synth-node=" + synthNode : "", query].filter(Boolean).join("&");
    await page.goto(browser.origin + "index.html?" + options);
  };
  const started = () => globalThis.hqGame?.hqTiming?.started;
  const tapAt = async (x, y) => {
    const touch = await page.touchscreen.touchStart(x, y);
    await sleep(60);
    await touch.end();
  };
  // The design point (x, y from the top) of the 720-wide design on the page: the game fills the page's width.
  const designToPage = async (x, y) => {
    const s = await probe(page);
    const scale = phoneScreen.width / s.design.width;
    return [x * scale, y * scale];
  };
  const playSong = async (name, seconds) => {
    const until = Date.now() + seconds * 1000;
    const done = (s) => s.scene !== "game" || s.over || Date.now() > until;
    const result = await play(page, done, seconds * 1000 + 120000);
    report(`${name}: ${JSON.stringify(result.stats)}, stopped in ${JSON.stringify(result.state)}`);
    // A song goes on, faster with every pass, until a tile is missed: the player stops touching, and the
    // results come.
    await waitFor(page, () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene === "results", 90000)
      .catch(() => {});
    return result;
  };
  const steps = async (names) => {
    const watch = await page.evaluate(() => hqWatch);
    const timing = await page.evaluate(() => hqGame.hqTiming);
    const synth = await page.evaluate(() => ({node: hqGame.hqSynth.node, loads: hqGame.hqSynth.loads,
                                             fonts: hqGame.hqSynth.fonts}));
    for (const name of names) {
      const of = (list) => list.filter(([step]) => step === name).map(([, v]) => v);
      const clock = watch.clocks[name];
      const step = {name, frames: summary(of(watch.frames)), scripts: summary(of(watch.scripts)),
                    touches: summary(of(watch.touches)),
                    waits: of(watch.waits).map((w) => +w.toFixed(0)),
                    soundClock: clock && clock.page > 0 ? +(clock.sound / clock.page).toFixed(3) : null,
                    lateBuffers: of(watch.late).length};
      found.steps.push(step);
      report(`  ${name}: frames ${JSON.stringify(step.frames)}; the page's frame callbacks ` +
             `${JSON.stringify(step.scripts)}; touch delay ${JSON.stringify(step.touches)}` +
             (step.waits.length ? `; "Loading sounds" ${step.waits.join(", ")} ms` : "") +
             `; sound clock / page clock ${step.soundClock}` +
             (synth.node === "script" ? `; synthesizer buffers late ${step.lateBuffers}` : ""));
    }
    report(`  timing ${JSON.stringify(timing)}; synthesizer ${JSON.stringify(synth)}; page errors ${page.errors.length}`);
    for (const e of page.errors.slice(0, 5)) report("  page error: " + e.split("\n")[0]);
  };
  try {
    // First visit: the loading page, then the tutorial.
    const opened = Date.now();
    await openPage();
    await waitFor(page, () => /Loading/.test(document.getElementById("status")?.textContent || ""), 60000)
      .then(() => shot(page, "loading"), () => {});
    await waitFor(page, started, 120000);
    report(`first visit: the game started after ${((Date.now() - opened) / 1000).toFixed(1)} s`);
    await waitFor(page, () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).guideShown === true, 120000);
    await shot(page, "tutorial");
    await setStep("tutorial");
    const tutorial = await play(page, (s) => s.scene === "game" && s.guide === false, 180000);
    report(`tutorial: ${JSON.stringify(tutorial.stats)}, lost: ${tutorial.state.over}`);
    found.tutorialPassed = !tutorial.state.over;
    await setStep("first song");
    await shot(page, "first-song");
    await playSong("first song (after the tutorial)", songSeconds);
    await setStep("results");
    await sleep(3000);
    await shot(page, "results");
    found.firstResults = await scene();

    // Home by the results' home button, a preview, the list scrolled, a song from its PLAY button.
    await setStep("home");
    await tapAt(...await designToPage(243 * 720 / 724, 1430 * 720 / 724));
    await waitFor(page, () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene === "home", 30000)
      .catch(() => {});
    found.home = await scene();
    await sleep(2000);
    await shot(page, "home");
    // The rows: 400 design points apart from 384 (the first row's PLAY and speaker line).
    await setStep("preview");
    const [speakerX, speakerY] = await designToPage(445 * 720 / 724, (430) * 720 / 724);
    const notesSoFar = () => page.evaluate(() => hqGame.hqSynth.record.filter((m) => m.status === 0x90 && m.b > 0).length);
    const beforePreview = await notesSoFar();
    await tapAt(speakerX, speakerY);
    await sleep(6000);
    found.previewNotes = (await notesSoFar()) - beforePreview;
    report(`preview: ${found.previewNotes} note-ons in 6 s`);
    await shot(page, "preview");
    await setStep("scroll");
    for (let i = 0; i < 3; i++) {
      const touch = await page.touchscreen.touchStart(200, 650);
      for (let y = 650; y >= 250; y -= 25) {
        await touch.move(200, y);
        await sleep(16);
      }
      await touch.end();
      await sleep(800);
    }
    await shot(page, "scrolled");
    // Back to the top (more than the way down: the list stops at its top), and at rest before the tap: a
    // touch on a list still moving stops it rather than pressing what is under the finger.
    for (let i = 0; i < 5; i++) {
      const touch = await page.touchscreen.touchStart(200, 250);
      for (let y = 250; y <= 650; y += 25) {
        await touch.move(200, y);
        await sleep(16);
      }
      await touch.end();
      await sleep(800);
    }
    await sleep(3000);
    await setStep("home song");
    // The first row's PLAY; a player whose tap did nothing taps again (counted).
    const [playX, playY] = await designToPage(574 * 720 / 724, 210 * 720 / 724);
    found.playTaps = 0;
    while (found.playTaps < 3 && (await scene()) !== "game") {
      if (found.playTaps > 0) await shot(page, "play-tap-missed");
      ++found.playTaps;
      await tapAt(playX, playY);
      await waitFor(page, () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene === "game", 10000)
        .catch(() => {});
    }
    if (found.playTaps > 1) report(`PLAY needed ${found.playTaps} taps`);
    found.songFromHome = await scene();
    await shot(page, "home-song");
    if (found.songFromHome === "game") await playSong("song from home", songSeconds);
    await sleep(3000);
    await shot(page, "home-song-end");
    await steps(["tutorial", "first song", "results", "home", "preview", "scroll", "home song"]);

    // A reload: a returning player, at home; then a song that needs the full SoundFont (song 2's pad).
    const reloaded = Date.now();
    await page.reload();
    await waitFor(page, started, 120000);
    await waitFor(page, () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene === "home", 60000);
    report(`reload: home after ${((Date.now() - reloaded) / 1000).toFixed(1)} s`);
    await setStep("home again");
    await sleep(1500);
    await shot(page, "home-reloaded");
    await setStep("song 2 after the reload");
    const [play2X, play2Y] = await designToPage(574 * 720 / 724, 430 * 720 / 724);
    await tapAt(play2X, play2Y);
    await waitFor(page, () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene === "game", 30000)
      .catch(() => {});
    found.secondSong = await scene();
    if (found.secondSong === "game") await playSong("song 2 after the reload", Math.min(songSeconds, 20));
    await shot(page, "song-2");
    await steps(["home again", "song 2 after the reload"]);
    found.returningWaits = found.steps.find((s) => s.name === "song 2 after the reload").waits;

    // The tab closed; the game opened again later.
    await page.close();
    const back = Date.now();
    await openPage();
    await waitFor(page, started, 120000);
    await waitFor(page, () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene === "home", 60000);
    report(`opened again: home after ${((Date.now() - back) / 1000).toFixed(1)} s`);
    await sleep(1500);
    await shot(page, "opened-again");
    found.record = await page.evaluate(() => (new TextDecoder().decode(hqGame.FS.readFile("/data/settings.xml"))
      .match(/key="song_record_1">([^<]*)</) || [])[1] || "");
    report(`song 1's record after coming back: ${found.record}`);
    await page.close();
    page = null;
  } finally {
    if (page) await page.close().catch(() => {});
    await context.close().catch(() => {});
    await browser.close();
  }
  return found;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = {out: "phone-session", slowdown: "4", "song-seconds": "40", "synth-node": "",
                scale: String(phoneScreen.deviceScaleFactor)};
  for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
  fs.mkdirSync(args.out, {recursive: true});
  let shots = 0;
  const lines = [];
  const report = (line) => {
    lines.push(line);
    console.log(line);
  };
  const found = await session({
    slowdown: Number(args.slowdown), songSeconds: Number(args["song-seconds"]), synthNode: args["synth-node"],
    scale: Number(args.scale), report,
    shot: async (page, name) => {
      const file = path.join(args.out, `${String(++shots).padStart(2, "0")}-${name}.png`);
      await page.screenshot({path: file});
      report(`screenshot ${file}: ${JSON.stringify(await probe(page).catch(() => ({})))}`);
    },
  });
  fs.writeFileSync(path.join(args.out, "session.json"), JSON.stringify(found, null, 1));
  fs.writeFileSync(path.join(args.out, "session.txt"), lines.join("\n") + "\n");
}
