#!/usr/bin/python3
"""Score compiler: turns our text scores (tools/songs/*.score) into Standard MIDI Files.

A score holds a header of "key: value" lines, a melody and a chord chart:

    id: 3                      song identifier (catalogue "id")
    index: 3                   list position (catalogue "index")
    name_en: Ode to Joy
    name_cn: 欢乐颂
    source: Ludwig van Beethoven, Symphony No. 9 (1824)
    level: 1                   difficulty level (catalogue "level")
    tempo: 90                  quarter notes per minute
    meter: 4/4
    pickup: 0                  eighths before the first full bar
    stars: 3 3                 star grades
    icon: img/song_icon/cover_1.png
    style: arpeggio            accompaniment pattern (see PATTERNS)
    band: piano bass drums flute
    melody:
      e5:2 e f g | g f e d | ...
    chords:
      C | G | C G | ...

Melody tokens are a pitch (c d e f g a b, then # or b, then the octave; octave and duration carry over) or "r"
for a rest, with ":" and the length in eighth notes (":.5" a sixteenth, ":3" a dotted quarter). Bars ("|") are
checked against the meter; lines starting with "//" are comments. A chord bar holds one or more chord symbols that share the bar equally; "-" is
silence, "%" repeats the previous chord.

The melody goes on track 1, violin (program 40) on channel 1, the first and only track that selects a string
program. Its notes are strict on/off pairs: a note-on carries the rest before it as its delta and the note-off
directly follows it with the note's length. The accompaniment tracks use programs outside the string range.
"""
import os
import re
import struct
import sys

PPQ = 480
EIGHTH = PPQ // 2
STRING_PROGRAMS = set(range(40, 52)) | {55}

NOTE_BASE = {'c': 0, 'd': 2, 'e': 4, 'f': 5, 'g': 7, 'a': 9, 'b': 11}

# General MIDI programs of the accompaniment instruments (never a string program).
INSTRUMENTS = {
    'piano': 0, 'brightpiano': 1, 'epiano': 4, 'harpsichord': 6, 'celesta': 8, 'glockenspiel': 9,
    'musicbox': 10, 'vibraphone': 11, 'marimba': 12, 'organ': 19, 'accordion': 21, 'nylon': 24,
    'steel': 25, 'bass': 32, 'fingerbass': 33, 'flute': 73, 'piccolo': 72, 'recorder': 74, 'oboe': 68,
    'clarinet': 71, 'bassoon': 70, 'horn': 60, 'trumpet': 56, 'tuba': 58, 'brass': 61, 'pan': 75,
    'choir': 52, 'koto': 107, 'dizi': 73, 'guzheng': 107, 'harmonica': 22,
}
assert not (set(INSTRUMENTS.values()) & STRING_PROGRAMS)


class ScoreError(Exception):
    pass


def parse_pitch(tok, octave):
    m = re.fullmatch(r'([a-g])([#b]?)(\d?)', tok)
    if not m:
        raise ScoreError('bad pitch %r' % tok)
    letter, acc, octs = m.groups()
    if octs:
        octave = int(octs)
    value = 12 * (octave + 1) + NOTE_BASE[letter] + (1 if acc == '#' else -1 if acc == 'b' else 0)
    return value, octave


def parse_melody(text, bar_len, pickup):
    """Returns [(start_tick, length_ticks, pitch or None)] and the bar count."""
    events = []
    t = 0
    octave = 4
    dur = 2.0
    bars = [b for b in text.split('|')]
    if bars and not bars[-1].strip():
        bars.pop()
    for bi, bar in enumerate(bars):
        bar_start = t
        for tok in bar.split():
            if ':' in tok:
                tok, d = tok.split(':')
                dur = float(d)
            ticks = round(dur * EIGHTH)
            if ticks <= 0:
                raise ScoreError('zero length at %r' % tok)
            if tok == 'r':
                events.append((t, ticks, None))
            else:
                pitch, octave = parse_pitch(tok, octave)
                events.append((t, ticks, pitch))
            t += ticks
        want = round(pickup * EIGHTH) if (bi == 0 and pickup) else bar_len
        if t - bar_start != want:
            raise ScoreError('bar %d lasts %g eighths, expected %g'
                             % (bi + 1, (t - bar_start) / EIGHTH, want / EIGHTH))
    return events, len(bars), t


