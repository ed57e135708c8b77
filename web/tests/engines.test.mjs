// The page's main paths in the other engines a phone's browser runs: WebKit (every iPhone's browser) and
// Gecko (Firefox on Android). In each, the page loads, the tutorial is passed by touch, its notes reach the
// synthesizer and are heard at the speakers, and a song played by the bot reaches its results, whose best
// score is still there after a reload and a new visit; the page takes none of the browser's gestures; and
// (WebKit) the sound waits for the first tap.
import assert from "node:assert/strict";
import {after, before, describe, test} from "node:test";

import {gestureStyles, inGuide, play, probe, savedRecord, waitFor} from "./browser.mjs";
import {missing, startEngine} from "./engines.mjs";

for (const engine of (process.env.HQ_ENGINES || "webkit gecko").split(" ")) {
  describe(engine, {skip: missing(engine) || false}, () => {
    let session;
    before(async () => { session = await startEngine(engine); });
    after(async () => { await session?.close(); });

    test("the tutorial is passed by touch, and its notes reach the synthesizer and the speakers", async () => {
      const page = await session.openGame("record-midi", {tapped: true});
      await waitFor(page, () => hqGame.hqSynth.ready &&
                                JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).guideShown === true, 60000);
      // A secure origin (loopback): the synthesizer renders on the audio thread.
      assert.equal(await page.evaluate(() => hqGame.hqSynth.node), "worklet");
      await play(page, (s) => s.next === undefined || s.next.index > 0, 30000);
      // Heard at the speakers where the engine plays to them here: Gecko keeps its audio suspended on a
      // machine without a sound device.
      if (engine !== "gecko") await waitFor(page, () => hqTap.level("synth") > 0.01, 10000);
      const {state} = await play(page, (s) => s.scene === "game" && s.guide === false, 120000);
      assert.equal(state.over, false, "the tutorial was lost");
      const record = await page.evaluate(() => hqGame.hqSynth.record);
      assert.ok(record.some((m) => m.status === 0x90 && m.b > 0 && m.fate === "played"), "no note-on was played");
      await waitFor(page, () => /key="has_guided">true</.test(new TextDecoder().decode(
        hqGame.FS.readFile("/data/settings.xml"))), 10000);
      await page.close();
    });

    // Reloaded, and then opened again in the same tab (a new history entry: WebKit keeps the old page frozen
    // in its back-forward cache, with any transaction it had begun; the page must not have left one).
    test("the bot plays a song to its results, and the best result survives a reload and a new visit", async () => {
      const page = await session.openGame("song=1&autoplay=20");
      await waitFor(page, () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene === "results", 90000);
      await waitFor(page, (saved) => eval(saved)().length > 0, 10000, savedRecord.toString());
      await waitFor(page, () => hqGame.hqStorage && hqGame.hqStorage.persistent && !hqGame.hqStorage.busy, 10000);
      const best = await page.evaluate(savedRecord);
      assert.ok(Number(best.split(";")[0]) > 0, `the record ${best} holds no best score`);
      const started = () => globalThis.hqGame && hqGame.hqTiming && hqGame.hqTiming.started;
      await page.reload();
      await waitFor(page, started, 30000);
      assert.equal(await page.evaluate(savedRecord), best);
      assert.equal(await page.evaluate(() => hqGame.hqStorage.persistent), true);
      await page.goto(page.url().replace("&song=1&autoplay=20", "&again"));
      await waitFor(page, started, 30000);
      assert.equal(await page.evaluate(savedRecord), best);
      assert.equal(await page.evaluate(() => hqGame.hqStorage.persistent), true, "the store did not answer");
      await page.close();
    });

    test("the page takes none of the browser's gestures: no zoom, scroll, bounce or selection", async () => {
      const page = await session.openGame("");
      const styles = await page.evaluate(gestureStyles);
      for (const [element, style] of Object.entries(styles)) {
        assert.equal(style.touchAction, "none", `${element}: ${JSON.stringify(style)}`);
        assert.equal(style.userSelect, "none", `${element}: ${JSON.stringify(style)}`);
        assert.equal(style.overscroll, "none", `${element}: ${JSON.stringify(style)}`);
        // (The long-press menu's -webkit-touch-callout is iOS's alone: WebKitGTK has no such property.)
      }
      await page.close();
    });

    // WebKit's own policy: no sound before the user's gesture (iOS Safari's too). The tap is the browser's
    // own input (WebKitGTK sends it as a mouse press and click).
    test("without a gesture the sound waits, and the first tap starts it", {skip: engine !== "webkit"}, async () => {
      const page = await session.openGame("", {autoplay: false});
      await waitFor(page, () => hqGame.hqSynth.ready &&
                                JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).guideShown === true, 60000);
      assert.equal(await page.evaluate(() => hqGame.hqAudioContext.state), "suspended");
      await page.tap(20, 700);
      await waitFor(page, () => hqGame.hqAudioContext.state === "running", 10000);
      await page.close();
    });
  });
}
