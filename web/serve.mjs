// Serves the browser build's site (build/web/site) as static files on a local port, printing the address
// and the one a phone on the same network would open. Every answer says "no-cache": the browser asks again
// each time and the service worker keeps the offline copy.
//
//   node web/serve.mjs [--root DIR] [--port N] [--host ADDRESS]    (defaults: build/web/site, 8080, 0.0.0.0)
//
// As a module, `serve({root, port, host})` resolves to the running server (the tests use port 0).
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import {fileURLToPath} from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".mjs": "text/javascript",
  ".json": "application/json", ".webmanifest": "application/manifest+json", ".wasm": "application/wasm",
  ".png": "image/png", ".mp3": "audio/mpeg", ".mid": "audio/midi", ".sf2": "application/octet-stream",
  ".plist": "application/xml", ".xml": "application/xml", ".txt": "text/plain; charset=utf-8",
  ".gz": "application/gzip",
};

export function serve({root, port = 8080, host = "0.0.0.0"}) {
  const base = path.resolve(root);
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (name.endsWith("/")) name += "index.html";
    const file = path.join(base, path.normalize(name));
    if (file !== base && !file.startsWith(base + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.stat(file, (error, info) => {
      if (error || !info.isFile()) {
        response.writeHead(404, {"Content-Type": "text/plain"}).end("not found\n");
        return;
      }
      response.writeHead(200, {
        "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
        "Content-Length": info.size,
        "Cache-Control": "no-cache",
      });
      if (request.method === "HEAD") response.end();
      else fs.createReadStream(file).pipe(response);
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve(server));
  });
}

function lanAddresses() {
  const out = [];
  for (const list of Object.values(os.networkInterfaces())) {
    for (const a of list || []) if (a.family === "IPv4" && !a.internal) out.push(a.address);
  }
  return out;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = {};
  for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
  const root = args.root || path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "build", "web", "site");
  const server = await serve({root, port: Number(args.port || 8080), host: args.host || "0.0.0.0"});
  const {port} = server.address();
  console.log(`Harmony Quest is served at http://localhost:${port}/`);
  for (const address of lanAddresses()) console.log(`On a phone on the same network: http://${address}:${port}/`);
  console.log("Stop with Ctrl+C.");
}
