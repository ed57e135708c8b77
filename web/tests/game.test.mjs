// The browser build end to end in headless Chromium, as a phone would run it: the page loads and the
// tutorial comes up; the tutorial is passed with touch events; the bot plays a song to its results and the
// best result is still there after a reload; a browser that refuses to store is told to the player; MIDI
// messages reach the synthesizer in the order the game sent them.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";

import {inGuide, openGame, play, probe, savedRecord, startBrowser, waitFor} from "./browser.mjs";

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session?.close(); });

// The synthesizer's compiled runtime reports the file functions it has no use for as errors; nothing else may
// show up (a song given one of FluidSynth's stand-ins for an instrument would warn of it).
const expectedLines = [/^fluidsynth: error: function \w+ is a stub/];
// Only a song that went on without the full SoundFont may have stand-ins.
const standIn = /^fluidsynth: warning: Instrument not found on channel \d+ .*, substituted/;
const realErrors = (page) => page.errors.filter((e) => !expectedLines.some((line) => line.test(e)));

// Page-side check of the game's probe; false until the game runs.
const onResults = () => globalThis.hqGame?._hq_web_probe &&
                        JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene === "results";
const storageIdle = () => hqGame.hqStorage && !hqGame.hqStorage.busy;

test("a first visit loads the page and starts the tutorial", async () => {
  const page = await openGame(session);
  await waitFor(page, inGuide);
  const state = await probe(page);
  assert.equal(state.scene, "game");
  assert.equal(state.over, false);
  assert.deepEqual(realErrors(page), []);
  await page.close();
});

test("the tutorial is passed with touch events", async () => {
  const page = await openGame(session);
  await waitFor(page, inGuide);
  const {state, stats} = await play(page, (s) => s.scene === "game" && s.guide === false, 120000);
  assert.equal(state.over, false, "the tutorial was lost");
  assert.ok(stats.taps > 0, JSON.stringify({state, stats}));
  // The game remembers that this player has been guided.
  await waitFor(page, () => /key="has_guided">true</.test(new TextDecoder().decode(
    hqGame.FS.readFile("/data/settings.xml"))), 10000);
  // The full SoundFont, fetched behind, was not loaded while the tutorial ran (its long step would have
  // stopped the tiles): before it, or after it, or not yet.
  const loads = await page.evaluate(() => hqGame.hqSynth.loads);
  assert.deepEqual(loads.filter((l) => l.inSong && !l.held), [], "loaded in a song");
  assert.deepEqual(realErrors(page), []);
  await page.close();
});

test("the bot plays a song to its results, and the best result survives a reload", async () => {
  const page = await openGame(session, "song=1&autoplay=20");
  await waitFor(page, onResults, 90000);
  assert.ok(await page.evaluate(() => hqGame.hqAutoplay.taps > 0));
  await waitFor(page, (saved) => eval(saved)().length > 0, 10000, savedRecord.toString());
  await waitFor(page, storageIdle, 10000);
  const before = await page.evaluate(savedRecord);
  assert.ok(Number(before.split(";")[0]) > 0, `the record ${before} holds no best score`);

  await page.goto(page.url().replace(/[?&]song=1&autoplay=20/, ""));
  await waitFor(page, () => globalThis.hqGame && hqGame.hqTiming && hqGame.hqTiming.started, 60000);
  assert.equal(await page.evaluate(savedRecord), before);
  assert.deepEqual(realErrors(page), []);
  await page.close();
});

test("a browser that refuses to store the progress tells the player", async () => {
  // As a full quota does: every write to IndexedDB fails.
  const page = await openGame(session, "song=1&autoplay=5", {
    prepare: (p) => p.evaluateOnNewDocument(() => {
      IDBObjectStore.prototype.put = function () {
        throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      };
    }),
  });
  await waitFor(page, onResults, 90000);
  await waitFor(page, () => /refused to save your progress/.test(document.getElementById("notice").textContent),
                10000);
  // The game goes on: the results are on screen with the run's score.
  assert.equal((await probe(page)).scene, "results");
  await page.close();
});

