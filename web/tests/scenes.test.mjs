// A scene's first frames in the browser find their pictures decoded by the page's image worker: decoding a
// picture on the page's own thread in WebAssembly is what made a scene switch freeze a phone (40-60 ms of
// headless Chromium's frame for the tutorial, 25-35 ms for the home scene built in the home button's
// touch, 30-40 ms for a song's scene from home). The page counts what it decodes on its own thread (the
// probe's `decodedHere`); every animation frame and every touch handler on the canvas is recorded with the
// scene on stage after it.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";

import {openGame, startBrowser, waitFor} from "./browser.mjs";

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session?.close(); });

function recordFrames() {
  globalThis.hqFrames = [];
  const record = (kind) => {
    try {
      const state = JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe()));
      hqFrames.push({kind, scene: state.scene, decodedHere: state.decodedHere});
    } catch (e) {
      // the game is not running yet
    }
  };
  const add = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type, callback, options) {
    if (typeof callback !== "function" || type !== "touchend") return add.call(this, type, callback, options);
    return add.call(this, type, function (event) {
      try { return callback.call(this, event); } finally { record("touch"); }
    }, options);
  };
  const raf = globalThis.requestAnimationFrame;
  globalThis.requestAnimationFrame = (callback) => raf.call(globalThis, (time) => {
    try { callback(time); } finally { record("frame"); }
  });
}

const onStage = (name) => globalThis.hqGame?._hq_web_probe &&
                          JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene === name;
const idle = () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).loads === 0;

// The pictures decoded on the page's thread in the frames that build and first show `to` (after `from`):
// from the end of the frame two before it comes on stage to the end of the first frame showing it, a touch
// that built it in between counted. (Pictures a scene asks for later, as its content moves on, are not.)
function decodedOnSwitch(frames, from, to) {
  const at = frames.findIndex((f, i) => i > 0 && f.scene === to && frames[i - 1].scene === from);
  assert.ok(at > 0, `no switch ${from} -> ${to} in ${JSON.stringify(frames.map((f) => f.scene))}`);
  const before = frames.slice(0, at).filter((f) => f.kind === "frame").at(-2) || frames[0];
  const trail = frames.slice(Math.max(0, at - 6), at + 4).map((f) => `${f.kind} ${f.scene} ${f.decodedHere}`);
  return {decoded: frames[at].decodedHere - before.decodedHere, trail: trail.join(", ")};
}

test("a scene's first frames decode no picture on the page's thread", async (t) => {
  await t.test("a first visit's tutorial, after the loading scene", async () => {
    const page = await openGame(session, "", {prepare: (p) => p.evaluateOnNewDocument(recordFrames)});
    await waitFor(page, onStage, 90000, "game");
    await waitFor(page, () => hqFrames.filter((f) => f.scene === "game").length >= 4);
    const {decoded, trail} = decodedOnSwitch(await page.evaluate(() => hqFrames), "loading", "game");
    assert.equal(decoded, 0, trail);
    await page.close();
  });
  await t.test("home built by the results' home button (no home below), then a song from home", async () => {
    const page = await openGame(session, "song=1&autoplay=3",
                                {prepare: (p) => p.evaluateOnNewDocument(recordFrames)});
    await waitFor(page, onStage, 90000, "results");
    await waitFor(page, idle, 30000);  // home's pictures are loaded behind the results
    await page.touchscreen.tap(120, 652);  // the tab bar's home button
    await waitFor(page, onStage, 30000, "home");
    await waitFor(page, () => hqFrames.filter((f) => f.scene === "home").length >= 4);
    const home = decodedOnSwitch(await page.evaluate(() => hqFrames), "results", "home");
    assert.equal(home.decoded, 0, home.trail);
    await waitFor(page, idle, 30000);
    await page.touchscreen.tap(285, 202);  // the first song's play button
    await waitFor(page, onStage, 30000, "game");
    await waitFor(page, () => hqFrames.slice(hqFrames.findLastIndex((f) => f.scene === "home") + 1)
                                      .filter((f) => f.kind === "frame").length >= 4);
    const song = decodedOnSwitch(await page.evaluate(() => hqFrames), "home", "game");
    assert.equal(song.decoded, 0, song.trail);
    await page.close();
  });
});
