// Shared by the page's tests: the site served on a free loopback port, Debian's Chromium (or $HQ_CHROMIUM)
// driven headless by puppeteer-core with a fresh profile, a phone-shaped touch viewport, and a player that
// touches the tiles the game's probe names with real touch events.
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {fileURLToPath} from "node:url";

import puppeteer from "puppeteer-core";

import {makeCertificate, serve} from "../serve.mjs";
import {removeFolder, temporaryFolder, tetheredProgram} from "./tether.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const siteDir = process.env.HQ_WEB_SITE || path.join(here, "..", "..", "build", "web", "site");

function findChromium() {
  if (process.env.HQ_CHROMIUM) return process.env.HQ_CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("which", [name], {encoding: "utf8"}).trim();
    } catch {
      // not this one
    }
  }
  throw new Error("no Chromium found: install it (scripts/deps.sh) or set HQ_CHROMIUM");
}

export async function startBrowser({root = siteDir} = {}) {
  const server = await serve({root, port: 0, host: "127.0.0.1"});
  const profile = temporaryFolder("hq-chromium-");
  // The https address `scripts/play.sh --web` also serves, with a certificate made as it makes it (for
  // lan.test here); the browser is told to take certificates it cannot check, as a player past the
  // phone's warning has.
  const tls = makeCertificate(path.join(profile, "tls"), ["lan.test"]);
  const secure = await serve({root, port: 0, host: "127.0.0.1", tls});
  const args = [
    "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
    "--disable-quic", "--autoplay-policy=no-user-gesture-required", "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader", "--mute-audio",
    // The address a phone on the same network opens is plain http on a name that is not this machine's
    // loopback, so no secure context: lan.test stands for it (and reaches the same server).
    "--host-resolver-rules=MAP lan.test 127.0.0.1",
  ];
  // Chromium refuses to start as root with its sandbox on; nobody else needs it turned off.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: tetheredProgram(profile, findChromium()), headless: true, args, userDataDir: profile, protocolTimeout: 120000,
    acceptInsecureCerts: true,
  });
  const origin = `http://127.0.0.1:${server.address().port}/`;
  const lanOrigin = `http://lan.test:${server.address().port}/`;
  const lanSecureOrigin = `https://lan.test:${secure.address().port}/`;
  return {
    browser, origin, lanOrigin, lanSecureOrigin,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
      await new Promise((resolve) => secure.close(resolve));
      removeFolder(profile);
    },
  };
}

export const phone = {width: 360, height: 720, deviceScaleFactor: 2, isMobile: true, hasTouch: true};

// A page on the game in a browser context of its own (its own storage, as a first visit), or in `context`
// (a player coming back), from `origin` (the loopback address unless told); `prepare(page)` runs before the
// page loads. Closing the page closes the context it made.
export async function openGame(session, query = "", {viewport = phone, prepare, context, origin} = {}) {
  const own = !context;
  if (own) context = await session.browser.createBrowserContext();
  const page = await context.newPage();
  const close = page.close.bind(page);
  page.close = async () => {
    await close();
    if (own) await context.close();
  };
  if (prepare) await prepare(page);
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") page.errors.push(m.text()); });
  await page.setViewport(viewport);
  await page.goto((origin || session.origin) + "index.html?no-offline" + (query ? "&" + query : ""));
  await waitFor(page, () => globalThis.hqGame && hqGame.hqTiming && hqGame.hqTiming.started, 60000);
  return page;
}

export async function waitFor(page, fn, timeout = 30000, arg) {
  await page.waitForFunction(fn, {timeout, polling: 50}, arg);
}

// Page-side checks, run in the page (page.evaluate, waitFor): whether the tutorial's guide is showing, false
// until the game runs; and the saved record of song 1 in the player's settings file, "" when there is none.
export const inGuide = () => globalThis.hqGame?._hq_web_probe &&
                             JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).guide === true;
export const savedRecord = () => {
  let text = "";
  try {
    text = new TextDecoder().decode(hqGame.FS.readFile("/data/settings.xml"));
  } catch (e) {
    return "";
  }
  return (text.match(/key="song_record_1">([^<]*)</) || [])[1] || "";
};

export function probe(page) {
  return page.evaluate(() => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())));
}

function chain(page, index) {
  return page.evaluate((i) => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_chain(i))), index);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Plays the running field with touch events until `done(state)` holds: each tile is touched when the probe