test("MIDI messages reach the synthesizer in the order the game sent them", async () => {
  const page = await openGame(session, "song=1&autoplay=8&record-midi");
  await waitFor(page, () => hqGame.hqSynth.ready && hqGame.hqAutoplay && hqGame.hqAutoplay.taps > 10, 60000);
  const record = await page.evaluate(() => hqGame.hqSynth.record);
  const reached = record.filter((m) => m.fate === "played" || m.fate === "applied");
  const sequences = reached.map((m) => m.sequence);
  assert.deepEqual(sequences, [...sequences].sort((a, b) => a - b), "out of order");
  // Once the synthesizer is ready nothing is dropped or queued: every message from then on is played.
  const firstPlayed = record.findIndex((m) => m.fate === "played");
  assert.ok(firstPlayed >= 0, "nothing was played");
  assert.ok(record.slice(firstPlayed).every((m) => m.fate === "played"));
  assert.ok(reached.some((m) => m.status === 0x90 && m.b > 0), "no note-on was played");
  // Messages sent before the SoundFont was in (program changes) waited and were applied, each once and in
  // order, before any note was played; none is left waiting.
  assert.deepEqual(record.filter((m) => m.fate === "queued").map((m) => m.sequence), [], "left waiting");
  const applied = record.filter((m) => m.fate === "applied").map((m) => m.sequence);
  assert.deepEqual(applied, [...new Set(applied)].sort((a, b) => a - b));
  assert.ok(record.findIndex((m) => m.fate === "applied") <= firstPlayed || applied.length === 0);
  await page.close();
});

test("the full SoundFont takes over from the tutorial's, and no message is lost", async () => {
  // Song 2's pad (channel 4, program 71) is not in the tutorial's font, which would give it a stand-in: once
  // the full font is in, every channel plays from that.
  const page = await openGame(session, "song=2&autoplay=8&record-midi");
  await waitFor(page, () => hqGame.hqSynth.fullFontIn && hqGame.hqAutoplay && hqGame.hqAutoplay.taps >= 5, 60000);
  const state = await page.evaluate(async () => ({
    fonts: hqGame.hqSynth.fonts, pad: await hqGame.hqSynth.channelFont(3),
    melody: await hqGame.hqSynth.channelFont(0), record: hqGame.hqSynth.record,
  }));
  assert.equal(state.fonts.length, 2);
  assert.equal(state.pad, state.fonts[1]);
  assert.equal(state.melody, state.fonts[1]);
  const firstPlayed = state.record.findIndex((m) => m.fate === "played");
  assert.ok(state.record.slice(firstPlayed).every((m) => m.fate === "played"), "a message was dropped");
  assert.ok(state.record.slice(-20).some((m) => m.status === 0x90 && m.b > 0), "no note-on at the end");
  assert.deepEqual(realErrors(page), []);
  await page.close();
});

// The full SoundFont's arrival, made late or impossible: the page's fetch of it is answered once the song
// waits for it (`answer`: "continue", "abort", or never), or refused at once (`early`). The page's own fetch
// is held (`holdFont`), so nothing but the test decides when the font comes.
const lateFont = [
  {name: "comes late", answer: "continue", query: ""},
  {name: "comes late to the page's thread", answer: "continue", query: "&synth-node=script"},
  {name: "never comes", answer: null, query: "&sounds-wait=3000"},
  {name: "cannot be fetched", answer: "abort", query: ""},
  {name: "cannot be fetched before the song", early: true, query: ""},
];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// In the page: its notices as they come (each stays a few seconds only), and its fetch of the full font held
// until `fontAnswer("continue" | "abort")`, or refused at once when `early`.
function holdFont(early) {
  globalThis.noticesSeen = [];
  addEventListener("DOMContentLoaded", () => {
    const box = document.getElementById("notice");
    if (!box) return;  // not the game's page
    new MutationObserver(() => {
      for (const line of box.children) if (!noticesSeen.includes(line.textContent)) noticesSeen.push(line.textContent);
    }).observe(box, {childList: true});
  });
  const fetchNow = globalThis.fetch;
  let answer;
  const answered = new Promise((resolve) => { answer = resolve; });
  globalThis.fontAnswer = answer;
  globalThis.fontAsked = false;
  globalThis.fetch = function (url, ...rest) {
    if (!/(^|\/)soundfont\.sf2/.test(String(url))) return fetchNow.call(this, url, ...rest);
    globalThis.fontAsked = true;
    if (early) return Promise.reject(new TypeError("Failed to fetch"));
    return answered.then((how) => (how === "continue" ? fetchNow.call(this, url, ...rest)
                                                      : Promise.reject(new TypeError("Failed to fetch"))));
  };
}

