// A session on an emulated phone: Chromium with a phone's screen (393 x 851 points at 2.75 device pixels,
// touch only, a phone's user agent) and its processor slowed down (4 times by default), playing the
// tutorial and then a song with touch events as a player's fingers would, screenshots along the way and
// the frame times the page saw. For looking at the game as a phone shows it; not a test.
//
//   node web/tools/phone.mjs [--out DIR] [--slowdown N] [--song-seconds S]
//
// Needs the built site (cmake --build --preset web) and Chromium, as the page's tests do.
import fs from "node:fs";
import path from "node:path";

import {openGame, play, probe, startBrowser, waitFor} from "../tests/browser.mjs";

const args = {out: "phone-session", slowdown: "4", "song-seconds": "40"};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
fs.mkdirSync(args.out, {recursive: true});

const phone = {width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true};
const userAgent = "Mozilla/5.0 (Linux; Android 13; Phone) AppleWebKit/537.36 (KHTML, like Gecko) " +
                  "Chrome/120.0 Mobile Safari/537.36";

// Frame times as the page sees them (animation frames), kept from the moment it loads.
function watchFrames() {
  const times = [];
  let last = 0;
  const tick = (now) => {
    if (last) times.push(now - last);
    last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  globalThis.hqFrameTimes = times;
}

function frameSummary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] || 0;
  return {frames: times.length, median: at(0.5).toFixed(1), p95: at(0.95).toFixed(1),
          longest: (sorted[sorted.length - 1] || 0).toFixed(1),
          over33ms: (100 * times.filter((t) => t > 33.4).length / Math.max(1, times.length)).toFixed(1) + " %"};
}

const session = await startBrowser();
let shot = 0;
const report = [];
async function screenshot(page, name) {
  const file = path.join(args.out, `${String(++shot).padStart(2, "0")}-${name}.png`);
  await page.screenshot({path: file});
  report.push(`screenshot ${file}: ${JSON.stringify(await probe(page))}`);
}

try {
  const started = Date.now();
  const page = await openGame(session, "", {
    viewport: phone,
    prepare: async (p) => {
      await p.setUserAgent(userAgent);
      await p.emulateCPUThrottling(Number(args.slowdown));
      await p.evaluateOnNewDocument(watchFrames);
      p.on("pageerror", (e) => report.push(`page error: ${e.stack || e}`));
    },
  });
  report.push(`page started after ${((Date.now() - started) / 1000).toFixed(1)} s ` +
              `(${JSON.stringify(await page.evaluate(() => hqGame.hqTiming))})`);
  await waitFor(page, () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).guideShown === true, 120000);
  await screenshot(page, "tutorial");
  const tutorial = await play(page, (s) => s.scene === "game" && s.guide === false, 180000);
  report.push(`tutorial: ${JSON.stringify(tutorial.stats)}, lost: ${tutorial.state.over}`);
  report.push(`frames through the tutorial: ${JSON.stringify(frameSummary(await page.evaluate(() => hqFrameTimes)))}`);
  await page.evaluate(() => { hqFrameTimes.length = 0; });
  await screenshot(page, "after-tutorial");

  // Back on the home screen the next time, then the first song, played by touch.
  await page.reload();
  await waitFor(page, () => globalThis.hqGame?.hqTiming?.started &&
                            JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene === "home", 120000);
  await new Promise((resolve) => setTimeout(resolve, 3000));
  await screenshot(page, "home");
  await page.goto(page.url() + "&song=1");
  await waitFor(page, () => globalThis.hqGame?.hqTiming?.started &&
                            JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).started === true, 120000);
  await page.evaluate(() => { hqFrameTimes.length = 0; });
  const until = Date.now() + Number(args["song-seconds"]) * 1000;
  const ended = (s) => s.scene !== "game" || s.over || Date.now() > until;
  const timeout = Number(args["song-seconds"]) * 1000 + 60000;
  const first = await play(page, (s) => ended(s) || s.score >= 30, timeout);
  await screenshot(page, "song-playing");
  const song = first.state.score >= 30 && !ended(first.state) ? await play(page, ended, timeout) : first;
  await screenshot(page, "song-end");
  const touched = song === first ? first.stats
                                 : Object.fromEntries(Object.keys(first.stats).map((k) => [k, first.stats[k] + song.stats[k]]));
  report.push(`song 1 by touch: ${JSON.stringify(touched)}, state ${JSON.stringify(song.state)}`);
  report.push(`frames through the song: ${JSON.stringify(frameSummary(await page.evaluate(() => hqFrameTimes)))}`);
  await page.close();
} finally {
  await session.close();
  console.log(report.join("\n"));
}
