// What the game sounds like in the browser, heard through an analyser on every path into the speakers (the
// synthesizer, the effects, the music; see audioTap): a touch on a tile sounds its note, on localhost and
// over the network's plain http, and a lost run and its results play their effects from decoded,
// non-silent buffers.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";

import {audioTap, openGame, play, startBrowser, waitFor} from "./browser.mjs";

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session?.close(); });

const withTap = {prepare: (p) => p.evaluateOnNewDocument(audioTap)};

// On localhost the synthesizer renders in an audio worklet; the address a phone on the same network opens
// is plain http on another name, no secure context (no service worker, no audio worklet, no shared
// memory), and there it renders in a script processor on the page's thread; the https address served
// beside it is a secure context again.
const origins = [
  ["on localhost, in an audio worklet", (s) => s.origin, "true worklet"],
  ["over the network's plain http, in a script processor", (s) => s.lanOrigin, "false script"],
  // The https address beside it, past the warning about its certificate made on this computer.
  ["over the network's https, in an audio worklet", (s) => s.lanSecureOrigin, "true worklet"],
];
for (const [where, origin, expected] of origins) {
  test(`a touch on the tutorial's tile sounds its note through the synthesizer ${where}`, async () => {
    const page = await openGame(session, "record-midi", {...withTap, origin: origin(session)});
    await waitFor(page, () => hqGame.hqSynth.ready &&
                              JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).guideShown === true, 60000);
    assert.equal(await page.evaluate(() => `${window.isSecureContext} ${hqGame.hqSynth.node}`), expected);
    // The tutorial waits for its first touch in silence.
    await waitFor(page, () => hqTap.level("synth") < 0.001, 10000);
    const before = await page.evaluate(() => hqGame.hqSynth.record.length);
    await play(page, (s) => s.next === undefined || s.next.index > 0, 30000);
    await waitFor(page, () => hqTap.level("synth") > 0.01, 10000);
    const sent = await page.evaluate((from) => hqGame.hqSynth.record.slice(from), before);
    assert.ok(sent.some((m) => m.status === 0x90 && m.b > 0 && m.fate === "played"), JSON.stringify(sent));
    await page.close();
  });
}

test("a lost run and its results play their effects", async () => {
  // The bot lifts its fingers after two seconds: the next tile slips by, the run is lost.
  const page = await openGame(session, "song=1&autoplay=2", withTap);
  await waitFor(page, () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene === "results", 60000);
  // (40 s: on a machine loaded past its cores the second effect has come later than 20 s.)
  await waitFor(page, () => hqTap.started.length >= 2 && hqTap.level("effect") > 0.01, 40000);
  const started = await page.evaluate(() => hqTap.started);
  for (const buffer of started) {
    assert.ok(buffer.duration > 0.2 && buffer.peak > 0.1, `a silent or empty effect: ${JSON.stringify(started)}`);
  }
  await page.close();
});
