// The page in the browser engines a phone runs besides Chromium's: WebKit (every iPhone's browser) through
// WebKitGTK's WebDriver and its MiniBrowser, and Gecko (Firefox on Android) through firefox-esr driven by
// puppeteer-core over WebDriver BiDi. Both draw WebGL only with a display, so a session starts an X server
// of its own (Xvfb, on a display number it picks itself).
//
// A page here answers what the shared helpers of browser.mjs ask of a page (evaluate, waitForFunction,
// touchscreen, goto, url, screenshot, close), so `play`, `probe` and `waitFor` work on it unchanged.
import {execFileSync, spawn} from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";

import puppeteer from "puppeteer-core";

import {audioTap, phone, siteDir} from "./browser.mjs";
import {serve} from "../serve.mjs";
import {removeFolder, temporaryFolder, tethered, tetheredProgram} from "./tether.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function which(name) {
  try {
    return execFileSync("which", [name], {encoding: "utf8"}).trim();
  } catch {
    return null;
  }
}

// WebKitGTK's MiniBrowser lives beside its other helper programs, under the architecture's library folder.
function findMiniBrowser() {
  if (process.env.HQ_MINIBROWSER) return process.env.HQ_MINIBROWSER;
  for (const lib of ["/usr/lib", "/usr/libexec"]) {
    for (const folder of fs.existsSync(lib) ? fs.readdirSync(lib) : []) {
      for (const api of ["webkit2gtk-4.1", "webkit2gtk-4.0", "webkitgtk-6.0"]) {
        for (const dir of [path.join(lib, folder, api), path.join(lib, api)]) {
          const file = path.join(dir, "MiniBrowser");
          if (fs.existsSync(file)) return file;
        }
      }
    }
  }
  return null;
}

// What each engine needs on this machine, or why it cannot run here (null when it can).
export function missing(engine) {
  const need = engine === "webkit" ? [["WebKitWebDriver", which("WebKitWebDriver")], ["MiniBrowser", findMiniBrowser()]]
                                   : [["firefox-esr", process.env.HQ_FIREFOX || which("firefox-esr") || which("firefox")]];
  need.push(["Xvfb", which("Xvfb")]);
  const absent = need.filter(([, found]) => !found).map(([name]) => name);
  return absent.length ? `not installed: ${absent.join(", ")} (scripts/deps.sh installs them)` : null;
}

// An X server of our own: Xvfb picks a free display number and writes it to the descriptor it is given.
async function startXvfb() {
  const child = spawn(...tethered("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"]),
                      {stdio: ["ignore", "ignore", "ignore", "pipe"]});
  const display = await new Promise((resolve, reject) => {
    let text = "";
    child.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(":" + text.trim());
    });
    child.once("exit", (code) => reject(new Error(`Xvfb stopped (${code}) before it had a display`)));
    setTimeout(() => reject(new Error("Xvfb did not start in 20 s")), 20000);
  });
  return {display, stop: () => child.kill()};
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The site with the audio tap (browser.mjs) run before the loading page's script: classic WebDriver has no
// way to run a script before a page's own. Links to the built site, with its own index.html.
function tappedSite(root) {
  const dir = temporaryFolder("hq-tapped-site-");
  for (const name of fs.readdirSync(root)) {
    if (name !== "index.html") fs.symlinkSync(path.join(root, name), path.join(dir, name));
  }
  fs.writeFileSync(path.join(dir, "hq-audio-tap.js"), `(${audioTap})();\n`);
  const page = fs.readFileSync(path.join(root, "index.html"), "utf8");
  fs.writeFileSync(path.join(dir, "index.html"),
                   page.replace('<script src="loader.js">', '<script src="hq-audio-tap.js"></script>\n<script src="loader.js">'));
  return dir;
}

// --- WebKit over the W3C WebDriver protocol (plain HTTP requests) ---

class WebDriverError extends Error {}