CHORD_QUALITIES = {
    '': (0, 4, 7), 'm': (0, 3, 7), '7': (0, 4, 7, 10), 'maj7': (0, 4, 7, 11), 'm7': (0, 3, 7, 10),
    'dim': (0, 3, 6), 'dim7': (0, 3, 6, 9), 'aug': (0, 4, 8), 'sus4': (0, 5, 7), 'sus2': (0, 2, 7),
    '6': (0, 4, 7, 9), 'm6': (0, 3, 7, 9), '9': (0, 4, 7, 10, 14), 'add9': (0, 4, 7, 14),
}


def parse_chord(sym):
    m = re.fullmatch(r'([A-G])([#b]?)([a-z0-9]*)(?:/([A-G])([#b]?))?', sym)
    if not m:
        raise ScoreError('bad chord %r' % sym)
    root, acc, qual, bass, bacc = m.groups()
    if qual not in CHORD_QUALITIES:
        raise ScoreError('unknown chord quality %r' % sym)
    r = NOTE_BASE[root.lower()] + (1 if acc == '#' else -1 if acc == 'b' else 0)
    b = r
    if bass:
        b = NOTE_BASE[bass.lower()] + (1 if bacc == '#' else -1 if bacc == 'b' else 0)
    return r % 12, [(r + i) for i in CHORD_QUALITIES[qual]], b % 12


def parse_chords(text, bar_len, pickup, nbars):
    """Returns [(start, length, chord or None)] aligned with the melody's bars."""
    bars = [b for b in text.split('|')]
    if bars and not bars[-1].strip():
        bars.pop()
    if len(bars) != nbars:
        raise ScoreError('chord chart has %d bars, melody %d' % (len(bars), nbars))
    out = []
    t = 0
    prev = None
    for bi, bar in enumerate(bars):
        length = round(pickup * EIGHTH) if (bi == 0 and pickup) else bar_len
        syms = bar.split()
        if not syms:
            raise ScoreError('empty chord bar %d' % (bi + 1))
        step = length // len(syms)
        for i, s in enumerate(syms):
            if s == '%':
                chord = prev
            elif s == '-':
                chord = None
            else:
                chord = parse_chord(s)
            out.append((t + i * step, step if i < len(syms) - 1 else length - i * step, chord))
            prev = chord
        t += length
    return out


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


class Track:
    def __init__(self, name):
        self.events = []  # (tick, order, bytes)
        self.meta(0, 0x03, name.encode('latin-1', 'replace'))

    def add(self, tick, data, order=1):
        self.events.append((tick, order, len(self.events), bytes(data)))

    def meta(self, tick, kind, data):
        self.add(tick, bytes([0xFF, kind]) + vlq(len(data)) + data, order=0)

    def note(self, tick, length, ch, pitch, vel):
        self.add(tick, [0x90 | ch, pitch, vel], order=2)
        self.add(tick + length, [0x80 | ch, pitch, 0], order=1)

    def encode(self, end_tick):
        evs = sorted(self.events, key=lambda e: (e[0], e[1], e[2]))
        out = bytearray()
        last = 0
        for tick, _, _, data in evs:
            out += vlq(tick - last) + data
            last = tick
        out += vlq(max(0, end_tick - last)) + b'\xff\x2f\x00'
        return b'MTrk' + struct.pack('>I', len(out)) + bytes(out)


def melody_track(notes, program):
    """The melody as on/off pairs, each note-off right after its note-on."""
    tr = Track('Violin')
    ch = 0
    tr.add(0, [0xC0 | ch, program], order=0)
    tr.add(0, [0xB0 | ch, 7, 110], order=0)
    tr.add(0, [0xB0 | ch, 10, 64], order=0)
    # Events in strict file order: build the byte stream ourselves so nothing can slip between a note-on
    # and its note-off.
    seq = []
    for start, length, pitch in notes:
        if pitch is None:
            continue
        seq.append((start, [0x90 | ch, pitch, 100]))
        seq.append((start + length, [0x80 | ch, pitch, 0]))
    for i, (tick, data) in enumerate(seq):
        tr.events.append((tick, 3, 1000000 + i, bytes(data)))
    return tr


