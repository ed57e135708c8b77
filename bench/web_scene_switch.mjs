// The browser build's scene-switch frames: song 1 opened from the address and lost, its results, home (a
// touch on the results' home button), song 2 (a touch on its play button), its results. Every animation-
// frame callback and every touch handler on the canvas (a touch may build a scene) is timed, and inside it
// the time in WebGL uploads, canvas text, buffer uploads and draws. Prints, per site, each switch as
// [from>to, its first frame ms, the longest frame or touch from 4 frames before to 4 after ms, canvas text
// ms and upload ms of the first frame] (VERBOSE=1: every long frame with its parts). Needs the
// built site (cmake --build --preset web) and web/'s packages (npm ci in web/).
//
//   node bench/web_scene_switch.mjs [RUNS] [SITE...]
//
// RUNS defaults to 2; SITE to build/web/site. Several sites alternate run by run.
import {openGame, siteDir, startBrowser, waitFor} from "../web/tests/browser.mjs";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
function instrument() {
  const now = () => performance.now();
  globalThis.prof = {frames: [], cur: null};
  const wrap = (proto, name, key) => {
    if (!proto || !proto[name]) return;
    const f = proto[name];
    proto[name] = function (...a) {
      const t = now();
      try { return f.apply(this, a); } finally {
        const c = prof.cur; if (c) { c[key] = (c[key] || 0) + now() - t; c[key + "N"] = (c[key + "N"] || 0) + 1; }
      }
    };
  };
  for (const P of [globalThis.WebGLRenderingContext?.prototype, globalThis.WebGL2RenderingContext?.prototype]) {
    if (P && P.texImage2D) {
      const f = P.texImage2D;
      P.texImage2D = function (...a) { const c = prof.cur; if (c && a.length >= 9) (c.sizes = c.sizes || []).push(a[3] + "x" + a[4]); return f.apply(this, a); };
    }
    wrap(P, "texImage2D", "upload"); wrap(P, "texSubImage2D", "upload"); wrap(P, "compileShader", "shader");
    wrap(P, "linkProgram", "shader"); wrap(P, "drawElements", "draw"); wrap(P, "drawArrays", "draw");
    wrap(P, "bufferData", "buffer"); wrap(P, "bufferSubData", "buffer"); wrap(P, "readPixels", "read");
    wrap(P, "getParameter", "getParam"); wrap(P, "getError", "getError"); wrap(P, "generateMipmap", "mipmap");
  }
  for (const P of [globalThis.CanvasRenderingContext2D?.prototype, globalThis.OffscreenCanvasRenderingContext2D?.prototype]) {
    wrap(P, "fillText", "tFill"); wrap(P, "measureText", "tMeasure"); wrap(P, "getImageData", "tRead"); wrap(P, "clearRect", "tClear");
  }
  // Input handlers on the canvas (a touch may build a scene) are timed as frames of their own.
  const add = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type, cb, opts) {
    if (typeof cb !== "function" || !/^(touch|mouse)/.test(type)) return add.call(this, type, cb, opts);
    return add.call(this, type, function (e) {
      const c = {at: now(), input: type}; const outer = prof.cur; prof.cur = c;
      try { return cb.call(this, e); } finally {
        c.ms = now() - c.at; prof.cur = outer;
        try { c.scene = JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene; } catch (err) {}
        if (c.ms > 5) prof.frames.push(c);
      }
    }, opts);
  };
  const raf = globalThis.requestAnimationFrame;
  if (!raf) return;
  globalThis.requestAnimationFrame = function (cb) {
    return raf.call(globalThis, (ts) => {
      const c = {at: now()}; prof.cur = c;
      try { cb(ts); } finally {
        c.ms = now() - c.at; prof.cur = null;
        try { c.scene = JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene; } catch (e) {}
        prof.frames.push(c);
      }
    });
  };
}
async function measure(root) {
  const session = await startBrowser({root});
  const page = await openGame(session, "song=1&autoplay=3", {prepare: (p) => p.evaluateOnNewDocument(instrument)});
  const scene = (n) => `globalThis.hqGame?._hq_web_probe && JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).scene === "${n}"`;
  await waitFor(page, scene("results"), 90000);
  await sleep(2500);
  await page.touchscreen.tap(120, 652);
  await waitFor(page, scene("home"), 30000); await sleep(3000);
  await page.touchscreen.tap(285, 202);
  await waitFor(page, scene("game"), 30000); await sleep(4000);
  await waitFor(page, scene("results"), 90000); await sleep(2500);
  const frames = await page.evaluate(() => prof.frames);
  let prev = null;
  const out = [];
  for (let i = 0; i < frames.length; i++) {
    const f = frames[i];
    const switched = prev !== null && f.scene !== prev;
    const near = frames.slice(i + 1, i + 3).some((g, j) => g.scene !== frames[i + j].scene);
    if (f.ms > 25 || switched || near || f.input) {
      const parts = Object.entries(f).filter(([k]) => !["at", "ms", "scene"].includes(k)).map(([k, v]) => k + "=" + (typeof v !== "number" || k.endsWith("N") ? v : v.toFixed(1))).join(" ");
      out.push(`${i} ${prev}->${f.scene}${switched ? " SWITCH" : ""} ${f.ms.toFixed(1)} ms  ${parts}`);
    }
    prev = f.scene;
  }
  if (process.env.VERBOSE) console.log(out.join("\n"));
  const text = (f) => ["tFill", "tMeasure", "tRead", "tClear"].reduce((sum, k) => sum + (f[k] || 0), 0);
  // Each switch: its first frame, and the longest animation frame or touch from 4 before it to 4 after
  // (a scene may be built in the frame before the one that shows it, or by a touch between them).
  const pick = [];
  for (let i = 1; i < frames.length; i++) {
    const f = frames[i];
    if (f.input || f.scene === frames[i - 1].scene) continue;
    let before = i - 1;
    for (let n = 0; before > 0 && (n < 4 || frames[before].input); before--) if (!frames[before].input) n++;
    const near = frames.slice(Math.max(0, before), i + 5);
    const worst = near.reduce((a, g) => (g.ms > a.ms ? g : a));
    pick.push([frames[i - 1].scene + ">" + f.scene, f, worst]);
  }
  console.log(JSON.stringify({site: root, frames: pick.map(([k, f, w]) => [k, Math.round(f.ms), Math.round(w.ms), +text(f).toFixed(1), +(f.upload || 0).toFixed(1)])}));
  await page.close(); await session.close();
}

const runs = Number(process.argv[2] || 2);
const sites = process.argv.length > 3 ? process.argv.slice(3) : [siteDir];
for (let i = 0; i < runs; i++) for (const root of sites) await measure(root);