for (const c of lateFont) {
  test(`a song that needs the full SoundFont when the font ${c.name} waits for it or says why it does not`, async () => {
    const page = await openGame(session, "song=2&autoplay=8&record-midi" + c.query, {
      prepare: (p) => p.evaluateOnNewDocument(holdFont, Boolean(c.early)),
    });
    // The song's first program change for a pad the tutorial's font lacks (channel 4, program 71) holds it.
    if (!c.early) {
      await waitFor(page, () => hqGame.hqSynth.holding, 60000).catch(async (e) => {
        const state = await page.evaluate(() => ({
          probe: hqGame.UTF8ToString(hqGame._hq_web_probe()), ready: hqGame.hqSynth.ready,
          fullFontIn: hqGame.hqSynth.fullFontIn, gone: hqGame.hqSynth.fullFontGone, loads: hqGame.hqSynth.loads,
          notices: noticesSeen, sent: (hqGame.hqSynth.record || []).length,
        }));
        const asked = await page.evaluate(() => fontAsked);
        throw new Error(`the song did not wait (${e.message}): ${JSON.stringify({state, asked})}`);
      });
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("sounds")).display), "flex",
                   "no \"Loading sounds\" notice while the song waits");
      // The game stands still meanwhile: no tile goes by and nothing of the song is heard.
      const before = await probe(page);
      await sleep(1500);
      const during = await page.evaluate(() => ({
        score: JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).score,
        notes: hqGame.hqSynth.record.filter((m) => m.status === 0x90 && m.fate === "played").length,
      }));
      assert.equal(during.score, before.score, "the song went on while it waited");
      assert.equal(during.notes, 0, "a note was played while the song waited");
      assert.equal(await page.evaluate(() => fontAsked), true, "the page never asked for the font");
      if (c.answer) await page.evaluate((how) => fontAnswer(how), c.answer);
    }
    await waitFor(page, () => !hqGame.hqSynth.holding && hqGame.hqAutoplay.taps >= 5, 60000);
    const state = await page.evaluate(async () => ({
      fonts: hqGame.hqSynth.fonts, pad: await hqGame.hqSynth.channelFont(3), loads: hqGame.hqSynth.loads,
      record: hqGame.hqSynth.record, notices: noticesSeen,
      sounds: getComputedStyle(document.getElementById("sounds")).display,
    }));
    assert.equal(state.sounds, "none");
    const notes = state.record.filter((m) => m.status === 0x90 && m.b > 0);
    assert.ok(notes.length > 0, "no note-on was played");
    assert.ok(state.record.every((m) => m.fate === "played" || m.fate === "applied"), "a message was lost");
    const sequences = state.record.map((m) => m.sequence);
    assert.deepEqual(sequences, [...sequences].sort((a, b) => a - b), "out of order");
    if (c.answer === "continue") {
      // Every note of the song sounded from the full font, the pad too.
      assert.deepEqual(notes.filter((m) => !m.full).map((m) => m.sequence), [], "notes before the full font");
      assert.equal(state.pad, state.fonts[1]);
      assert.deepEqual(state.loads.map((l) => l.held), [true]);
      assert.deepEqual(realErrors(page), []);
    } else {
      // The song went on with the tutorial's instruments, and the player was told.
      const why = c.answer === null ? /still loading/ : /instruments could not be loaded/;
      assert.ok(state.notices.some((line) => why.test(line)), JSON.stringify(state.notices));
      assert.equal(state.fonts.length, 1);
      assert.deepEqual(realErrors(page).filter((e) => !standIn.test(e)), []);
    }
    await page.close();
  });
}

test("a song's first notes wait for a synthesizer that is slow to start, and none is lost", async () => {
  // The audio worklet takes its code four seconds after the game started, so the synthesizer is not ready
  // when song 1 starts.
  const page = await openGame(session, "song=1&autoplay=8&record-midi", {
    prepare: (p) => p.evaluateOnNewDocument(() => {
      if (!globalThis.AudioWorklet) return;  // a worker of the page
      const addModule = AudioWorklet.prototype.addModule;
      const gameStarted = new Promise((resolve) => {
        const look = () => (globalThis.hqGame?.hqTiming?.started ? resolve() : setTimeout(look, 20));
        look();
      });
      AudioWorklet.prototype.addModule = function (...args) {
        return gameStarted.then(() => new Promise((resolve) => setTimeout(resolve, 4000)))
          .then(() => addModule.apply(this, args));
      };
    }),
  });
  await waitFor(page, () => hqGame.hqSynth.holding && !hqGame.hqSynth.ready, 30000);
  const before = await probe(page);
  await sleep(1000);
  assert.equal((await probe(page)).score, before.score, "the song went on while it waited");
  await waitFor(page, () => hqGame.hqSynth.ready && !hqGame.hqSynth.holding && hqGame.hqAutoplay.taps >= 5, 60000);
  const record = await page.evaluate(() => hqGame.hqSynth.record);
  const notes = record.filter((m) => m.status === 0x90 && m.b > 0);
  assert.deepEqual(notes.filter((m) => m.fate === "dropped").map((m) => m.sequence), [], "notes lost");
  // The notes that waited reached the synthesizer in order, ahead of everything sent after it was ready.
  const applied = record.filter((m) => m.fate === "applied");
  assert.ok(applied.some((m) => m.status === 0x90 && m.b > 0), "no note waited for the synthesizer");
  const sequences = record.filter((m) => m.fate !== "queued").map((m) => m.sequence);
  assert.deepEqual(sequences, [...sequences].sort((a, b) => a - b), "out of order");
  assert.deepEqual(realErrors(page), []);
  await page.close();
});