def chord_voicing(chord, low, high):
    """Chord tones between low and high (inclusive), closest voicing above low."""
    root, tones, _ = chord
    pcs = sorted(set(t % 12 for t in tones[:4]))
    out = [p for p in range(low, high + 1) if p % 12 in pcs]
    return out


def bass_note(chord, low=36):
    _, _, b = chord
    n = low + ((b - low) % 12)
    return n


def fifth_above(chord, base):
    return base + 7 if base + 7 <= 55 else base - 5


PATTERNS = ('waltz', 'arpeggio', 'march', 'ballad', 'pop', 'pentatonic', 'gallop')


def accompaniment(chords, style, band, meter, song_end):
    num, den = meter
    beat = PPQ * 4 // den
    tracks = []
    chan = 1
    for inst in band:
        if inst == 'drums':
            continue
        prog = INSTRUMENTS[inst]
        tr = Track(inst.capitalize())
        ch = chan
        chan += 1
        if ch == 9:
            ch = chan
            chan += 1
        tr.add(0, [0xC0 | ch, prog], order=0)
        role = 'bass' if inst in ('bass', 'fingerbass', 'tuba', 'bassoon') else \
            'pad' if inst in ('flute', 'clarinet', 'oboe', 'horn', 'recorder', 'choir', 'organ', 'accordion',
                              'brass', 'pan', 'harmonica', 'dizi') else 'keys'
        vol = {'bass': 96, 'pad': 62, 'keys': 84}[role]
        tr.add(0, [0xB0 | ch, 7, vol], order=0)
        tr.add(0, [0xB0 | ch, 10, {'bass': 64, 'pad': 88, 'keys': 44}[role]], order=0)
        tr.add(0, [0xB0 | ch, 91, 50], order=0)
        for start, length, chord in chords:
            if chord is None:
                continue
            if role == 'bass':
                emit_bass(tr, ch, start, length, chord, style, beat)
            elif role == 'pad':
                emit_pad(tr, ch, start, length, chord, style)
            else:
                emit_keys(tr, ch, start, length, chord, style, beat, num)
        tracks.append(tr)
    if 'drums' in band:
        tracks.append(drum_track(chords, style, beat, num, song_end))
    return tracks


def emit_bass(tr, ch, start, length, chord, style, beat):
    b = bass_note(chord)
    if style == 'gallop' and length >= 2 * beat:
        for i, t in enumerate(range(start, start + length, beat)):
            tr.note(t, beat - 20, ch, b if i % 2 == 0 else fifth_above(chord, b), 80)
    elif style in ('march', 'pop') and length >= 2 * beat:
        half = length // 2
        tr.note(start, half - 20, ch, b, 82)
        tr.note(start + half, length - half - 20, ch, fifth_above(chord, b), 74)
    else:
        tr.note(start, length - 20, ch, b, 80)


