// Offline play: every file of the site is cached under the version in manifest.json. Requests are answered
// from the cache first; a new version (a changed manifest) is fetched whole on the next visit, and the old
// cache is dropped once the new one is complete.
"use strict";

const PREFIX = "harmonyquest-";

async function install() {
  const manifest = await (await fetch("manifest.json", {cache: "no-cache"})).json();
  const cache = await caches.open(PREFIX + manifest.version);
  // The files the page asks for: the packed copy where there is one and the browser can unpack it.
  const canUnpack = typeof DecompressionStream === "function";
  const name = (file) => (canUnpack && file.packed) || file.path;
  const files = [...new Set(["./", "index.html", "loader.js", "app.webmanifest", "manifest.json",
                               "icon-192.png", "icon-512.png", "icon-maskable-512.png", "apple-touch-icon.png",
                               name(manifest.soundfont), name(manifest.firstSoundfont),
                               ...manifest.code.map(name), ...manifest.package.map((f) => "package/" + name(f))])];
  // Past the browser's HTTP cache, which may still hold an older version's files.
  await cache.addAll(files.map((file) => new Request(file, {cache: "no-cache"})));
  const names = await caches.keys();
  await Promise.all(names.filter((n) => n.startsWith(PREFIX) && n !== PREFIX + manifest.version)
                         .map((n) => caches.delete(n)));
}

self.addEventListener("install", (event) => {
  event.waitUntil(install().then(() => self.skipWaiting()));
});
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));
self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== "GET" || url.origin !== location.origin) return;
  if (url.pathname.endsWith("/manifest.json")) {
    // Always asked of the network when there is one: it tells a new version apart.
    event.respondWith(fetch(event.request).catch(() => caches.match(event.request, {ignoreSearch: true})));
    return;
  }
  event.respondWith(caches.match(event.request, {ignoreSearch: true}).then((hit) => hit || fetch(event.request)));
});