// names it, short tiles tapped, long tiles held and the finger slid over to the port tile waiting above.
// The touches go where the probe says the tile is on the page, or, with `at`, where `at` puts the tile's
// design point (a test that works out the page's fit itself).
export async function play(page, done, timeout = 120000, {at} = {}) {
  const until = Date.now() + timeout;
  let held = null;  // {touch, index, x, y}
  const stats = {taps: 0, holds: 0, slides: 0};
  const log = [];
  for (;;) {
    const state = await probe(page);
    if (process.env.HQ_PLAY_LOG) log.push(Date.now() % 100000 + " " + JSON.stringify(state) + (held ? " held " + held.index : ""));
    if (state.over && process.env.HQ_PLAY_LOG) console.log(log.slice(-40).join("\n"));
    if (done(state)) {
      if (held) await held.touch.end();
      return {state, stats};
    }
    if (Date.now() > until) throw new Error("play: timed out in " + JSON.stringify(state));
    if (held) {
      const c = await chain(page, held.index);
      if (!c.busy) {
        await held.touch.end();
        held = null;
      } else {
        const portX = at && c.portDesignX !== undefined ? at({x: c.portDesignX, y: 0}).x : c.portX;
        if (portX !== undefined && Math.abs(portX - held.x) > 0.5) {
          held.x = portX;
          stats.slides++;
        }
        await held.touch.move(held.x, held.y);
      }
    } else if (state.next) {
      const {x, y} = at ? at(state.next.design) : state.next;
      const touch = await page.touchscreen.touchStart(x, y);
      if (state.next.long) {
        held = {touch, index: state.next.index, x, y};
        stats.holds++;
      } else {
        await touch.end();
        stats.taps++;
      }
    }
    await sleep(8);
  }
}

// A page script (for evaluateOnNewDocument) that listens to everything the game sends to the speakers: each
// path into an AudioContext's destination also feeds an analyser of its kind ("synth": the synthesizer's
// node; "music": a buffer played straight out; "effect": a buffer through its gain and panner), and every
// buffer started is noted with its length and loudest sample. `hqTap.level(kind)` is the loudest sample the
// analyser holds now (-1 when nothing of that kind was ever connected).
export function audioTap() {
  const connect = AudioNode.prototype.connect;
  const analysers = new Map();
  const analyserFor = (context, kind) => {
    if (!analysers.has(kind)) {
      const analyser = context.createAnalyser();
      analyser.fftSize = 2048;
      const silent = context.createGain();
      silent.gain.value = 0;
      connect.call(analyser, silent);
      connect.call(silent, context.destination);
      analysers.set(kind, analyser);
    }
    return analysers.get(kind);
  };
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const synth = this instanceof ScriptProcessorNode ||
                    (globalThis.AudioWorkletNode && this instanceof AudioWorkletNode);
      const kind = synth ? "synth" : this instanceof AudioBufferSourceNode ? "music" : "effect";
      connect.call(this, analyserFor(this.context, kind));
    }
    return connect.call(this, target, ...rest);
  };
  const started = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    let peak = 0;
    if (this.buffer) {
      const samples = this.buffer.getChannelData(0);
      for (let i = 0; i < samples.length; i++) peak = Math.max(peak, Math.abs(samples[i]));
    }
    started.push({duration: this.buffer ? this.buffer.duration : 0, peak, loop: this.loop});
    return start.apply(this, args);
  };
  const samples = new Float32Array(2048);
  globalThis.hqTap = {
    started,
    level(kind) {
      const analyser = analysers.get(kind);
      if (!analyser) return -1;
      analyser.getFloatTimeDomainData(samples);
      return samples.reduce((loudest, v) => Math.max(loudest, Math.abs(v)), 0);
    },
  };
}

// What the page's style says of the browser's own gestures, on the root, the body and the canvas (in the
// page). touch-action is not inherited, so each says it; the others hold where they are set.
export function gestureStyles() {
  const out = {};
  for (const [name, element] of [["html", document.documentElement], ["body", document.body]]) {
    const style = getComputedStyle(element);
    out[name] = {touchAction: style.touchAction, userSelect: style.userSelect || style.webkitUserSelect,
                 overscroll: style.overscrollBehaviorY};
  }
  const canvas = getComputedStyle(document.getElementById("canvas"));
  out.canvas = {...out.body, touchAction: canvas.touchAction};
  return out;
}
