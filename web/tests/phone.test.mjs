// What a phone's browser does to a page that a desktop's seldom does, shown in headless Chromium: gestures
// that would zoom, scroll or select in an ordinary page; installing it as an app; it drops
// the WebGL context of a page in the background and gives it back later (the game must draw again, not stay
// black); it hides or freezes a page without asking and may close it after a pagehide with no
// visibilitychange before it (iOS), so what the player did must be written out then; and a store that never
// answers (WebKit holding the database for a frozen earlier page) must not keep the page loading for ever;
// and a whole session played as a phone player would (the phone tool's), step by step.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";

import {gestureStyles, openGame, probe, startBrowser, waitFor} from "./browser.mjs";
import {session as phoneSession} from "../tools/phone.mjs";

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session?.close(); });

// The mean level (0-255) of the page's picture, and the share of its pixels brighter than black (40).
async function picture(page) {
  const shot = await page.screenshot({encoding: "base64"});
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], {type: "image/png"}));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let sum = 0;
    let lit = 0;
    for (let i = 0; i < data.length; i += 4) {
      const level = (data[i] + data[i + 1] + data[i + 2]) / 3;
      sum += level;
      if (level > 40) ++lit;
    }
    return {mean: sum / (data.length / 4), lit: lit / (data.length / 4)};
  }, shot);
}

test("a WebGL context lost in the background and given back draws the game again", async () => {
  const page = await openGame(session);
  await waitFor(page, () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).guideShown === true, 60000);
  const before = await picture(page);
  assert.ok(before.lit > 0.01, `the tutorial drew nothing before the loss: ${JSON.stringify(before)}`);
  await page.evaluate(() => {
    globalThis.hqLoseContext = document.getElementById("canvas").getContext("webgl").getExtension("WEBGL_lose_context");
    hqLoseContext.loseContext();
  });
  await waitFor(page, () => document.getElementById("canvas").getContext("webgl").isContextLost());
  await page.evaluate(() => hqLoseContext.restoreContext());
  await waitFor(page, () => !document.getElementById("canvas").getContext("webgl").isContextLost(), 10000);
  // A few frames for the textures to come back from their files.
  await page.evaluate(() => new Promise((resolve) => {
    let frames = 0;
    const tick = () => (++frames >= 30 ? resolve() : requestAnimationFrame(tick));
    requestAnimationFrame(tick);
  }));
  const again = await picture(page);
  assert.ok(again.lit > before.lit * 0.7 && again.mean > before.mean * 0.7,
            `after the context came back: ${JSON.stringify(again)}, before the loss: ${JSON.stringify(before)}`);
  assert.equal((await probe(page)).scene, "game");
  await page.close();
});

// A change only the page's own leaving writes out: a file of the player's data that the game does not
// watch. Each way a phone takes a page away, then a fresh read of the store.
const storedFile = () => new Promise((resolve) => {
  const request = indexedDB.open("/data");
  request.onsuccess = () => {
    const read = request.result.transaction("FILE_DATA").objectStore("FILE_DATA").get("/data/left.txt");
    read.onsuccess = () => resolve(read.result ? new TextDecoder().decode(read.result.contents) : "");
    read.onerror = () => resolve("");
  };
  request.onerror = () => resolve("");
});
const leavings = [
  ["a pagehide with no visibilitychange before it (iOS closing the page)",
   (page) => page.evaluate(() => dispatchEvent(new PageTransitionEvent("pagehide", {persisted: false})))],
  ["a freeze (the browser stopping a page in the background)", async (page) => {
    const cdp = await page.createCDPSession();
    await cdp.send("Page.setWebLifecycleState", {state: "frozen"});
    await cdp.send("Page.setWebLifecycleState", {state: "active"});
  }],
];
for (const [how, leave] of leavings) {
  test(`the player's data is written out on ${how}`, async () => {
    const page = await openGame(session);
    await waitFor(page, () => hqGame.hqStorage && hqGame.hqStorage.persistent && !hqGame.hqStorage.busy, 30000);
    await page.evaluate(() => hqGame.FS.writeFile("/data/left.txt", "kept"));
    await leave(page);
    await waitFor(page, async (read) => (await eval(read)()) === "kept", 10000, `(${storedFile})`);
    await page.close();
  });
}