async function request(base, method, route, body) {
  const response = await fetch(base + route, {
    method, headers: {"Content-Type": "application/json"}, body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new WebDriverError(`${method} ${route}: ${answer.value?.error}: ${answer.value?.message}`);
  return answer.value;
}

// The page side of a synthesized touch, as a touch screen sends it: WebKitGTK's WebDriver delivers its touch
// actions as mouse events, which a phone never sends, and a desktop WebKit lets no page construct a Touch, so
// the events carry touch lists of plain objects with a Touch's fields (all the game reads of them).
function touchInPage(kind, id, x, y) {
  const fingers = (globalThis.hqFingers ||= new Map());
  const target = kind === "touchstart" ? document.elementFromPoint(x, y) : fingers.get(id)?.target;
  if (!target) return false;
  const touch = {identifier: id, target, clientX: x, clientY: y, pageX: x + scrollX, pageY: y + scrollY,
                 screenX: x, screenY: y, radiusX: 8, radiusY: 8, force: 1};
  if (kind === "touchend") fingers.delete(id);
  else fingers.set(id, touch);
  const all = [...fingers.values()];
  const event = new Event(kind, {bubbles: true, cancelable: true});
  const lists = {touches: all, targetTouches: all.filter((t) => t.target === target), changedTouches: [touch]};
  for (const [name, list] of Object.entries(lists)) {
    Object.defineProperty(event, name, {value: Object.assign([...list], {item: (i) => list[i] || null})});
  }
  target.dispatchEvent(event);
  return true;
}

class WebKitPage {
  constructor(base, driver) {
    this.base = base;  // the session's address
    this.driver = driver;
    this.errors = [];
    this.nextFinger = 1;
    this.touchscreen = {
      touchStart: async (x, y) => {
        const id = this.nextFinger++;
        await this.evaluate(touchInPage, "touchstart", id, x, y);
        return {
          move: (mx, my) => this.evaluate(touchInPage, "touchmove", id, mx, my),
          end: () => this.evaluate(touchInPage, "touchend", id, 0, 0),
        };
      },
    };
  }

  command(method, route, body) {
    return request(this.base, method, route, body);
  }

  // Runs `fn` in the page with `args` (a promise it returns is waited for).
  evaluate(fn, ...args) {
    const script = typeof fn === "function" ? `return (${fn}).apply(null, arguments);` : `return eval(arguments[0]);`;
    return this.command("POST", "/execute/sync", {script, args: typeof fn === "function" ? args : [fn]});
  }

  async waitForFunction(fn, {timeout = 30000, polling = 50} = {}, arg) {
    const until = Date.now() + timeout;
    for (;;) {
      let value = false;
      try {
        value = await this.evaluate(fn, arg);
      } catch (e) {
        if (!(e instanceof WebDriverError)) throw e;
      }
      if (value) return value;
      if (Date.now() > until) throw new Error(`waiting failed: ${timeout} ms exceeded (${String(fn).slice(0, 200)})`);
      await sleep(polling);
    }
  }

  // A tap that the browser itself delivers (a trusted input event: what lets a page start its sound).
  async tap(x, y) {
    await this.command("POST", "/actions", {actions: [{type: "pointer", id: "finger", parameters: {pointerType: "touch"},
      actions: [{type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport"},
                {type: "pointerDown", button: 0}, {type: "pointerUp", button: 0}]}]});
  }

  async goto(url) {
    this.lastUrl = url;
    await this.command("POST", "/url", {url});
  }

  async reload() {
    await this.command("POST", "/refresh", {});
  }

  url() {
    return this.lastUrl;
  }

  async screenshot({path: file}) {
    fs.writeFileSync(file, Buffer.from(await this.command("GET", "/screenshot"), "base64"));
  }

  async close() {
    await this.command("DELETE", "").catch(() => {});
    this.driver.kill();
  }
}

async function startWebKitPage({display, viewport, autoplay, profile}) {
  const port = await freePort();
  const driver = spawn(...tethered(which("WebKitWebDriver"), [`--port=${port}`]),
                       {stdio: "ignore", env: {...process.env, DISPLAY: display}});
  const base = `http://127.0.0.1:${port}`;
  // The driver answers once it listens.
  for (let tries = 0; ; tries++) {
    try {
      await request(base, "GET", "/status");
      break;
    } catch (e) {
      if (tries > 200) throw new Error("WebKitWebDriver did not answer: " + e.message);
      await sleep(50);
    }
  }
  const args = ["--automation"];
  if (autoplay) args.push("--autoplay-policy=allow");
  const session = await request(base, "POST", "/session", {capabilities: {alwaysMatch: {
    "webkitgtk:browserOptions": {binary: tetheredProgram(profile, findMiniBrowser()), args},
  }}});
  const page = new WebKitPage(`${base}/session/${session.sessionId}`, driver);
  await page.command("POST", "/timeouts", {script: 120000, pageLoad: 120000});
  // The window is sized so that its web view (the page's viewport) is the phone's.
  await page.command("POST", "/window/rect", {width: viewport.width, height: viewport.height});
  const inner = await page.evaluate(() => ({width: innerWidth, height: innerHeight}));
  await page.command("POST", "/window/rect", {width: 2 * viewport.width - inner.width,
                                               height: 2 * viewport.height - inner.height});
  return page;
}

// --- Gecko through puppeteer-core over WebDriver BiDi ---

async function startGeckoBrowser({display, profile}) {
  return puppeteer.launch({
    browser: "firefox",
    executablePath: tetheredProgram(profile, process.env.HQ_FIREFOX || which("firefox-esr") || which("firefox")),
    headless: true,
    userDataDir: profile,
    protocolTimeout: 120000,
    env: {...process.env, DISPLAY: display},
    extraPrefsFirefox: {
      // Software GL on a virtual display: Firefox keeps WebGL off on drivers it does not know.
      "webgl.force-enabled": true,
      "media.autoplay.default": 0,
      "media.autoplay.blocking_policy": 0,
    },
  });
}

// A session of one engine: `openGame(query, {tapped, autoplay})` opens a first visit's page on the game (its
// own storage) and waits for the game to start; `close()` ends everything it started.
export async function startEngine(engine, {root = siteDir} = {}) {
  const xvfb = await startXvfb();
  const roots = [root, tappedSite(root)];
  const servers = await Promise.all(roots.map((r) => serve({root: r, port: 0, host: "127.0.0.1"})));
  const origins = servers.map((s) => `http://127.0.0.1:${s.address().port}/`);
  const profile = temporaryFolder(`hq-${engine}-`);
  const gecko = engine === "gecko" ? await startGeckoBrowser({display: xvfb.display, profile}) : null;
  const pages = new Set();
  return {
    engine, display: xvfb.display,
    async openGame(query = "", {tapped = false, autoplay = true, viewport = phone, wait = true} = {}) {
      const origin = origins[tapped ? 1 : 0];
      let page;
      if (gecko) {
        const context = await gecko.createBrowserContext();
        page = await context.newPage();
        const close = page.close.bind(page);
        page.close = async () => {
          await close();
          await context.close();
        };
        page.errors = [];
        page.on("pageerror", (e) => page.errors.push(String(e)));
        page.on("console", (m) => { if (m.type() === "error") page.errors.push(m.text()); });
        await page.setViewport(viewport);
      } else {
        page = await startWebKitPage({display: xvfb.display, viewport, autoplay, profile});
      }
      pages.add(page);
      await page.goto(origin + "index.html?no-offline" + (query ? "&" + query : ""));
      if (wait) {
        await page.waitForFunction(() => globalThis.hqGame && hqGame.hqTiming && hqGame.hqTiming.started,
                                   {timeout: 60000, polling: 50});
      }
      return page;
    },
    async close() {
      for (const page of pages) await page.close().catch(() => {});
      if (gecko) await gecko.close().catch(() => {});
      await Promise.all(servers.map((s) => new Promise((resolve) => s.close(resolve))));
      xvfb.stop();
      removeFolder(profile);
      removeFolder(roots[1]);
    },
  };
}