def emit_pad(tr, ch, start, length, chord, style):
    tones = chord_voicing(chord, 60, 72)
    if not tones:
        return
    top = tones[len(tones) // 2]
    tr.note(start, length - 10, ch, top, 52)


def emit_keys(tr, ch, start, length, chord, style, beat, num):
    tones = chord_voicing(chord, 52, 67)
    if style == 'waltz':
        if length >= 3 * beat:
            tr.note(start, beat - 20, ch, bass_note(chord, 48), 62)
            for k in range(1, length // beat):
                for n in tones[:3]:
                    tr.note(start + k * beat, beat - 40, ch, n, 50)
        else:
            for n in tones[:3]:
                tr.note(start, length - 20, ch, n, 52)
    elif style in ('arpeggio', 'pentatonic'):
        seq = tones[:4] if style == 'arpeggio' else tones[:3]
        if len(seq) >= 3:
            seq = [seq[0], seq[1], seq[2], seq[1]] if style == 'arpeggio' else [seq[0], seq[2], seq[1], seq[2]]
        step = PPQ // 2
        i = 0
        for t in range(start, start + length, step):
            tr.note(t, min(step, start + length - t) - 10, ch, seq[i % len(seq)], 56)
            i += 1
    elif style == 'ballad':
        for n in tones[:3]:
            tr.note(start, length - 20, ch, n, 46)
        if length >= 2 * beat:
            hi = chord_voicing(chord, 67, 79)[:2]
            for k, n in enumerate(hi):
                tr.note(start + (k + 1) * (length // 3), beat // 2, ch, n, 40)
    elif style in ('march', 'pop', 'gallop'):
        k = 0
        for t in range(start, start + length, beat):
            if k % 2 == 1 or length < 2 * beat:
                for n in tones[:3]:
                    tr.note(t, beat // 2, ch, n, 54)
            k += 1
    else:
        raise ScoreError('unknown style %r' % style)


def drum_track(chords, style, beat, num, song_end):
    tr = Track('Percussion')
    ch = 9
    tr.add(0, [0xB0 | ch, 7, 70], order=0)
    if not chords:
        return tr
    first = next((s for s, _, c in chords if c is not None), None)
    if first is None:
        return tr
    bar = beat * num
    t = first
    while t < song_end:
        tr.note(t, 60, ch, 36 if style != 'waltz' else 35, 60)  # soft kick on the bar
        for k in range(num * 2):
            tt = t + k * beat // 2
            if tt >= song_end:
                break
            if style == 'waltz':
                if k % 2 == 0 and k:
                    tr.note(tt, 40, ch, 42, 34)
            elif style in ('march', 'gallop'):
                if k % 2 == 0 and k // 2 % 2 == 1:
                    tr.note(tt, 40, ch, 38, 40)
                tr.note(tt, 40, ch, 42, 28 + (8 if k % 2 == 0 else 0))
            else:
                tr.note(tt, 40, ch, 70 if style in ('ballad', 'pentatonic') else 42, 26 + (8 if k % 2 == 0 else 0))
        t += bar
    return tr


def parse_score(path):
    head = {}
    sections = {'melody': [], 'chords': []}
    cur = None
    with open(path, encoding='utf-8') as f:
        for raw in f:
            line = raw.rstrip()
            if not line.strip() or line.lstrip().startswith('//'):
                continue
            m = re.match(r'^([a-z_]+):\s*(.*)$', line)
            if m and not line.startswith((' ', '\t')):
                key, val = m.groups()
                if key in sections:
                    cur = key
                    if val.strip():
                        sections[key].append(val)
                else:
                    head[key] = val.strip()
                    cur = None
            elif cur:
                sections[cur].append(line)
            else:
                raise ScoreError('%s: stray line %r' % (path, line))
    head['melody'] = ' '.join(sections['melody'])
    head['chords'] = ' '.join(sections['chords'])
    return head


def compile_score(path, out_dir):
    s = parse_score(path)
    try:
        num, den = (int(x) for x in s.get('meter', '4/4').split('/'))
        bar_len = num * PPQ * 4 // den
        pickup = float(s.get('pickup', '0'))
        notes, nbars, end = parse_melody(s['melody'], bar_len, pickup)
        chords = parse_chords(s['chords'], bar_len, pickup, nbars) if s['chords'] else []
    except ScoreError as e:
        raise ScoreError('%s: %s' % (path, e))
    tempo = float(s['tempo'])
    conductor = Track(s.get('name_en', 'Song'))
    # Truncated, so that the reader's whole beats per minute (60,000,000 / this, remainder dropped) is the tempo.
    conductor.meta(0, 0x51, struct.pack('>I', int(60000000 // tempo))[1:])
    conductor.meta(0, 0x58, bytes([num, {1: 0, 2: 1, 4: 2, 8: 3, 16: 4}[den], 24, 8]))
    if 'source' in s:
        conductor.meta(0, 0x01, ('Melody: ' + s['source'] + '. Arrangement: Harmony Quest.').encode('latin-1',
                                                                                                   'replace'))
    band = s.get('band', 'piano bass').split()
    tracks = [conductor, melody_track(notes, int(s.get('program', '40')))]
    tracks += accompaniment(chords, s.get('style', 'arpeggio'), band, (num, den), end)
    data = b'MThd' + struct.pack('>IHHH', 6, 1, len(tracks), PPQ)
    for tr in tracks:
        data += tr.encode(end)
    name = s.get('file', os.path.splitext(os.path.basename(path))[0]) + '.mid'
    with open(os.path.join(out_dir, name), 'wb') as f:
        f.write(data)
    pairs = sum(1 for n in notes if n[2] is not None)
    return s, 'songs/' + name, pairs, end


if __name__ == '__main__':
    out = sys.argv[1]
    for p in sys.argv[2:]:
        info, rel, pairs, _ = compile_score(p, out)
        print('%s: %d melody notes' % (rel, pairs))
