// Serves the browser build's site (build/web/site) as static files on a local port, printing the address
// and the ones a phone on the same network would open. Every answer says "no-cache": the browser asks again
// each time and the service worker keeps the offline copy.
//
//   node web/serve.mjs [--root DIR] [--port N] [--host ADDRESS] [--https-port N] [--tls-dir DIR]
//                      (defaults: build/web/site, 8080, 0.0.0.0, 8443, build/web/tls; --https-port 0: none)
//
// A phone opens the plain http address as a page that is not a secure context: it plays fully, but the
// browser gives it no service worker (no offline copy) and no audio worklet (the synthesizer renders on the
// page's thread). So the same site is also served over https, with a certificate made on this computer by
// openssl (a small authority of its own and the server's certificate for this computer's names and network
// addresses, remade when those change). A phone warns once that the authority is unknown; past the warning
// the page is a secure context. A phone that should trust it without a warning installs the authority's
// certificate, offered at /harmonyquest-ca.crt (docs/architecture.md says what each phone then shows).
//
// As a module, `serve({root, port, host, tls})` resolves to the running server (the tests use port 0);
// `makeCertificate(dir, names)` makes or reuses the certificate for those names and addresses.
import {execFileSync} from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import https from "node:https";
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

export const CA_PATH = "/harmonyquest-ca.crt";

export function serve({root, port = 8080, host = "0.0.0.0", tls = null, caCertificate = null}) {
  const base = path.resolve(root);
  const handler = (request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (caCertificate && name === CA_PATH) {
      response.writeHead(200, {"Content-Type": "application/x-x509-ca-cert", "Cache-Control": "no-cache"})
              .end(caCertificate);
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
  };
  const server = tls ? https.createServer(tls, handler) : http.createServer(handler);
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve(server));
  });
}

function openssl(args) {
  execFileSync("openssl", args, {stdio: ["ignore", "ignore", "pipe"]});
}

// The authority (kept once made, so a phone that trusts it goes on trusting it) and the server's certificate
// for `names` (host names and IP addresses), remade when the names change. Returns {key, cert, ca} (PEM
// text) and the authority's SHA-256 fingerprint.
export function makeCertificate(dir, names) {
  fs.mkdirSync(dir, {recursive: true});
  const file = (name) => path.join(dir, name);
  if (!fs.existsSync(file("ca.crt")) || !fs.existsSync(file("ca.key"))) {
    openssl(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "3650",
             "-keyout", file("ca.key"), "-out", file("ca.crt"),
             "-subj", `/CN=Harmony Quest on ${os.hostname()} (made on this computer)`,
             "-addext", "basicConstraints=critical,CA:TRUE,pathlen:0",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign"]);
    fs.rmSync(file("server.crt"), {force: true});
  }
  const alt = names.map((n) => (/^[\d.]+$|:/.test(n) ? "IP:" : "DNS:") + n).join(",");
  const madeFor = fs.existsSync(file("server.names")) ? fs.readFileSync(file("server.names"), "utf8") : "";
  if (!fs.existsSync(file("server.crt")) || madeFor !== alt) {
    openssl(["req", "-newkey", "rsa:2048", "-nodes", "-sha256", "-keyout", file("server.key"),
             "-out", file("server.csr"), "-subj", "/CN=Harmony Quest"]);
    // Phones take a server certificate for at most 825 days, with its names in subjectAltName.
    fs.writeFileSync(file("server.ext"), `subjectAltName=${alt}\nbasicConstraints=critical,CA:FALSE\n` +
                                         "keyUsage=critical,digitalSignature,keyEncipherment\n" +
                                         "extendedKeyUsage=serverAuth\n");
    openssl(["x509", "-req", "-in", file("server.csr"), "-CA", file("ca.crt"), "-CAkey", file("ca.key"),
             "-CAcreateserial", "-days", "825", "-sha256", "-extfile", file("server.ext"), "-out", file("server.crt")]);
    fs.writeFileSync(file("server.names"), alt);
  }
  const ca = fs.readFileSync(file("ca.crt"), "utf8");
  const fingerprint = new crypto.X509Certificate(ca).fingerprint256;
  return {key: fs.readFileSync(file("server.key")), cert: fs.readFileSync(file("server.crt")) + ca, ca, fingerprint};
}

export function lanAddresses() {
  const out = [];
  for (const list of Object.values(os.networkInterfaces())) {
    for (const a of list || []) if (a.family === "IPv4" && !a.internal) out.push(a.address);
  }
  return out;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = {};
  for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
  const here = path.dirname(fileURLToPath(import.meta.url));
  const root = args.root || path.join(here, "..", "build", "web", "site");
  const host = args.host || "0.0.0.0";
  const lan = lanAddresses();
  let tls = null;
  const httpsPort = Number(args["https-port"] ?? 8443);
  if (httpsPort) {
    try {
      tls = makeCertificate(args["tls-dir"] || path.join(root, "..", "tls"),
                            ["localhost", os.hostname(), "127.0.0.1", ...lan]);
    } catch (e) {
      console.log(`No https address: the certificate could not be made with openssl (${e.message.split("\n")[0]}).`);
    }
  }
  const server = await serve({root, port: Number(args.port || 8080), host, caCertificate: tls && tls.ca});
  const {port} = server.address();
  const secure = tls ? await serve({root, port: httpsPort, host, tls}) : null;
  console.log(`Harmony Quest is served at http://localhost:${port}/`);
  for (const address of lan) {
    console.log(`On a phone on the same network: http://${address}:${port}/`);
    if (secure) console.log(`  or https://${address}:${httpsPort}/ (the synthesizer on its own thread; offline play too once the phone trusts the certificate)`);
  }
  if (secure) {
    console.log("The https address's certificate was made on this computer, so the phone warns that it does not know");
    console.log("who vouches for it: go on past the warning, or install the authority it was made with from");
    console.log(`http://<address>:${port}${CA_PATH} (SHA-256 ${tls.fingerprint}) and trust it.`);
  }
  console.log("Stop with Ctrl+C.");
}
