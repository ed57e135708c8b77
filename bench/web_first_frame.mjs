// The browser build's first visit on localhost: bytes fetched before the first playable frame of the
// tutorial and the time to it, in a fresh browser context each run (nothing cached, no service worker), and
// the longest frame while the game loads: up to the first playable frame, and after it while the rest of the
// package and the full SoundFont come in behind. Needs the built site (cmake --build --preset web) and web/'s
// packages (npm ci in web/).
//
//   node bench/web_first_frame.mjs [--mbit N] [RUNS] [SITE...]
//
// RUNS defaults to 5; SITE defaults to build/web/site. --mbit N lets the browser receive N megabits a second
// with 20 ms of latency (the loopback is otherwise as fast as memory, where bytes cost no time). Given several sites (an older build's copy beside
// the current one), the runs alternate between them, so a busy machine weighs on each alike, and the medians
// are printed per site with their ratios to the first.
import {openGame, siteDir, startBrowser, waitFor} from "../web/tests/browser.mjs";

const args = process.argv.slice(2);
const mbitAt = args.indexOf("--mbit");
const mbit = mbitAt >= 0 ? Number(args.splice(mbitAt, 2)[1]) : 0;
const runs = Number(args[0] || 5);
const sites = args.length > 1 ? args.slice(1) : [siteDir];

// Frame lengths seen by the page, from the game's start: before the first playable frame and after it, until
// everything is fetched.
function watchFrames() {
  let last = 0;
  globalThis.hqFrames = {loading: 0, behind: 0};
  const tick = (now) => {
    const t = globalThis.hqGame?.hqTiming;
    if (t?.started && last && !t.everything) {
      const phase = t.playable ? "behind" : "loading";
      globalThis.hqFrames[phase] = Math.max(globalThis.hqFrames[phase], now - last);
    }
    last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

async function measure(session) {
  const page = await openGame(session, "", {
    prepare: async (p) => {
      if (mbit > 0) await p.emulateNetworkConditions({download: mbit * 125000, upload: mbit * 125000, latency: 20});
      await p.evaluateOnNewDocument(watchFrames);
    },
  });
  await waitFor(page, () => {
    const state = JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe()));
    if (state.guide && state.next && !hqGame.hqTiming.playable) hqGame.hqTiming.playable = performance.now();
    return Boolean(hqGame.hqTiming.playable);
  }, 60000);
  await waitFor(page, () => hqGame.hqTiming.everything, 60000);
  const r = await page.evaluate(() => {
    const t = hqGame.hqTiming;
    const bytes = performance.getEntriesByType("resource").filter((e) => e.responseEnd <= t.playable)
      .reduce((n, e) => n + (e.encodedBodySize || 0), 0);
    return {bytes, first: t.firstBytes, fetched: t.fetched, started: t.started, playable: t.playable,
            loading: hqFrames.loading, behind: hqFrames.behind, synth: hqGame.hqSynth.ready};
  });
  await page.close();
  return r;
}

const mb = (n) => (n / 1048576).toFixed(2);
const results = sites.map(() => []);
const session = [];
try {
  for (const site of sites) {
    session.push(await startBrowser({root: site}));
  }
  for (let i = 0; i < runs; ++i) {
    for (let s = 0; s < sites.length; ++s) {
      const r = await measure(session[s]);
      results[s].push(r);
      console.log(`${sites[s]} run ${i + 1}: ${mb(r.first)} MiB needed before the start, ` +
                  `${mb(r.bytes)} MiB fetched by the first playable frame; fetched at ${r.fetched.toFixed(0)} ms, ` +
                  `game running at ${r.started.toFixed(0)} ms, first tile playable at ${r.playable.toFixed(0)} ms ` +
                  `(synthesizer ready: ${r.synth}); longest frame ${r.loading.toFixed(0)} ms before it, ` +
                  `${r.behind.toFixed(0)} ms after it while the rest loads`);
    }
  }
} finally {
  for (const s of session) await s.close();
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const keys = ["first", "bytes", "fetched", "started", "playable", "loading", "behind"];
const medians = results.map((list) => Object.fromEntries(keys.map((k) => [k, median(list.map((r) => r[k]))])));
medians.forEach((m, s) => {
  const ratio = (k) => (s > 0 && medians[0][k] > 0 ? ` (${(m[k] / medians[0][k]).toFixed(2)} x)` : "");
  console.log(`median ${sites[s]}: ${mb(m.first)} MiB needed first${ratio("first")}, ` +
              `${mb(m.bytes)} MiB by the first playable frame, ${m.playable.toFixed(0)} ms to it${ratio("playable")}, ` +
              `longest frame ${m.loading.toFixed(0)} ms before it${ratio("loading")}, ` +
              `${m.behind.toFixed(0)} ms after it${ratio("behind")}`);
});
