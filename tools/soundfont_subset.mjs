// Makes a small SoundFont holding only the presets some MIDI files play, taken from a full General MIDI
// SoundFont: the browser build fetches it before the tutorial and the full font behind the running game.
//
//   node tools/soundfont_subset.mjs --from FULL.sf2 --out SMALL.sf2 FILE.mid...
//
// Every (bank, program) a file's channels can sound is kept (program 0 where a channel plays before any
// program change; channel 10 plays bank 128), with the instruments and samples it reaches. For the
// percussion bank only the instrument zones of the keys the files strike are kept: each key of a kit is a
// different sound. Everything else (the INFO list, generators, modulators, sample headers) is copied as it
// stands with its indices renumbered, so a note of a kept preset sounds exactly as with the full font. The
// output depends only on the inputs: the same files give the same bytes.
import fs from "node:fs";

const kPercussionBank = 128;
const kGenKeyRange = 43;
const kGenInstrument = 41;
const kGenSampleId = 53;
const kSamplePadding = 46;  // zero sample points required after every sample

function fail(message) {
  console.error("soundfont_subset: " + message);
  process.exit(1);
}

// ---- MIDI: the (bank, program) -> keys each channel can sound ----

function readVarLen(bytes, at) {
  let value = 0;
  for (let i = 0; i < 4; ++i) {
    const c = bytes[at.i++];
    value = (value << 7) | (c & 0x7f);
    if (c < 0x80) return value;
  }
  return value;
}

// Over all tracks of all files: per channel, the programs and banks it selects and the keys it strikes.
export function usedPresets(midiFiles) {
  const channels = Array.from({length: 16}, () => ({programs: new Set(), banks: new Set(), keys: new Set()}));
  for (const file of midiFiles) {
    const bytes = fs.readFileSync(file);
    if (bytes.toString("latin1", 0, 4) !== "MThd") fail(file + " is not a MIDI file");
    let at = 8 + bytes.readUInt32BE(4);
    while (at + 8 <= bytes.length) {
      const length = bytes.readUInt32BE(at + 4);
      const end = Math.min(bytes.length, at + 8 + length);
      if (bytes.toString("latin1", at, at + 4) === "MTrk") {
        const p = {i: at + 8};
        let running = 0;
        while (p.i < end) {
          readVarLen(bytes, p);
          let status = bytes[p.i];
          if (status >= 0x80) ++p.i;
          else status = running;
          if (status === 0xff) {
            ++p.i;
            const length = readVarLen(bytes, p);
            p.i += length;
            continue;
          }
          if (status === 0xf0 || status === 0xf7) {
            const length = readVarLen(bytes, p);
            p.i += length;
            continue;
          }
          if (status < 0x80) fail(file + ": running status without a status byte");
          running = status;
          const kind = status & 0xf0;
          const channel = channels[status & 0x0f];
          const a = bytes[p.i++];
          const b = kind === 0xc0 || kind === 0xd0 ? 0 : bytes[p.i++];
          if (kind === 0xc0) channel.programs.add(a);
          else if (kind === 0xb0 && a === 0) channel.banks.add(b);
          else if (kind === 0x90 && b > 0) channel.keys.add(a);
        }
      }
      at += 8 + length;
    }
  }
  const wanted = new Map();  // "bank:program" -> Set of keys
  channels.forEach((channel, number) => {
    if (channel.keys.size === 0) return;
    const banks = number === 9 ? [kPercussionBank] : [0, ...channel.banks];
    for (const bank of banks) {
      for (const program of [0, ...channel.programs]) {
        const name = bank + ":" + program;
        if (!wanted.has(name)) wanted.set(name, new Set());
        for (const key of channel.keys) wanted.get(name).add(key);
      }
    }
  });
  return wanted;
}

// ---- SoundFont reading and writing ----

