// The web host's answers to the page's life on a phone: hiding the page (another tab, the phone locked) stops
// the song and every sound and showing it plays on; a returning player's songs never wait for their sounds;
// the back key and the browser's back gesture close the game from its home screen and do nothing in a song;
// turning the phone refits the picture, and touches still land on the tiles where they are drawn.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";

import {audioTap, openGame, phone, play, probe, startBrowser, waitFor} from "./browser.mjs";

let session;
// A player who has passed the tutorial, so that the page opens on the home screen.
let player;

// Page-side checks of the game's probe (false until the game runs).
const scene = (name) => `globalThis.hqGame?._hq_web_probe && JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene === "${name}"`;
const playing = () => {
  if (!globalThis.hqGame?._hq_web_probe) return false;
  const state = JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe()));
  return state.scene === "game" && state.started && !state.over && state.score > 0 &&
         hqGame.hqAudioContext.state === "running";
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

before(async () => {
  session = await startBrowser();
  player = await session.browser.createBrowserContext();
  const page = await openGame(session, "", {context: player});
  await waitFor(page, () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).guide === true);
  await play(page, (s) => s.scene === "game" && s.guide === false);
  await waitFor(page, () => /key="has_guided">true</.test(new TextDecoder().decode(
    hqGame.FS.readFile("/data/settings.xml"))) && !hqGame.hqStorage.busy, 10000);
  await page.close();
});
after(async () => {
  await player?.close();
  await session?.close();
});

// Another tab in front hides the page, as the phone's home button or its lock would.
async function hide(page) {
  const other = await page.browserContext().newPage();
  await other.bringToFront();
  await waitFor(page, () => document.hidden);
  return other;
}

async function show(page, other) {
  await page.bringToFront();
  await other.close();
  await waitFor(page, () => !document.hidden);
}

test("a hidden page stops the song and its sound; shown again, the song plays on", async () => {
  const page = await openGame(session, "song=1&autoplay", {context: player});
  await waitFor(page, playing, 60000);
  const other = await hide(page);
  await waitFor(page, () => {
    const state = JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe()));
    return !state.started && hqGame.hqAudioContext.state === "suspended";
  }, 10000);
  const held = (await probe(page)).score;
  await sleep(1000);
  assert.equal((await probe(page)).score, held, "the score went on while the page was hidden");

  await show(page, other);
  // The game counts in again before the song goes on (a second after the page is back).
  await waitFor(page, (score) => {
    const state = JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe()));
    return state.started && state.score > score && hqGame.hqAudioContext.state === "running";
  }, 30000, held);
  await page.close();
});

test("the home screen's music stops while the page is hidden and plays again when it is shown", async () => {
  const page = await openGame(session, "", {context: player, prepare: (p) => p.evaluateOnNewDocument(audioTap)});
  await waitFor(page, scene("home"), 60000);
  await waitFor(page, () => hqTap.level("music") > 0.01, 30000);
  const other = await hide(page);
  await waitFor(page, () => hqGame.hqAudioContext.state === "suspended" && hqGame.hqAudio.music.paused, 10000);
  await show(page, other);
  await waitFor(page, () => hqGame.hqAudioContext.state === "running" && !hqGame.hqAudio.music.paused &&
                            hqTap.level("music") > 0.01, 30000);
  await page.close();
});

