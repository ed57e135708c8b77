// The tutorial's SoundFont (tools/soundfont_subset.mjs): the tutorial and the first song rendered with it
// sound exactly as with the full font, sample for sample; a song that needs other presets does not (so the
// comparison can tell); the same inputs give the same bytes. Renders with Debian's fluidsynth.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {test} from "node:test";
import {fileURLToPath} from "node:url";

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const fullFont = process.env.HQ_SOUNDFONT || "/usr/share/sounds/sf2/TimGM6mb.sf2";
const song = (name) => path.join(root, "resources", "songs", name);
const first = [song("tutorial.mid"), song("01_twinkle.mid")];

function cut(out) {
  execFileSync(process.execPath, [path.join(root, "tools", "soundfont_subset.mjs"), "--from", fullFont,
                                  "--out", out, ...first], {stdio: "pipe"});
  return fs.readFileSync(out);
}

function render(font, midi, dir) {
  const out = path.join(dir, path.basename(font) + "-" + path.basename(midi) + ".raw");
  execFileSync("fluidsynth", ["-n", "-i", "-q", "-r", "44100", "-T", "raw", "-F", out, font, midi],
               {stdio: "pipe"});
  return fs.readFileSync(out);
}

test("the tutorial's SoundFont plays the tutorial and the first song as the full one does", () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hq-sf2-"));
  try {
    const small = path.join(dir, "first.sf2");
    const bytes = cut(small);
    assert.ok(bytes.length < fs.statSync(fullFont).size / 5, `${bytes.length} bytes is not small`);
    assert.ok(cut(path.join(dir, "again.sf2")).equals(bytes), "two cuts differ");
    for (const midi of first) {
      const want = render(fullFont, midi, dir);
      assert.ok(want.length > 0);
      assert.ok(render(small, midi, dir).equals(want), path.basename(midi) + " sounds different");
    }
    assert.ok(!render(small, song("02_mary.mid"), dir).equals(render(fullFont, song("02_mary.mid"), dir)),
              "a song with other instruments sounds the same");
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
});
