"""Song covers: one 680 x 170 picture per catalogue song, drawn behind the row's title and controls."""
import json
import math
import os
import random

import numpy as np

from look import (AMBER, NIGHT, WARM, bokeh, sparkle_mask)
from paint import (FONT_CJK, FONT_SANS, Layer, rounded_rect, ellipse, glow, grid, heart_points, polygon, radial, rgb,
                   shape, star_points, text_width, vgradient)

W, H = 680, 170

CATALOGUE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                         'resources', 'data', 'song_list.json')
# Where the row draws its title ("N. name", 33 points, from 0.033 of the width, centred 0.3 of the height
# from the top) and how far it may reach before it is shrunk to stay clear of the heart.
TITLE_SIZE = 33
TITLE_LEFT = 0.033 * W
TITLE_RIGHT_MAX = 0.9 * W - 38
TITLE_BAND = 0.56 * H

# Per song: tint of the stage and the motif drawn on the right.
THEMES = {
    1: ('#2b2a6b', 'stars'), 2: ('#3b2a55', 'hearts'), 3: ('#2a3d3a', 'bells'), 4: ('#5a3a18', 'sun'),
    5: ('#173a52', 'waves'), 6: ('#3d2b2b', 'arches'), 7: ('#14344a', 'snow'), 8: ('#4a3018', 'notes'),
    9: ('#2a2f55', 'stars'), 10: ('#4d2a12', 'notes'), 11: ('#2a2048', 'dawn'), 12: ('#101c40', 'snow'),
    13: ('#1d2450', 'moon'), 14: ('#3a2414', 'candles'), 15: ('#1a3a24', 'leaves'), 16: ('#22361f', 'flowers'),
    17: ('#4a2236', 'petals'), 18: ('#38242e', 'notes'), 19: ('#4d3012', 'sun'), 20: ('#2b1f3d', 'strings'),
    21: ('#10304a', 'waves'), 22: ('#20203f', 'moon'), 23: ('#3a1f2c', 'petals'), 24: ('#2c1a12', 'mountain'),
    25: ('#4a1420', 'hearts'), 26: ('#3a2010', 'crescent'), 27: ('#2a2a12', 'arrows'),
}


