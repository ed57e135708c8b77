// The full SoundFont's arrival in the browser build: song 2 (its pad is one of the instruments the tutorial's
// SoundFont lacks) opened straight from the address and played by the bot, with the full font arriving as the
// network gives it or DELAY ms late, the synthesizer in the audio worklet and on the page's thread. Per run:
// the pad's note-ons heard on FluidSynth's stand-in (channel 4, program 71, sounded before the full font was
// in), the other notes sounded before it (from the tutorial's font: the same samples), the longest frame
// from the song's first note on, the long tasks (over 50 ms) after the game's start, and the full font's
// loads (how long each took, whether a song waited for it). Needs the built site (cmake --build --preset web)
// and web/'s packages (npm ci in web/).
//
//   node bench/web_full_font.mjs [--delay MS] [RUNS] [SITE...]
//
// RUNS defaults to 2, DELAY to 4000; SITE defaults to build/web/site. Given several sites (an older build's
// copy beside the current one) the runs alternate between them.
import {openGame, siteDir, startBrowser, waitFor} from "../web/tests/browser.mjs";

const args = process.argv.slice(2);
const delayAt = args.indexOf("--delay");
const lateBy = delayAt >= 0 ? Number(args.splice(delayAt, 2)[1]) : 4000;
const runs = Number(args[0] || 2);
const sites = args.length > 1 ? args.slice(1) : [siteDir];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function watchPage() {
  globalThis.benchFrames = [];
  const tick = (t) => {
    benchFrames.push(t);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  globalThis.benchLongTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) benchLongTasks.push([e.startTime, e.duration]);
  }).observe({type: "longtask", buffered: true});
}

// Every note-on noted with whether the full font was in when it reached the synthesizer (an older build
// applies each message as it is sent; a newer one says so in its record).
function noteSending() {
  const host = hqGame.hqSynth;
  const send = host.send;
  host.send = function (...message) {
    send.apply(this, message);
    const entry = host.record[host.record.length - 1];
    entry.fullAtSend = host.fullFontIn;
    entry.at = performance.now();
  };
}

function summary() {
  const notes = hqGame.hqSynth.record.filter((e) => e.status === 0x90 && e.b > 0);
  const heard = notes.filter((e) => e.fate === "played" || e.fate === "applied");
  const early = heard.filter((e) => (e.full !== undefined ? !e.full : !e.fullAtSend));
  const standIns = early.filter((e) => e.channel === 3).length;
  const first = Math.min(...heard.map((e) => e.at ?? Infinity));  // notes applied late carry no time
  let longest = 0;
  for (let i = 1; i < benchFrames.length; i++) {
    if (benchFrames[i - 1] >= first - 100) longest = Math.max(longest, benchFrames[i] - benchFrames[i - 1]);
  }
  return {
    notes: heard.length, standIns, otherEarly: early.length - standIns, longestFrame: Math.round(longest),
    longTasks: benchLongTasks.filter(([at]) => at >= hqGame.hqTiming.started).map(([, ms]) => Math.round(ms)),
    loads: (hqGame.hqSynth.loads || []).map((l) => `${Math.round(l.ms)} ms${l.held ? " (a song waited)" : ""}`),
  };
}

for (let run = 0; run < runs; run++) {
  for (const root of sites) {
    for (const node of ["worklet", "script"]) {
      for (const delay of [0, lateBy]) {
        const session = await startBrowser({root});
        const page = await openGame(session, "song=2&autoplay=8&record-midi" + (node === "script" ? "&synth-node=script" : ""), {
          prepare: async (p) => {
            await p.evaluateOnNewDocument(watchPage);
            await p.setRequestInterception(true);
            p.on("request", async (request) => {
              if (delay && /\/soundfont\.sf2/.test(request.url())) await sleep(delay);
              request.continue();
            });
          },
        });
        await page.evaluate(noteSending);
        await waitFor(page, () => hqGame.hqAutoplay && hqGame.hqAutoplay.taps >= 7, 90000);
        console.log(JSON.stringify({site: root, node, fontLateBy: delay, ...await page.evaluate(summary)}));
        await page.close();
        await session.close();
      }
    }
  }
}