// A returning player (saved progress: the page opens at home) may pick any song at once. Song 2's pad
// (channel 4, program 71) is not in the tutorial's small SoundFont: a first visit's song 2 waits under
// "Loading sounds" until the full font is in. A returning player's page fetches the full font first and loads it
// while the game's code starts, so no song waits for it, in the audio worklet or on the page's thread.
for (const node of ["worklet", "script"]) {
  test(`a returning player's songs do not wait for their sounds (synthesizer in the ${node})`, async () => {
    const page = await openGame(session, "song=2&autoplay=8&record-midi" + (node === "script" ? "&synth-node=script" : ""), {
      context: player,
      prepare: (p) => p.evaluateOnNewDocument(() => {
        globalThis.soundsShown = false;
        addEventListener("DOMContentLoaded", () => {
          const box = document.getElementById("sounds");
          if (!box) return;
          new MutationObserver(() => { soundsShown ||= box.style.display === "flex"; })
            .observe(box, {attributes: true, attributeFilter: ["style"]});
        });
      }),
    });
    await waitFor(page, () => hqGame.hqAutoplay && hqGame.hqAutoplay.taps >= 5, 60000);
    const state = await page.evaluate(async () => ({
      node: hqGame.hqSynth.node, fonts: hqGame.hqSynth.fonts, loads: hqGame.hqSynth.loads,
      pad: await hqGame.hqSynth.channelFont(3), record: hqGame.hqSynth.record, shown: soundsShown,
      firstBytes: hqGame.hqTiming.firstBytes,
      fullSize: await fetch("manifest.json").then((r) => r.json()).then((m) => m.soundfont.packedSize || m.soundfont.size),
    }));
    assert.equal(state.node, node);
    // One font, the full one, fetched before the game started and loaded outside any song.
    assert.ok(state.firstBytes >= state.fullSize, JSON.stringify([state.firstBytes, state.fullSize]));
    assert.equal(state.fonts.length, 1);
    assert.deepEqual(state.loads.map((l) => [l.first, l.inSong, l.held]), [[true, false, false]]);
    assert.equal(state.pad, state.fonts[0]);
    // Nothing of the song waited: no notice, no message held, every note played as it was sent.
    assert.equal(state.shown, false, "the \"Loading sounds\" notice was shown");
    assert.deepEqual(state.record.filter((m) => m.held || m.fate === "held" || m.fate === "dropped")
      .map((m) => m.sequence), [], "messages that waited or were lost");
    assert.ok(state.record.some((m) => m.status === 0x90 && m.b > 0 && m.channel === 3 && m.fate === "played"),
              "the pad played no note");
    await page.close();
  });
}

test("the back key closes the game from its home screen, and the page goes back where the player came from", async () => {
  const ways = [
    ["Escape", (page) => page.keyboard.press("Escape")],
    ["the browser's back gesture", (page) => page.goBack()],
  ];
  for (const [name, back] of ways) {
    const page = await openGame(session, "", {context: player});
    await waitFor(page, scene("home"), 60000);
    await back(page);
    await waitFor(page, () => location.href === "about:blank", 10000).catch(() => {
      throw new Error(`${name} did not close the game`);
    });
    await page.close();
  }
});

test("in a song the back key and the back gesture are ignored, and the page stays", async () => {
  const page = await openGame(session, "song=1&autoplay", {context: player});
  await waitFor(page, playing, 60000);
  const url = page.url();
  await page.keyboard.press("Escape");
  await page.evaluate(() => history.back());
  await sleep(1000);
  const state = await probe(page);
  assert.equal(state.scene, "game");
  assert.equal(state.started, true, JSON.stringify(state));
  assert.equal(page.url(), url);
  // The page took its history entry back, so a later back gesture reaches the game again.
  assert.equal(await page.evaluate(() => history.state && history.state.hq), "game");
  await page.close();
});

// Where a design point is on the page when the design fills the canvas as large as it fits, centred (the
// view's "show all" fit), worked out here rather than asked of the game.
function cssOf(design, viewport, point) {
  const scale = Math.min(viewport.width / design.width, viewport.height / design.height);
  const left = (viewport.width - design.width * scale) / 2;
  const top = (viewport.height - design.height * scale) / 2;
  return {x: left + point.x * scale, y: top + (design.height - point.y) * scale};
}

test("turning the phone refits the picture, and touches still land on the tiles", async () => {
  const landscape = {...phone, width: phone.height, height: phone.width, isLandscape: true};
  const page = await openGame(session);
  await waitFor(page, () => {
    const state = JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe()));
    return state.guideShown && state.next;
  }, 60000);
  const design = (await probe(page)).design;
  const turns = [landscape, phone];
  for (const viewport of turns) {
    await page.setViewport(viewport);
    // The drawing buffer follows the page's size at the screen's pixel density.
    await waitFor(page, ({width, height}) => {
      const canvas = document.getElementById("canvas");
      return canvas.width === width && canvas.height === height;
    }, 10000, {width: viewport.width * viewport.deviceScaleFactor, height: viewport.height * viewport.deviceScaleFactor});
    // One tile in each position: the tap in landscape, the hold back in portrait.
    const at = (point) => cssOf(design, viewport, point);
    const last = viewport === turns[turns.length - 1];
    const {state} = await play(page, (s) => (last ? s.guide === false : !s.next || s.next.index > 0), 60000, {at});
    assert.equal(state.over, false, `a touch missed its tile in ${viewport.width} x ${viewport.height}`);
  }
  await page.close();
});

