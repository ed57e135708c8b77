#!/usr/bin/python3
"""Checks compiled songs the way the game reads them.

For each Standard MIDI File: the header, every track chunk, the melody track (the first track whose last
program change selects a string program, 40-51 or 55), the melody's note pairs counted as the game counts its
tiles, and the rules our songs keep so that every note becomes a tile of its own:
  - the melody is monophonic: each note-on is directly followed by its own note-off, and every note has a length;
  - no other track selects a string program, at least one other track has notes, a tempo event exists.
Usage: check_songs.py FILE.mid[=PAIRS] ...   (PAIRS: the expected pair count). Exit status 1 on any failure.
"""
import struct
import sys

STRING_PROGRAMS = set(range(40, 52)) | {55}


def read_vlq(data, pos):
    value = 0
    while True:
        b = data[pos]
        pos += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, pos


def read_track(data):
    """Yields (delta, status_nibble, channel, d1, d2, meta_type) for each event."""
    pos = 0
    running = None
    out = []
    while pos < len(data):
        delta, pos = read_vlq(data, pos)
        b = data[pos]
        if b & 0x80:
            status = b
            pos += 1
            if b < 0xF0:
                running = b
        else:
            if running is None:
                raise ValueError('running status without status byte')
            status = running
        hi = status >> 4
        if status == 0xFF:
            mtype = data[pos]
            length, pos = read_vlq(data, pos + 1)
            out.append((delta, 15, 15, mtype, data[pos:pos + length], 'meta'))
            pos += length
        elif status in (0xF0, 0xF7):
            length, pos = read_vlq(data, pos)
            out.append((delta, 15, status & 15, 0, b'', 'sysex'))
            pos += length
        elif hi in (12, 13):
            out.append((delta, hi, status & 15, data[pos], 0, None))
            pos += 1
        else:
            d1, d2 = data[pos], data[pos + 1]
            pos += 2
            if hi == 9 and d2 == 0:
                hi = 8
            out.append((delta, hi, status & 15, d1, d2, None))
    return out


def check(path, expected=None):
    """Returns (errors, melody pairs); check.first_bpm is the opening tempo in whole beats per minute, as the
    game reads it (the remainder dropped)."""
    errors = []
    check.first_bpm = 120
    data = open(path, 'rb').read()
    if data[:4] != b'MThd' or struct.unpack('>I', data[4:8])[0] != 6:
        return ['not a MIDI file'], 0
    fmt, ntracks, division = struct.unpack('>HHH', data[8:14])
    if fmt > 1:
        errors.append('format %d' % fmt)
    if division != 480:
        errors.append('division %d, expected 480' % division)
    pos = 14
    tracks = []
    for _ in range(ntracks):
        if data[pos:pos + 4] != b'MTrk':
            return errors + ['bad track chunk'], 0
        length = struct.unpack('>I', data[pos + 4:pos + 8])[0]
        tracks.append(read_track(data[pos + 8:pos + 8 + length]))
        pos += 8 + length
    melody = -1
    tempo_seen = False
    for i, evs in enumerate(tracks):
        program = 0
        for ev in evs:
            if ev[1] == 12:
                program = ev[3]
            if ev[5] == 'meta' and ev[3] == 0x51:
                if not tempo_seen:
                    usec = int.from_bytes(ev[4][:3], 'big')
                    check.first_bpm = 60000000 // usec if usec else 0
                tempo_seen = True
        if program in STRING_PROGRAMS and melody < 0:
            melody = i
        elif program in STRING_PROGRAMS or any(e[1] == 12 and e[3] in STRING_PROGRAMS for e in evs):
            errors.append('track %d also selects a string program' % i)
    if not tempo_seen:
        errors.append('no tempo event')
    if melody < 0:
        return errors + ['no melody track'], 0
    if not any(any(e[1] in (8, 9) for e in evs) for i, evs in enumerate(tracks) if i != melody):
        errors.append('no accompaniment')
    # The melody list and its pairs, as the game builds and counts them.
    program = 0
    mlist = []
    tick = 0
    for ev in tracks[melody]:
        tick += ev[0]
        if ev[1] == 12:
            program = ev[3]
        if ev[1] in (8, 9) and program in STRING_PROGRAMS:
            mlist.append((tick, ev))
    pairs = 0
    pending = False
    remembered = None
    for _, ev in mlist:
        if ev[1] == 9:
            remembered = (ev[2], ev[3])
            pending = True
        elif remembered == (ev[2], ev[3]):
            pairs += 1 if pending else 0
            pending = False
    # Our own rules for well-formed tiles.
    for k in range(0, len(mlist), 2):
        on = mlist[k][1]
        off = mlist[k + 1][1] if k + 1 < len(mlist) else None
        if on[1] != 9 or off is None or off[1] != 8 or off[3] != on[3]:
            errors.append('melody event %d is not a note-on followed by its note-off' % k)
            break
        if off[0] <= 0:
            errors.append('melody note %d has no length' % (k // 2))
            break
    evs = tracks[melody]
    for j, ev in enumerate(evs[:-1]):
        if ev[1] == 9 and not (evs[j + 1][1] == 8 and evs[j + 1][3] == ev[3]):
            errors.append('event after a melody note-on is not its note-off')
            break
    if expected is not None and pairs != expected:
        errors.append('%d melody pairs, score has %d' % (pairs, expected))
    return errors, pairs


if __name__ == '__main__':
    failed = False
    for arg in sys.argv[1:]:
        path, _, want = arg.partition('=')
        errs, pairs = check(path, int(want) if want else None)
        if errs:
            failed = True
            print('%s: FAIL: %s' % (path, '; '.join(errs)))
        else:
            print('%s: ok, %d melody pairs' % (path, pairs))
    sys.exit(1 if failed else 0)