def motif(layer, kind, rnd):
    w, h = layer.w, layer.h
    m = np.zeros((h, w), np.float32)
    cx, cy = w * 0.8, h * 0.42
    if kind in ('stars',):
        for i in range(7):
            x, y, r = rnd.uniform(0.6, 0.97) * w, rnd.uniform(0.12, 0.8) * h, rnd.uniform(6, 20)
            m = np.maximum(m, polygon(w, h, star_points(x, y, r, r * 0.45)))
    elif kind == 'hearts':
        for i in range(5):
            x, y, r = rnd.uniform(0.62, 0.95) * w, rnd.uniform(0.2, 0.75) * h, rnd.uniform(14, 34)
            m = np.maximum(m, polygon(w, h, heart_points(x, y, r)) * rnd.uniform(0.5, 1))
    elif kind == 'bells':
        for x, s in ((0.74, 1.0), (0.88, 0.8)):
            bx, by, r = x * w, h * 0.45, 34 * s
            pts = [(bx - r * 0.35, by - r * 0.8), (bx + r * 0.35, by - r * 0.8), (bx + r * 0.55, by + r * 0.2),
                   (bx + r, by + r * 0.7), (bx - r, by + r * 0.7), (bx - r * 0.55, by + r * 0.2)]
            m = np.maximum(m, polygon(w, h, pts))
            m = np.maximum(m, ellipse(w, h, (bx - r * 0.18, by + r * 0.6, bx + r * 0.18, by + r * 0.95)))
    elif kind == 'sun':
        m = np.maximum(m, ellipse(w, h, (cx - 30, cy - 30, cx + 30, cy + 30)))
        for i in range(12):
            a = i * math.pi / 6
            p = [(cx + 38 * math.cos(a - 0.08), cy + 38 * math.sin(a - 0.08)),
                 (cx + 62 * math.cos(a), cy + 62 * math.sin(a)),
                 (cx + 38 * math.cos(a + 0.08), cy + 38 * math.sin(a + 0.08))]
            m = np.maximum(m, polygon(w, h, p))
    elif kind == 'dawn':
        m = np.maximum(m, ellipse(w, h, (cx - 46, cy + 10, cx + 46, cy + 102)) * 0.9)
        x, y = grid(w, h)
        m *= (y < cy + 52)
        m = np.maximum(m, shape(w, h, lambda d, s: d.line([(0.55 * w * s, (cy + 52) * s), (w * s, (cy + 52) * s)],
                                                          fill=255, width=3 * s)))
    elif kind == 'waves':
        for k in range(4):
            pts = []
            for i in range(0, 61):
                x = w * (0.5 + 0.5 * i / 60)
                pts.append((x, h * (0.3 + 0.15 * k) + 9 * math.sin(i / 60 * 4 * math.pi + k)))
            m = np.maximum(m, shape(w, h, lambda d, s, pts=pts: d.line([(px * s, py * s) for px, py in pts],
                                                                         fill=255, width=int(3 * s), joint='curve'))
                           * (1 - 0.18 * k))
    elif kind == 'arches':
        for i in range(3):
            x0 = w * (0.58 + 0.13 * i)
            m = np.maximum(m, shape(w, h, lambda d, s, x0=x0: d.arc([x0 * s, h * 0.35 * s, (x0 + 0.13 * w) * s,
                                                                      h * 1.1 * s], 180, 360, fill=255,
                                                                     width=int(4 * s))))
        m = np.maximum(m, shape(w, h, lambda d, s: d.line([(0.56 * w * s, 0.72 * h * s), (0.98 * w * s,
                                                                                          0.72 * h * s)],
                                                          fill=255, width=int(4 * s))))
    elif kind == 'snow':
        for i in range(9):
            x, y, r = rnd.uniform(0.58, 0.97) * w, rnd.uniform(0.12, 0.85) * h, rnd.uniform(7, 18)
            for k in range(3):
                a = k * math.pi / 3
                m = np.maximum(m, shape(w, h, lambda d, s, x=x, y=y, r=r, a=a: d.line(
                    [((x - r * math.cos(a)) * s, (y - r * math.sin(a)) * s),
                     ((x + r * math.cos(a)) * s, (y + r * math.sin(a)) * s)], fill=255, width=int(2 * s))))
    elif kind in ('notes',):
        for i, (x, y) in enumerate(((0.68, 0.6), (0.8, 0.45), (0.92, 0.62))):
            nx, ny = x * w, y * h
            m = np.maximum(m, ellipse(w, h, (nx - 13, ny - 9, nx + 13, ny + 9)))
            m = np.maximum(m, shape(w, h, lambda d, s, nx=nx, ny=ny: d.line([((nx + 11) * s, ny * s),
                                                                             ((nx + 11) * s, (ny - 58) * s)],
                                                                            fill=255, width=int(3 * s))))
        m = np.maximum(m, shape(w, h, lambda d, s: d.line([((0.68 * w + 11) * s, (0.6 * h - 58) * s),
                                                           ((0.8 * w + 11) * s, (0.45 * h - 58) * s),
                                                           ((0.92 * w + 11) * s, (0.62 * h - 58) * s)],
                                                          fill=255, width=int(6 * s))))
    elif kind == 'moon':
        full = ellipse(w, h, (cx - 40, cy - 40, cx + 40, cy + 40))
        bite = ellipse(w, h, (cx - 22, cy - 52, cx + 58, cy + 28))
        m = np.clip(full - bite, 0, 1)
        for i in range(4):
            x, y, r = rnd.uniform(0.6, 0.97) * w, rnd.uniform(0.1, 0.8) * h, rnd.uniform(4, 9)
            m = np.maximum(m, sparkle_mask(w, h, x, y, r))
    elif kind == 'crescent':
        full = ellipse(w, h, (cx - 36, cy - 36, cx + 36, cy + 36))
        bite = ellipse(w, h, (cx - 14, cy - 40, cx + 50, cy + 24))
        m = np.clip(full - bite, 0, 1)
        m = np.maximum(m, polygon(w, h, star_points(cx + 30, cy - 6, 14, 6)))
    elif kind == 'candles':
        for i, x in enumerate((0.7, 0.8, 0.9)):
            bx = x * w
            m = np.maximum(m, shape(w, h, lambda d, s, bx=bx: d.rectangle([(bx - 7) * s, 0.5 * h * s,
                                                                          (bx + 7) * s, 0.95 * h * s], fill=255))
                           * 0.7)
            m = np.maximum(m, polygon(w, h, [(bx, 0.2 * h), (bx + 8, 0.38 * h), (bx, 0.46 * h),
                                             (bx - 8, 0.38 * h)]))
    elif kind in ('leaves', 'petals', 'flowers'):
        for i in range(7 if kind != 'flowers' else 4):
            x, y = rnd.uniform(0.6, 0.96) * w, rnd.uniform(0.18, 0.82) * h
            if kind == 'flowers':
                for k in range(5):
                    a = k * 2 * math.pi / 5 + i
                    px, py = x + 11 * math.cos(a), y + 11 * math.sin(a)
                    m = np.maximum(m, ellipse(w, h, (px - 8, py - 8, px + 8, py + 8)) * 0.85)
                m = np.maximum(m, ellipse(w, h, (x - 5, y - 5, x + 5, y + 5)))
            else:
                a = rnd.uniform(0, math.pi)
                r = rnd.uniform(9, 18)
                pts = []
                for k in range(24):
                    t = k / 24 * 2 * math.pi
                    px, py = r * math.cos(t), r * 0.45 * math.sin(t) * (1 if kind == 'leaves' else 1.3)
                    pts.append((x + px * math.cos(a) - py * math.sin(a), y + px * math.sin(a) + py * math.cos(a)))
                m = np.maximum(m, polygon(w, h, pts) * rnd.uniform(0.6, 1))
    elif kind == 'strings':
        for k in range(4):
            m = np.maximum(m, shape(w, h, lambda d, s, k=k: d.line([((0.62 + 0.08 * k) * w * s, 0),
                                                                   ((0.58 + 0.1 * k) * w * s, h * s)],
                                                                  fill=255, width=int((2 + k * 0.5) * s))))
    elif kind == 'mountain':
        ridge = [(0.55 * w, h), (0.72 * w, 0.28 * h), (0.8 * w, 0.5 * h), (0.88 * w, 0.18 * h), (1.0 * w, h)]
        body = polygon(w, h, ridge)
        m = np.maximum(m, body * 0.22)
        m = np.maximum(m, shape(w, h, lambda d, s: d.line([(px * s, py * s) for px, py in ridge], fill=255,
                                                          width=int(4 * s), joint='curve')))
    elif kind == 'arrows':
        for i in range(3):
            y = h * (0.3 + 0.2 * i)
            m = np.maximum(m, shape(w, h, lambda d, s, y=y: d.line([(0.6 * w * s, y * s), (0.93 * w * s, y * s)],
                                                                  fill=255, width=int(3 * s))))
            m = np.maximum(m, polygon(w, h, [(0.95 * w, y), (0.91 * w, y - 9), (0.91 * w, y + 9)]))
    return m


