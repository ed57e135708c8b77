// Puts the site together: the page (shell/), the game's code, the synthesizer's scripts, the SoundFonts (the
// tutorial's small one and the full one) and the package, with manifest.json listing every file, its size and
// whether the tutorial needs it before it starts (the patterns of tutorial-files.txt); its version is a digest
// of everything, so the service worker knows when to fetch a new copy. Files whose copy is current are not
// copied again.
//
// Files that shrink by a twentieth or more when compressed (code, scripts, SoundFonts, texts; not PNG or MP3)
// also get a gzip copy beside them ("NAME.gz", named in the manifest as `packed` with `packedSize`). The page
// fetches those and unpacks them itself, so any static server will do; nothing has to send Content-Encoding.
//
//   node assemble.mjs --code DIR --decoder DIR --package DIR --soundfont FILE --first-soundfont FILE --modules DIR --shell DIR
//                     --first FILE --out DIR
import {createHash} from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const name of ["code", "decoder", "package", "soundfont", "first-soundfont", "modules", "shell", "first", "out"]) {
  if (!args[name]) {
    console.error(`assemble: --${name} is missing`);
    process.exit(2);
  }
}

const digest = createHash("sha256");
function write(target, bytes) {
  fs.mkdirSync(path.dirname(target), {recursive: true});
  if (!fs.existsSync(target) || !fs.readFileSync(target).equals(bytes)) fs.writeFileSync(target, bytes);
}

const kPackable = /\.(wasm|js|sf2|json|plist|xml|txt|mid)$/;
const kWorthPacking = 0.95;  // the packed copy must be at most this share of the file

// Copies a file into the site; returns its manifest entry ({path, size} and, when packed, packed/packedSize).
function copy(from, to, pack = true) {
  const target = path.join(args.out, to);
  const bytes = fs.readFileSync(from);
  digest.update(to).update(bytes);
  write(target, bytes);
  const entry = {path: to, size: bytes.length};
  if (pack && kPackable.test(to)) {
    // No timestamp or name in the header (gzip's defaults in node), so the same file packs to the same bytes.
    const packed = zlib.gzipSync(bytes, {level: 9});
    if (packed.length <= bytes.length * kWorthPacking) {
      write(target + ".gz", packed);
      entry.packed = to + ".gz";
      entry.packedSize = packed.length;
    } else {
      fs.rmSync(target + ".gz", {force: true});
    }
  }
  return entry;
}

function walk(dir, base = "") {
  const out = [];
  for (const entry of fs.readdirSync(dir, {withFileTypes: true}).sort((a, b) => a.name.localeCompare(b.name))) {
    const rel = base ? `${base}/${entry.name}` : entry.name;
    if (entry.isDirectory()) out.push(...walk(path.join(dir, entry.name), rel));
    else out.push(rel);
  }
  return out;
}

// Patterns: one a line, '#' comments, '*' any run of characters but '/', '**' anything.
const patterns = fs.readFileSync(args.first, "utf8").split("\n").map((l) => l.replace(/#.*/, "").trim())
  .filter(Boolean).map((p) => new RegExp("^" + p.split("**").map((part) =>
    part.split("*").map((s) => s.replace(/[.+?^${}()|[\]\\]/g, "\\$&")).join("[^/]*")).join(".*") + "$"));

// storage.js is linked into the code itself; the page's own scripts are fetched as they stand (the loading
// page runs before anything can be unpacked).
const shell = new Map();
for (const file of fs.readdirSync(args.shell)) {
  if (file !== "storage.js") shell.set(file, copy(path.join(args.shell, file), file, file === "synth.js" || file === "image-worker.js"));
}
const code = [
  copy(path.join(args.code, "harmonyquest.wasm"), "harmonyquest.wasm"),
  copy(path.join(args.code, "harmonyquest.js"), "harmonyquest.js"),
  copy(path.join(args.modules, "js-synthesizer/externals/libfluidsynth-2.4.6.js"), "synth/libfluidsynth.js"),
  copy(path.join(args.modules, "js-synthesizer/dist/js-synthesizer.min.js"), "synth/js-synthesizer.js"),
  copy(path.join(args.modules, "js-synthesizer/dist/js-synthesizer.worklet.min.js"), "synth/js-synthesizer.worklet.js"),
  shell.get("synth.js"),
  copy(path.join(args.decoder, "imagedecoder.wasm"), "imagedecoder.wasm"),
  copy(path.join(args.decoder, "imagedecoder.js"), "imagedecoder.js"),
  shell.get("image-worker.js"),
];
copy(path.join(args.modules, "js-synthesizer/externals/LICENSE.fluidsynth.txt"), "synth/LICENSE.fluidsynth.txt", false);
copy(path.join(args.modules, "js-synthesizer/LICENSE"), "synth/LICENSE.js-synthesizer.txt", false);
const soundfont = copy(args.soundfont, "soundfont.sf2");
const firstSoundfont = copy(args["first-soundfont"], "soundfont-first.sf2");
const files = walk(args.package).map((rel) => {
  const entry = copy(path.join(args.package, rel), path.join("package", rel));
  return {...entry, path: rel, packed: entry.packed && rel + ".gz", first: patterns.some((p) => p.test(rel))};
});
const manifest = {version: digest.digest("hex").slice(0, 16), code, soundfont, firstSoundfont, package: files};
fs.writeFileSync(path.join(args.out, "manifest.json"), JSON.stringify(manifest, null, 1) + "\n");
const sent = (list) => list.reduce((n, f) => n + (f.packedSize || f.size), 0);
console.log(`site: ${files.length} package files, ${(sent(files) / 1048576).toFixed(1)} MiB sent; before the ` +
            `tutorial: ${((sent([...code, firstSoundfont]) + sent(files.filter((f) => f.first))) / 1048576)
              .toFixed(1)} MiB sent`);
