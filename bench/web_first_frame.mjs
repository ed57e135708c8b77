// The browser build's first visit on localhost: bytes fetched before the first playable frame of the
// tutorial and the time to it, in a fresh browser context each run (nothing cached, no service worker).
// Needs the built site (cmake --build --preset web) and web/'s packages (npm ci in web/).
//
//   node bench/web_first_frame.mjs [RUNS]       (default 5; prints each run and the medians)
import {openGame, startBrowser, waitFor} from "../web/tests/browser.mjs";

const runs = Number(process.argv[2] || 5);
const session = await startBrowser();
const results = [];
try {
  for (let i = 0; i < runs; ++i) {
    // The longest frame from the start of the page to the first playable frame: what decoding the sheets on
    // the main thread costs the loading scene.
    const page = await openGame(session, "", {
      prepare: (p) => p.evaluateOnNewDocument(() => {
        let last = 0;
        globalThis.hqLongestFrame = 0;
        const tick = (now) => {
          if (globalThis.hqGame?.hqTiming?.started && !globalThis.hqGame.hqTiming.playable && last)
            globalThis.hqLongestFrame = Math.max(globalThis.hqLongestFrame, now - last);
          last = now;
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    });
    await waitFor(page, () => {
      const state = JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe()));
      if (state.guide && state.next && !hqGame.hqTiming.playable) hqGame.hqTiming.playable = performance.now();
      return Boolean(hqGame.hqTiming.playable);
    }, 60000);
    const r = await page.evaluate(() => {
      const t = hqGame.hqTiming;
      const bytes = performance.getEntriesByType("resource").filter((e) => e.responseEnd <= t.playable)
        .reduce((n, e) => n + (e.encodedBodySize || 0), 0);
      return {bytes, first: t.firstBytes, fetched: t.fetched, started: t.started, playable: t.playable,
              longest: globalThis.hqLongestFrame, synth: hqGame.hqSynth.ready};
    });
    results.push(r);
    console.log(`run ${i + 1}: ${(r.first / 1048576).toFixed(2)} MB needed before the start, ` +
                `${(r.bytes / 1048576).toFixed(2)} MB fetched by the first playable frame; ` +
                `fetched at ${r.fetched.toFixed(0)} ms, game running at ${r.started.toFixed(0)} ms, ` +
                `first tile playable at ${r.playable.toFixed(0)} ms (synthesizer ready: ${r.synth}); ` +
                `longest frame while loading ${r.longest.toFixed(0)} ms`);
    await page.close();
  }
} finally {
  await session.close();
}
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`median: ${(median(results.map((r) => r.first)) / 1048576).toFixed(2)} MB needed first, ` +
            `${(median(results.map((r) => r.bytes)) / 1048576).toFixed(2)} MB by the first playable frame, ` +
            `${median(results.map((r) => r.playable)).toFixed(0)} ms to the first playable frame, ` +
            `longest loading frame ${median(results.map((r) => r.longest)).toFixed(0)} ms`);