// The page's full-screen offer sits where it covers nothing of the game: on the loading page, and in the game
// only in a letter-box margin. A game that fills the page (as it does on a phone held as it started) has no
// page element over any of its corners, so a touch on the song's stars at the top right reaches the game.
test("full screen is offered off the game's picture: touches on the stars reach the game, the offer still works", async () => {
  let loadingOffer = null;
  const page = await openGame(session, "song=1&autoplay", {
    prepare: async (p) => {
      // The game's code is held back in the page until the loading page's button has been tried.
      await p.evaluateOnNewDocument(() => {
        const fetchNow = globalThis.fetch;
        let release;
        const released = new Promise((resolve) => { release = resolve; });
        globalThis.releaseCode = release;
        globalThis.fetch = function (url, ...rest) {
          if (!/harmonyquest\.wasm/.test(String(url))) return fetchNow.call(this, url, ...rest);
          return released.then(() => fetchNow.call(this, url, ...rest));
        };
      });
      (async () => {
        try {
          await p.waitForSelector("#fullscreen-loading", {visible: true, timeout: 30000});
          await p.tap("#fullscreen-loading");
          await waitFor(p, () => document.fullscreenElement !== null, 10000);
          loadingOffer = "full screen";
          await p.evaluate(() => document.exitFullscreen());
        } catch (e) {
          loadingOffer = String(e);
        }
        await p.evaluate(() => releaseCode());
      })();
    },
  });
  assert.equal(loadingOffer, "full screen", "the loading page's button");
  await waitFor(page, playing, 60000);

  // Portrait, as the game started: it fills the page, and the offer is not shown over it.
  const corners = await page.evaluate(() => {
    const w = innerWidth;
    const h = innerHeight;
    const points = {stars: [w - 40, 16], topLeft: [4, 4], topRight: [w - 4, 4], bottomLeft: [4, h - 4],
                    bottomRight: [w - 4, h - 4]};
    return Object.entries(points).filter(([, [x, y]]) => document.elementFromPoint(x, y)?.id !== "canvas")
      .map(([name]) => name);
  });
  assert.deepEqual(corners, [], "page elements over the game");
  await page.evaluate(() => {
    globalThis.canvasTouches = 0;
    document.getElementById("canvas").addEventListener("touchstart", () => ++globalThis.canvasTouches);
  });
  const width = await page.evaluate(() => innerWidth);
  await page.touchscreen.tap(width - 40, 16);
  assert.equal(await page.evaluate(() => canvasTouches), 1, "the touch on the stars did not reach the game");
  const state = await probe(page);
  assert.equal(state.over, false, JSON.stringify(state));

  // Turned, the picture keeps its shape and leaves margins at its sides: the offer is in one, and works.
  await page.setViewport({...phone, width: phone.height, height: phone.width, isLandscape: true});
  await page.waitForSelector("#fullscreen", {visible: true, timeout: 10000});
  const {button, drawnRight} = await page.evaluate(() => {
    const box = document.getElementById("fullscreen").getBoundingClientRect();
    const design = JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).design;
    const drawnWidth = design.width * innerHeight / design.height;
    return {button: {left: box.left, right: box.right}, drawnRight: (innerWidth + drawnWidth) / 2};
  });
  assert.ok(button.left >= drawnRight && button.right <= phone.height, JSON.stringify({button, drawnRight}));
  await page.tap("#fullscreen");
  await waitFor(page, () => document.fullscreenElement !== null, 10000);
  // The page hides the offer on the full-screen change event, which the browser sends after the
  // element is set: wait for it rather than look at once.
  const hidden = () => getComputedStyle(document.getElementById("fullscreen")).display === "none";
  await waitFor(page, hidden, 5000).catch(() => {});
  assert.equal(await page.evaluate(hidden), true, "the offer stays in full screen");
  await page.close();
});
