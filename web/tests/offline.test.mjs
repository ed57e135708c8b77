// Offline play: after a first visit over a secure origin (localhost) the service worker holds every file of
// the site, so the page loads and the tutorial starts with the network gone.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";

import {phone, probe, startBrowser, waitFor} from "./browser.mjs";

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session?.close(); });

test("a visited page plays offline", async () => {
  const context = await session.browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport(phone);
    await page.goto(session.origin + "index.html");
    await waitFor(page, () => globalThis.hqGame?.hqTiming?.started, 60000);
    // The worker has installed once its cache holds the manifest's version.
    await waitFor(page, async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      if (!registration || !registration.active) return false;
      const manifest = await (await fetch("manifest.json")).json();
      return (await caches.keys()).includes("harmonyquest-" + manifest.version);
    }, 60000);
    await page.setOfflineMode(true);
    await page.reload();
    await waitFor(page, () => globalThis.hqGame?._hq_web_probe &&
                              JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe())).guide === true, 60000);
    assert.equal((await probe(page)).scene, "game");
  } finally {
    await context.close();
  }
});