function chunks(bytes, from, to) {
  const out = [];
  for (let at = from; at + 8 <= to;) {
    const id = bytes.toString("latin1", at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (at + 8 + size > to) fail(`chunk ${id} runs past its list`);
    const chunk = {id, start: at + 8, size};
    if (id === "LIST") chunk.type = bytes.toString("latin1", at + 8, at + 12);
    out.push(chunk);
    at += 8 + size + (size & 1);
  }
  return out;
}

function records(bytes, chunk, size) {
  if (chunk.size % size !== 0 || chunk.size < size) fail(`${chunk.id} has a bad size`);
  const out = [];
  for (let at = chunk.start; at < chunk.start + chunk.size; at += size) out.push(bytes.subarray(at, at + size));
  return out;
}

function chunk(id, body) {
  const header = Buffer.alloc(8);
  header.write(id, 0, "latin1");
  header.writeUInt32LE(body.length, 4);
  return Buffer.concat([header, body, Buffer.alloc(body.length & 1)]);
}

function list(type, parts) {
  return chunk("LIST", Buffer.concat([Buffer.from(type, "latin1"), ...parts]));
}

// Zones of a header list (presets or instruments): [bag index range] per header, terminal excluded.
function zonesOf(headers, bagField) {
  const out = [];
  for (let i = 0; i + 1 < headers.length; ++i) {
    out.push({first: headers[i].readUInt16LE(bagField), end: headers[i + 1].readUInt16LE(bagField)});
  }
  return out;
}

function generators(bags, gens, zone) {
  const first = bags[zone].readUInt16LE(0);
  const end = bags[zone + 1].readUInt16LE(0);
  return gens.slice(first, end);
}

function keyRange(zoneGens) {
  for (const g of zoneGens) {
    if (g.readUInt16LE(0) === kGenKeyRange) return [g[2], g[3]];
  }
  return [0, 127];
}

function terminalGen(zoneGens, oper) {
  const last = zoneGens[zoneGens.length - 1];
  return last && last.readUInt16LE(0) === oper ? last.readUInt16LE(2) : -1;
}

function touches(range, keys) {
  if (keys === null) return true;
  for (const key of keys) if (key >= range[0] && key <= range[1]) return true;
  return false;
}

export function subset(font, wanted) {
  if (font.toString("latin1", 0, 4) !== "RIFF" || font.toString("latin1", 8, 12) !== "sfbk") {
    fail("not a SoundFont 2 file");
  }
  const top = chunks(font, 12, Math.min(font.length, 8 + font.readUInt32LE(4)));
  const listOf = (type) => top.find((c) => c.id === "LIST" && c.type === type) || fail(`no ${type} list`);
  const info = listOf("INFO");
  const sdta = chunks(font, listOf("sdta").start + 4, listOf("sdta").start + listOf("sdta").size);
  const smpl = sdta.find((c) => c.id === "smpl") || fail("no sample data");
  const sm24 = sdta.find((c) => c.id === "sm24");
  const pdtaList = listOf("pdta");
  const pdta = new Map(chunks(font, pdtaList.start + 4, pdtaList.start + pdtaList.size).map((c) => [c.id, c]));
  const get = (id, size) => records(font, pdta.get(id) || fail(`no ${id} chunk`), size);
  const phdr = get("phdr", 38), pbag = get("pbag", 4), pmod = get("pmod", 10), pgen = get("pgen", 4);
  const inst = get("inst", 22), ibag = get("ibag", 4), imod = get("imod", 10), igen = get("igen", 4);
  const shdr = get("shdr", 46);

  // Which presets, preset zones, instruments (with the keys asked of them) and samples are kept.
  const presetZones = zonesOf(phdr, 24);
  const instrumentZones = zonesOf(inst, 20);
  const keptPresets = [];
  const instrumentKeys = new Map();  // instrument -> Set of keys, or null for every key
  const found = new Set();
  for (let p = 0; p < presetZones.length; ++p) {
    const name = phdr[p].readUInt16LE(22) + ":" + phdr[p].readUInt16LE(20);
    if (!wanted.has(name)) continue;
    found.add(name);
    const keys = phdr[p].readUInt16LE(22) === kPercussionBank ? wanted.get(name) : null;
    const zones = [];
    for (let z = presetZones[p].first; z < presetZones[p].end; ++z) {
      const gens = generators(pbag, pgen, z);
      const instrument = terminalGen(gens, kGenInstrument);
      if (instrument < 0) {
        if (z === presetZones[p].first) zones.push(z);  // the preset's global zone
        continue;
      }
      const range = keyRange(gens);
      if (!touches(range, keys)) continue;
      zones.push(z);
      const asked = keys === null ? null : new Set([...keys].filter((k) => k >= range[0] && k <= range[1]));
      const before = instrumentKeys.has(instrument) ? instrumentKeys.get(instrument) : new Set();
      instrumentKeys.set(instrument, before === null || asked === null ? null : new Set([...before, ...asked]));
    }
    keptPresets.push({index: p, zones});
  }
  for (const name of wanted.keys()) {
    if (!found.has(name)) console.warn(`soundfont_subset: the font has no preset ${name}; it stays silent`);
  }
  const keptInstruments = [...instrumentKeys.keys()].sort((a, b) => a - b).map((i) => {
    const keys = instrumentKeys.get(i);
    const zones = [];
    for (let z = instrumentZones[i].first; z < instrumentZones[i].end; ++z) {
      const gens = generators(ibag, igen, z);
      if (terminalGen(gens, kGenSampleId) < 0) {
        if (z === instrumentZones[i].first) zones.push(z);
        continue;
      }
      if (touches(keyRange(gens), keys)) zones.push(z);
    }
    return {index: i, zones};
  });
  const sampleSet = new Set();
  for (const i of keptInstruments) {
    for (const z of i.zones) {
      const sample = terminalGen(generators(ibag, igen, z), kGenSampleId);
      if (sample >= 0) sampleSet.add(sample);
    }
  }
  // Stereo pairs come together.
  for (const s of [...sampleSet]) {
    const type = shdr[s].readUInt16LE(44);
    if ((type & 0x8000) !== 0) fail("ROM samples are not supported");
    if ((type & 0x0e) !== 0) sampleSet.add(shdr[s].readUInt16LE(42));
  }
  const keptSamples = [...sampleSet].sort((a, b) => a - b);
  const instrumentNumber = new Map(keptInstruments.map((i, n) => [i.index, n]));
  const sampleNumber = new Map(keptSamples.map((s, n) => [s, n]));

  // Header, bag, modulator and generator lists of one level (presets or instruments).
  function level(kept, headers, bagField, bags, mods, gens, terminalOper, renumber) {
    const outHeaders = [], outBags = [], outMods = [], outGens = [];
    let genCount = 0, modCount = 0;
    const addBag = () => {
      const bag = Buffer.alloc(4);
      bag.writeUInt16LE(genCount, 0);
      bag.writeUInt16LE(modCount, 2);
      outBags.push(bag);
    };
    for (const {index, zones} of kept) {
      const header = Buffer.from(headers[index]);
      header.writeUInt16LE(outBags.length, bagField);
      outHeaders.push(header);
      for (const z of zones) {
        addBag();
        for (let m = bags[z].readUInt16LE(2); m < bags[z + 1].readUInt16LE(2); ++m) {
          outMods.push(mods[m]);
          ++modCount;
        }
        for (const g of generators(bags, gens, z)) {
          const copy = Buffer.from(g);
          if (copy.readUInt16LE(0) === terminalOper) copy.writeUInt16LE(renumber.get(copy.readUInt16LE(2)), 2);
          outGens.push(copy);
          ++genCount;
        }
      }
    }
    const terminal = Buffer.from(headers[headers.length - 1]);
    terminal.writeUInt16LE(outBags.length, bagField);
    outHeaders.push(terminal);
    addBag();
    outMods.push(mods[mods.length - 1]);
    outGens.push(gens[gens.length - 1]);
    return [outHeaders, outBags, outMods, outGens].map((l) => Buffer.concat(l));
  }
  const [ph, pb, pm, pg] = level(keptPresets, phdr, 24, pbag, pmod, pgen, kGenInstrument, instrumentNumber);
  const [ih, ib, im, ig] = level(keptInstruments, inst, 20, ibag, imod, igen, kGenSampleId, sampleNumber);

  // The kept samples, one after another, each followed by its padding of zeros.
  const pcm = [], pcm24 = [], headers = [];
  let offset = 0;
  for (const s of keptSamples) {
    const header = Buffer.from(shdr[s]);
    const start = header.readUInt32LE(20), end = header.readUInt32LE(24);
    if (end < start || end * 2 > smpl.size) fail(`sample ${s} lies outside the sample data`);
    pcm.push(font.subarray(smpl.start + start * 2, smpl.start + end * 2), Buffer.alloc(kSamplePadding * 2));
    if (sm24) pcm24.push(font.subarray(sm24.start + start, sm24.start + end), Buffer.alloc(kSamplePadding));
    const shift = (field) => header.writeUInt32LE(header.readUInt32LE(field) - start + offset, field);
    for (const field of [20, 24, 28, 32]) shift(field);
    if ((header.readUInt16LE(44) & 0x0e) !== 0) header.writeUInt16LE(sampleNumber.get(header.readUInt16LE(42)), 42);
    headers.push(header);
    offset += end - start + kSamplePadding;
  }
  headers.push(shdr[shdr.length - 1]);

  const body = [
    font.subarray(info.start - 8, info.start + info.size + (info.size & 1)),
    list("sdta", [chunk("smpl", Buffer.concat(pcm)), ...(sm24 ? [chunk("sm24", Buffer.concat(pcm24))] : [])]),
    list("pdta", [chunk("phdr", ph), chunk("pbag", pb), chunk("pmod", pm), chunk("pgen", pg), chunk("inst", ih),
                  chunk("ibag", ib), chunk("imod", im), chunk("igen", ig), chunk("shdr", Buffer.concat(headers))]),
  ];
  const riff = chunk("RIFF", Buffer.concat([Buffer.from("sfbk", "latin1"), ...body]));
  return {bytes: riff, presets: keptPresets.length, instruments: keptInstruments.length, samples: keptSamples.length};
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  const option = (name) => {
    const at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.length) fail(`${name} is missing`);
    return args.splice(at, 2)[1];
  };
  const from = option("--from");
  const out = option("--out");
  if (args.length === 0) fail("no MIDI files given");
  const result = subset(fs.readFileSync(from), usedPresets(args));
  fs.writeFileSync(out, result.bytes);
  console.log(`soundfont_subset: ${out}: ${result.presets} presets, ${result.instruments} instruments, ` +
              `${result.samples} samples, ${(result.bytes.length / 1048576).toFixed(2)} MiB`);
}