test("a store that never answers does not keep the page loading: the game starts and says so", async () => {
  const page = await openGame(session, "", {
    prepare: (p) => p.evaluateOnNewDocument(() => {
      // An open request that never succeeds, fails or is blocked.
      IDBFactory.prototype.open = () => ({result: null, error: null});
    }),
  });
  await waitFor(page, () => JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).guide === true, 60000);
  assert.match(await page.evaluate(() => document.getElementById("notice").textContent),
               /saved progress cannot be read now/);
  // Nothing is written over what the store may hold.
  assert.equal(await page.evaluate(() => hqGame.hqStorage.persistent), false);
  await page.close();
});

test("the page takes none of the browser's gestures: no zoom, scroll, bounce, selection or long-press menu", async () => {
  const page = await openGame(session);
  for (const [element, style] of Object.entries(await page.evaluate(gestureStyles))) {
    assert.deepEqual([style.touchAction, style.userSelect, style.overscroll], ["none", "none", "none"], element);
  }
  // Nor may the viewport zoom (Android's browsers honour this; iOS Safari ignores it, hence touch-action).
  assert.match(await page.evaluate(() => document.querySelector('meta[name="viewport"]').content),
               /width=device-width.*user-scalable=no/);
  await page.close();
});

test("the page is an installable web app, full screen and upright, with icons from the game's art", async () => {
  // In the browser's own profile: nothing installs from a private window.
  const page = await openGame(session, "", {context: session.browser.defaultBrowserContext()});
  const cdp = await page.createCDPSession();
  const {installabilityErrors} = await cdp.send("Page.getInstallabilityErrors");
  assert.deepEqual(installabilityErrors, []);
  const manifest = await page.evaluate(async () => (await fetch("app.webmanifest")).json());
  assert.equal(manifest.display, "fullscreen");
  assert.equal(manifest.orientation, "portrait");
  // Every icon it names, and iOS's home-screen icon, is a picture of the size it says.
  const icons = [...manifest.icons, {src: "apple-touch-icon.png", sizes: "180x180"}];
  const sizes = await page.evaluate(async (list) => Promise.all(list.map(async (icon) => {
    const bitmap = await createImageBitmap(await (await fetch(icon.src)).blob());
    return `${bitmap.width}x${bitmap.height}`;
  })), icons);
  assert.deepEqual(sizes, icons.map((icon) => icon.sizes));
  assert.ok(icons.some((icon) => icon.purpose === "maskable"), "no icon a launcher may cut to its shape");
  assert.equal(await page.evaluate(() => document.querySelector('link[rel="apple-touch-icon"]')?.getAttribute("href")),
               "apple-touch-icon.png");
  await page.close();
});

// A whole session as a phone player has it (web/tools/phone.mjs: a phone's screen, touch only, the processor
// slowed four times): the tutorial by touch into the first song and its results, home by the results' button,
// a preview, the list scrolled, a song from its PLAY button, a reload, a song that needs the full SoundFont,
// the tab closed and the game opened again. What it checks is where each step lands, not how fast.
test("a whole session on an emulated phone, by touch on a slowed processor, reaches every step", {timeout: 900000}, async () => {
  const found = await phoneSession({slowdown: 4, songSeconds: 8});
  assert.equal(found.tutorialPassed, true, "the tutorial was lost");
  assert.equal(found.firstResults, "results", "no results after the first song");
  assert.equal(found.home, "home", "the results' home button did not go home");
  assert.ok(found.previewNotes > 0, "the preview played no note");
  assert.equal(found.songFromHome, "game", "PLAY did not start the song");
  assert.equal(found.secondSong, "game", "after the reload, PLAY did not start the second song");
  assert.deepEqual(found.returningWaits, [], "the returning player's song waited for its sounds");
  assert.ok(Number(found.record.split(";")[0]) > 0, `the first song's record after coming back: "${found.record}"`);
  assert.deepEqual(found.errors, []);
});
