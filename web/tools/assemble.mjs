// Puts the site together: the page (shell/), the game's code, the synthesizer's scripts, the SoundFont and
// the package, with manifest.json listing every file, its size and whether the tutorial needs it before it
// starts (the patterns of tutorial-files.txt); its version is a digest of everything, so the service worker
// knows when to fetch a new copy. Files whose copy is current are not copied again.
//
//   node assemble.mjs --code DIR --package DIR --soundfont FILE --modules DIR --shell DIR --first FILE --out DIR
import {createHash} from "node:crypto";
import fs from "node:fs";
import path from "node:path";

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const name of ["code", "package", "soundfont", "modules", "shell", "first", "out"]) {
  if (!args[name]) {
    console.error(`assemble: --${name} is missing`);
    process.exit(2);
  }
}

const digest = createHash("sha256");
function copy(from, to) {
  const target = path.join(args.out, to);
  const bytes = fs.readFileSync(from);
  digest.update(to).update(bytes);
  fs.mkdirSync(path.dirname(target), {recursive: true});
  if (!fs.existsSync(target) || !fs.readFileSync(target).equals(bytes)) fs.writeFileSync(target, bytes);
  return bytes.length;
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

// storage.js is linked into the code itself.
for (const file of fs.readdirSync(args.shell)) if (file !== "storage.js") copy(path.join(args.shell, file), file);
const code = [
  {path: "harmonyquest.wasm", size: copy(path.join(args.code, "harmonyquest.wasm"), "harmonyquest.wasm")},
  {path: "harmonyquest.js", size: copy(path.join(args.code, "harmonyquest.js"), "harmonyquest.js")},
  {path: "synth/libfluidsynth.js",
   size: copy(path.join(args.modules, "js-synthesizer/externals/libfluidsynth-2.4.6.js"), "synth/libfluidsynth.js")},
  {path: "synth/js-synthesizer.js",
   size: copy(path.join(args.modules, "js-synthesizer/dist/js-synthesizer.min.js"), "synth/js-synthesizer.js")},
  {path: "synth.js", size: fs.statSync(path.join(args.shell, "synth.js")).size},
];
copy(path.join(args.modules, "js-synthesizer/externals/LICENSE.fluidsynth.txt"), "synth/LICENSE.fluidsynth.txt");
copy(path.join(args.modules, "js-synthesizer/LICENSE"), "synth/LICENSE.js-synthesizer.txt");
const soundfont = {path: "soundfont.sf2", size: copy(args.soundfont, "soundfont.sf2")};
const files = walk(args.package).map((rel) => ({
  path: rel,
  size: copy(path.join(args.package, rel), path.join("package", rel)),
  first: patterns.some((p) => p.test(rel)),
}));
const manifest = {version: digest.digest("hex").slice(0, 16), code, soundfont, package: files};
fs.writeFileSync(path.join(args.out, "manifest.json"), JSON.stringify(manifest, null, 1) + "\n");
const sum = (list) => list.reduce((n, f) => n + f.size, 0);
console.log(`site: ${files.length} package files, ${(sum(files) / 1048576).toFixed(1)} MB; before the tutorial: ` +
            `${((sum(code) + soundfont.size + sum(files.filter((f) => f.first))) / 1048576).toFixed(1)} MB`);
