#!/usr/bin/python3
"""Compiles every score in tools/songs into resources/songs, checks each file as the game reads it, and writes
the song catalogue resources/data/song_list.json and the pair manifest tools/songs/manifest.tsv (read by the
package tests). Scores without an "id" (the tutorial) are compiled and checked but not catalogued."""
import glob
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_songs  # noqa: E402
import scorec  # noqa: E402

ROOT = os.path.dirname(HERE)
RES = os.path.join(ROOT, 'resources')


def off_chord(path):
    """Melody notes of a quarter or longer that are not tones of the chord sounding where they start: a hint at
    a wrong note or chord in the score (a few passing tones are normal)."""
    s = scorec.parse_score(path)
    num, den = (int(x) for x in s.get('meter', '4/4').split('/'))
    bar_len = num * scorec.PPQ * 4 // den
    pickup = float(s.get('pickup', '0'))
    notes, nbars, _ = scorec.parse_melody(s['melody'], bar_len, pickup)
    chords = scorec.parse_chords(s['chords'], bar_len, pickup, nbars) if s['chords'] else []
    count = 0
    for start, length, pitch in notes:
        if pitch is None or length < 2 * scorec.EIGHTH:
            continue
        here = [c for c in chords if c[0] <= start < c[0] + c[1] and c[2] is not None]
        if here and pitch % 12 not in set(t % 12 for t in here[0][2][1]):
            count += 1
    return count


def main():
    out_dir = os.path.join(RES, 'songs')
    os.makedirs(out_dir, exist_ok=True)
    catalogue = []
    manifest = []
    failed = False
    for path in sorted(glob.glob(os.path.join(HERE, 'songs', '*.score'))):
        try:
            info, rel, pairs, _ = scorec.compile_score(path, out_dir)
        except scorec.ScoreError as e:
            print('error: %s' % e)
            failed = True
            continue
        errs, counted = check_songs.check(os.path.join(RES, rel), pairs)
        if check_songs.check.first_bpm != float(info['tempo']):
            errs.append('the game reads the tempo as %d' % check_songs.check.first_bpm)
        if 'id' in info and not 40 <= pairs <= 200:
            errs.append('%d melody notes, expected 40 to 200' % pairs)
        if errs:
            print('%s: FAIL: %s' % (rel, '; '.join(errs)))
            failed = True
        manifest.append((rel, counted))
        if 'id' in info:
            tempo = float(info['tempo'])
            catalogue.append({
                'index': int(info['index']), 'id': int(info['id']), 'midi': rel,
                'nameEN': info['name_en'], 'nameCN': info['name_cn'], 'icon': info['icon'],
                'speed': round(tempo / 30.0, 3), 'level': int(info['level']),
                'starsGrade': [int(x) for x in info.get('stars', '3 3').split()],
                '_source': info.get('source', ''),
            })
        print('%-28s %3d melody notes, %2d long off-chord  %s' % (rel, pairs, off_chord(path),
                                                                 info.get('name_en', '')))
    catalogue.sort(key=lambda s: s['index'])
    ids = [s['id'] for s in catalogue]
    if len(set(ids)) != len(ids):
        print('error: duplicate song ids')
        failed = True
    os.makedirs(os.path.join(RES, 'data'), exist_ok=True)
    with open(os.path.join(RES, 'data', 'song_list.json'), 'w', encoding='utf-8') as f:
        songs = [{k: v for k, v in s.items() if not k.startswith('_')} for s in catalogue]
        f.write('{\n  "song_list": [\n')
        f.write(',\n'.join('    ' + json.dumps(s, ensure_ascii=False) for s in songs))
        f.write('\n  ]\n}\n')
    with open(os.path.join(HERE, 'songs', 'manifest.tsv'), 'w', encoding='utf-8') as f:
        f.write('# file\tmelody pairs (written by tools/build_songs.py)\n')
        for rel, n in manifest:
            f.write('%s\t%d\n' % (rel, n))
    with open(os.path.join(HERE, 'songs', 'SOURCES.md'), 'w', encoding='utf-8') as f:
        f.write('# Melodies and their sources\n\nEvery melody is in the public domain; the arrangements '
                '(accompaniment, tempo, keys) are ours.\n\n| # | song | 中文 | melody | level |\n|---|---|---|---|---|\n')
        for s in catalogue:
            f.write('| %d | %s | %s | %s | %d |\n' % (s['index'], s['nameEN'], s['nameCN'], s['_source'], s['level']))
    print('%d catalogue songs' % len(catalogue))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
