#!/usr/bin/python3
"""Renders the game's sounds: MIDI written here, played through FluidSynth with a General MIDI SoundFont,
trimmed and levelled with SoX, encoded to mp3 with LAME, then checked (no clipping, no silence).

    tools/sounds/build_sounds.py [SOUNDFONT]
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from scorec import PPQ, Track, parse_chord  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(ROOT, 'resources', 'music')
SOUNDFONT = '/usr/share/sounds/sf2/FluidR3_GM.sf2'
RATE = 44100


def smf(tracks, tempo_bpm, end_tick):
    conductor = Track('Sound')
    conductor.meta(0, 0x51, struct.pack('>I', round(60000000 / tempo_bpm))[1:])
    data = b'MThd' + struct.pack('>IHHH', 6, 1, len(tracks) + 1, PPQ)
    for tr in [conductor] + tracks:
        data += tr.encode(end_tick)
    return data


def instrument(name, ch, program, volume=100, reverb=60):
    tr = Track(name)
    tr.add(0, [0xC0 | ch, program], order=0)
    tr.add(0, [0xB0 | ch, 7, volume], order=0)
    tr.add(0, [0xB0 | ch, 91, reverb], order=0)
    return tr


# ---- the sounds ----

def click_note(pitch):
    """A short plucked bell: harp with a celesta an octave up."""
    harp = instrument('Harp', 0, 46, 110)
    harp.note(0, PPQ, 0, pitch, 100)
    bell = instrument('Celesta', 1, 8, 80)
    bell.note(0, PPQ, 1, pitch + 12, 70)
    return smf([harp, bell], 120, PPQ * 2), 0.75


def error_piano():
    """A low, soured piano cluster."""
    piano = instrument('Piano', 0, 0, 115, 40)
    for p, v in ((36, 110), (37, 100), (42, 105), (48, 90)):
        piano.note(0, PPQ * 2, 0, p, v)
    return smf([piano], 120, PPQ * 3), 1.1


def fanfare():
    """Results fanfare: a rising brass call over timpani, ending on a bright major chord."""
    tp = instrument('Trumpets', 0, 56, 105, 50)
    hn = instrument('Horns', 1, 60, 95, 50)
    tb = instrument('Trombone', 2, 57, 90, 50)
    ti = instrument('Timpani', 3, 47, 110, 40)
    gl = instrument('Glockenspiel', 4, 9, 80, 70)
    e = PPQ // 2
    call = [(0, e, 67), (e, e, 72), (2 * e, e, 76), (3 * e, 3 * e, 79), (6 * e, e, 76), (7 * e, 8 * e, 84)]
    for t, d, p in call:
        tp.note(t, d - 10, 0, p, 110)
    for t, d, p in ((0, 6 * e, 60), (6 * e, 10 * e, 67)):
        hn.note(t, d - 10, 1, p, 95)
        hn.note(t, d - 10, 1, p + 4, 90)
    tb.note(7 * e, 8 * e, 2, 48, 100)
    tb.note(7 * e, 8 * e, 2, 55, 95)
    for t in (0, 3 * e, 5 * e, 6 * e, 7 * e):
        ti.note(t, e, 3, 43 if t < 7 * e else 36, 115)
    for i, p in enumerate((84, 88, 91, 96)):
        gl.note(7 * e + i * e // 2, 2 * e, 4, p, 80)
    return smf([tp, hn, tb, ti, gl], 112, 16 * e), 3.2


HOME_TEMPO = 72
HOME_CHART = ['Fmaj7', 'Dm7', 'Bb', 'C', 'Am7', 'Dm7', 'Gm7', 'C', 'Fmaj7', 'Bb', 'Gm7', 'C']
HOME_MELODY = [  # (beat in the cycle, beats, pitch): a slow original tune over the chart
    (0, 3, 69), (3, 1, 67), (4, 2, 65), (6, 2, 69), (8, 3, 70), (11, 1, 69), (12, 4, 67),
    (16, 3, 72), (19, 1, 70), (20, 2, 69), (22, 2, 65), (24, 3, 67), (27, 1, 65), (28, 4, 64),
    (32, 3, 69), (35, 1, 72), (36, 2, 74), (38, 2, 70), (40, 3, 67), (43, 1, 69), (44, 4, 72),
]


def home_music(cycles):
    """The home loop: piano arpeggios, a soft string pad, a flute line. Written for several cycles so that the
    middle one, cut out, carries the previous cycle's tails and loops without a seam."""
    piano = instrument('Piano', 0, 0, 92, 70)
    pad = instrument('Strings', 1, 49, 60, 80)
    flute = instrument('Flute', 2, 73, 78, 80)
    bass = instrument('Bass', 3, 32, 80, 40)
    bar = 4 * PPQ
    cycle = bar * len(HOME_CHART)
    for c in range(cycles):
        base = c * cycle
        for i, sym in enumerate(HOME_CHART):
            root, tones, bass_pc = parse_chord(sym)
            t0 = base + i * bar
            voicing = sorted(set(60 + ((t - 60) % 12) if t % 12 != root else 48 + root for t in tones))
            low = 36 + (bass_pc - 36) % 12
            bass.note(t0, bar - 40, 3, low, 70)
            arp = [low + 12, voicing[0] + 12 if voicing[0] < 60 else voicing[0], voicing[1 % len(voicing)] + 12,
                   voicing[2 % len(voicing)] + 12]
            for k in range(8):
                piano.note(t0 + k * PPQ // 2, PPQ // 2 + 120, 0, arp[k % 4] if k < 4 else arp[(7 - k) % 4], 58)
            for p in sorted(set(52 + (t - 52) % 12 for t in tones))[:3]:
                pad.note(t0, bar - 10, 1, p, 46)
        for beat, beats, pitch in HOME_MELODY:
            flute.note(base + beat * PPQ, beats * PPQ - 30, 2, pitch, 72)
    return smf([piano, pad, flute, bass], HOME_TEMPO, cycles * cycle + 4 * bar), cycle


# ---- rendering ----

# SoX runs in its repeatable mode (-R): its dither is seeded, so the same sources give the same bytes.
def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def render(midi_bytes, wav, tmp, gain='0.6'):
    mid = os.path.join(tmp, 'in.mid')
    with open(mid, 'wb') as f:
        f.write(midi_bytes)
    run('fluidsynth', '-ni', '-g', gain, '-r', str(RATE), '-F', wav, SOUNDFONT, mid)


def levels(path):
    out = subprocess.run(['sox', path, '-n', 'stat'], capture_output=True, text=True).stderr
    vals = {}
    for line in out.splitlines():
        if ':' in line:
            k, v = line.split(':', 1)
            try:
                vals[k.strip()] = float(v.split()[0])
            except (ValueError, IndexError):
                pass
    return vals


def encode(wav, name):
    mp3 = os.path.join(OUT, name)
    run('lame', '--quiet', '-V', '4', '--resample', '44.1', wav, mp3)
    # Check what a player gets: the mp3 decoded again.
    back = wav + '.back.wav'
    run('lame', '--quiet', '--decode', mp3, back)
    st = levels(back)
    peak = max(abs(st.get('Maximum amplitude', 0)), abs(st.get('Minimum amplitude', 0)))
    rms = st.get('RMS     amplitude', 0)
    length = st.get('Length (seconds)', 0)
    ok = peak < 0.999 and rms > 0.01
    print('music/%-16s %5.2f s  peak %.3f  rms %.3f  %s' % (name, length, peak, rms, 'ok' if ok else 'FAIL'))
    return ok


def seamless(wav):
    """The loop's last samples must lead into its first ones: no jump beyond twice the music's own largest steps."""
    import wave
    import array
    with wave.open(wav) as w:
        ch = w.getnchannels()
        frames = w.readframes(w.getnframes())
    a = array.array('h', frames)
    steps = [abs(a[i + ch] - a[i]) for i in range(0, min(len(a) - ch, 200000), ch)]
    typical = sorted(steps)[int(len(steps) * 0.999)]
    jump = max(abs(a[k] - a[len(a) - ch + k]) for k in range(ch))
    ok = jump <= 2 * typical
    print('home loop seam: jump %d, largest usual step %d  %s' % (jump, typical, 'ok' if ok else 'FAIL'))
    return ok


def main():
    global SOUNDFONT
    if len(sys.argv) > 1:
        SOUNDFONT = sys.argv[1]
    os.makedirs(OUT, exist_ok=True)
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, 'raw.wav')
        cut = os.path.join(tmp, 'cut.wav')
        # Click-tune notes, named as the game names them (C3 is middle C).
        for name, pitch in (('e2', 52), ('g2', 55), ('a2', 57), ('c3', 60)):
            midi, length = click_note(pitch)
            render(midi, raw, tmp)
            run('sox', '-R', raw, cut, 'trim', '0', str(length), 'fade', 't', '0.003', str(length), '0.3', 'norm', '-3')
            ok &= encode(cut, name + '.mp3')
        for name, (midi, length), fade in (('error_piano.mp3', error_piano(), 0.4), ('over.mp3', fanfare(), 0.8)):
            render(midi, raw, tmp)
            run('sox', '-R', raw, cut, 'trim', '0', str(length), 'fade', 't', '0.003', str(length), str(fade), 'norm',
                '-2')
            ok &= encode(cut, name)
        midi, cycle_ticks = home_music(3)
        seconds = cycle_ticks / PPQ * 60.0 / HOME_TEMPO
        render(midi, raw, tmp, gain='0.5')
        # The middle cycle starts with the first cycle's tails and ends where the third begins: a seamless loop.
        start = int(round(seconds * RATE))
        run('sox', '-R', raw, cut, 'trim', '%ds' % start, '%ds' % start, 'norm', '-4')
        ok &= seamless(cut)
        ok &= encode(cut, 'home.mp3')
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