def title_right(song_id):
    """How far right the row's title reaches, in the wider of its two languages; 0 for a song the catalogue
    does not list."""
    try:
        with open(CATALOGUE, encoding='utf-8') as f:
            songs = json.load(f)['song_list']
    except (OSError, ValueError, KeyError):
        return 0.0
    for song in songs:
        if song.get('id') == song_id:
            widths = [text_width('%d. %s' % (song['index'], song['nameEN']), FONT_SANS, TITLE_SIZE),
                      text_width('%d. %s' % (song['index'], song['nameCN']), FONT_CJK, TITLE_SIZE)]
            return min(TITLE_LEFT + max(widths), TITLE_RIGHT_MAX)
    return 0.0


def clear_of_title(m, song_id):
    """Fades the motif where the title stands (and a little beyond its end), so the busy part of the picture
    sits beside the text, never under it."""
    right = title_right(song_id)
    if right <= 0:
        return m
    x, y = grid(W, H)
    band = np.clip((TITLE_BAND - y) / 14.0, 0, 1)
    beside = np.clip((x - right - 14) / 30.0, 0, 1)
    return m * (1 - band * (1 - beside) * 0.88)


def cover(song_id):
    tint_hex, kind = THEMES.get(song_id, ('#2a1a30', 'notes'))
    tint = rgb(tint_hex)
    rnd = random.Random(song_id * 7919)
    layer = Layer(W, H)
    x, y = grid(W, H)
    base = vgradient(W, H, [(0.0, tint * 1.1), (1.0, NIGHT * 0.8 + tint * 0.25)])
    layer.over(base, np.ones((H, W), np.float32))
    layer.add(tint * 1.3, radial(W, H, W * 0.78, H * 0.4, W * 0.45, 1.6, ry=H * 1.1) * 0.7)
    bokeh(layer, rnd, 18, 6, 26, [AMBER, WARM, tint * 2.5], region=(W * 0.35, 0, W, H), alpha=(0.05, 0.18))
    m = motif(layer, kind, rnd)
    # Shifted left of the favourite heart and faded before it, so the row's controls stay clear.
    shift = int(W * 0.1)
    m = np.concatenate([m[:, shift:], np.zeros((H, shift), np.float32)], axis=1)
    m *= np.clip((W * 0.83 - x) / 50.0, 0, 1)
    m = clear_of_title(m, song_id)
    layer.add(AMBER, glow(m, 7, 1.2) * 0.4)
    layer.add(WARM, m * 0.6)
    # The left side stays darker so the white title reads well.
    fade = np.clip(1 - x / (W * 0.62), 0, 1) ** 1.4
    layer.over(NIGHT, fade * 0.55)
    # Same rounded outline as the row it lies on.
    layer.clip(rounded_rect(W, H, (0, 0, W, H), 18))
    return layer
