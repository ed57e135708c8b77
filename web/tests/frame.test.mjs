// The browser build draws the frame the desktop build draws: the same seed and the same fixed steps of game
// time bring both to the tutorial's first tile, waiting under the guiding hand, and the two pictures agree
// within what two different rasterisers (WebGL on SwiftShader against SDL's software renderer) and two text
// renderers (the browser's canvas against SDL_ttf) make of the same scene.
//
// The tolerance, measured on this frame: the builds differ by 1.2 levels on average (0 to 255, the worst
// channel of each pixel), 0.6 % of pixels by 16 levels or more (edges of text and of scaled sprites), and
// one pixel in a million by 64 or more. The hand half a beat on in its tap (a loading one frame longer in one
// build) moves 0.5 % of pixels by 64 or more; another seed (other lanes, another background) moves 5 % and
// the average to 14. So: at most 0.1 % of pixels 64 levels or more apart, and an average of at most 3.
// Nothing is masked. A failing run keeps both frames and their difference, and says where.
import assert from "node:assert/strict";
import {execFile} from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {after, before, test} from "node:test";
import {fileURLToPath} from "node:url";
import {promisify} from "node:util";

import {openGame, probe, startBrowser, waitFor} from "./browser.mjs";
import {tethered} from "./tether.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const desktopGame = process.env.HQ_DESKTOP_GAME ||
                    path.join(here, "..", "..", "build", "debug", "desktop", "harmonyquest");
const kFrames = 300;  // 5 s of game time: the tutorial has been waiting for its first tap for a while
const kSeed = 7;
const kFarApart = 64;
const kMaxFarShare = 0.001;
const kMaxMean = 3;
// The desktop's headless frame is its design size; a 360 x 640 phone at two device pixels per point gives
// the browser's canvas the same 720 x 1280 pixels.
const kViewport = {width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true};

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session?.close(); });

test("a frame of the tutorial matches the desktop build's same frame", {
  skip: fs.existsSync(desktopGame) ? false : `no desktop build at ${desktopGame} (cmake --build --preset debug)`,
}, async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "hq-frame-"));
  const desktopPng = path.join(work, "desktop.png");
  await promisify(execFile)(...tethered(desktopGame, [
    "--headless", "--frames", String(kFrames), "--seed", String(kSeed), "--lang", "en",
    "--data-dir", path.join(work, "data"), "--screenshot", desktopPng,
  ]), {env: {...process.env, SDL_AUDIODRIVER: "dummy"}, timeout: 300000});

  const page = await openGame(session, `frames=${kFrames}&seed=${kSeed}&language=en`, {viewport: kViewport});
  await waitFor(page, () => globalThis.hqGame && hqGame.hqLastFrame, 180000);
  const state = await probe(page);
  assert.equal(state.guide && state.guideShown, true, `the browser's frame is not the tutorial: ${JSON.stringify(state)}`);

  const result = await page.evaluate(async (desktopBase64, farApart) => {
    const bytes = Uint8Array.from(atob(desktopBase64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], {type: "image/png"}),
                                           {colorSpaceConversion: "none", premultiplyAlpha: "none"});
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    const desktop = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const web = hqGame.hqLastFrame;
    const sizes = {desktop: [bitmap.width, bitmap.height], web: [web.width, web.height]};
    if (web.width !== bitmap.width || web.height !== bitmap.height) return {sizes};
    // The worst channel's difference per pixel (alpha is not compared: the canvas is shown opaque).
    const diff = new ImageData(web.width, web.height);
    let sum = 0;
    let far = 0;
    for (let i = 0; i < desktop.length; i += 4) {
      const d = Math.max(Math.abs(desktop[i] - web.rgba[i]), Math.abs(desktop[i + 1] - web.rgba[i + 1]),
                         Math.abs(desktop[i + 2] - web.rgba[i + 2]));
      sum += d;
      if (d >= farApart) far++;
      diff.data[i] = diff.data[i + 1] = diff.data[i + 2] = Math.min(255, d * 4);
      diff.data[i + 3] = 255;
    }
    const pixels = web.width * web.height;
    // Both frames and the difference as PNGs, for a failing run to keep.
    const png = async (rgba) => {
      const out = new OffscreenCanvas(web.width, web.height);
      out.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(rgba), web.width, web.height), 0, 0);
      const data = new Uint8Array(await (await out.convertToBlob({type: "image/png"})).arrayBuffer());
      let text = "";
      for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
      return btoa(text);
    };
    return {sizes, mean: sum / pixels, farShare: far / pixels, webPng: await png(web.rgba),
            diffPng: await png(diff.data)};
  }, fs.readFileSync(desktopPng).toString("base64"), kFarApart);
  await page.close();

  assert.deepEqual(result.sizes.web, result.sizes.desktop, "the frames differ in size");
  const ok = result.farShare <= kMaxFarShare && result.mean <= kMaxMean;
  if (ok) {
    fs.rmSync(work, {recursive: true, force: true});
    return;
  }
  fs.writeFileSync(path.join(work, "web.png"), Buffer.from(result.webPng, "base64"));
  fs.writeFileSync(path.join(work, "difference.png"), Buffer.from(result.diffPng, "base64"));
  assert.fail(`the frames differ: ${(result.farShare * 100).toFixed(3)} % of pixels by ${kFarApart} levels or ` +
              `more (at most ${kMaxFarShare * 100} %), ${result.mean.toFixed(2)} levels on average (at most ` +
              `${kMaxMean}); desktop.png, web.png and difference.png are in ${work}`);
});
