"""The game's look: palette and the recurring motifs (stage glow, bokeh, strings, stars, gold)."""
import math
import random

import numpy as np

from paint import (Layer, blur, ellipse, glow, grid, polygon, radial, rgb, star_points, vgradient)


NIGHT = rgb('#07060d')
STAGE = rgb('#160c1a')
PLUM = rgb('#2a1330')
WINE = rgb('#5b1b2c')
CURTAIN = rgb('#7c1f2c')
AMBER = rgb('#ffae45')
GOLD = rgb('#f7c65a')
GOLD_DEEP = rgb('#b8772a')
CREAM = rgb('#fff2d6')
WARM = rgb('#ffd9a0')
ROSIN = rgb('#ff8a3d')
WOOD = rgb('#7a3514')
WOOD_LIGHT = rgb('#c8702e')
ASH = rgb('#4b3d46')
ASH_LIGHT = rgb('#7d6c75')
ROSE = rgb('#ff5d73')
SKY = rgb('#8fd3ff')


def gold_fill(w, h, top=None, bottom=None):
    """Vertical gold ramp used on metal and lettering."""
    return vgradient(w, h, [(0.0, CREAM), (0.35, GOLD), (0.7, GOLD_DEEP), (1.0, GOLD)])


def stage_backdrop(w, h, tint, spot=(0.5, 0.12), seed=0, curtains=True):
    """Dark stage: vertical falloff, a warm spot from above, curtain folds at the sides, dust in the light."""
    layer = Layer(w, h)
    base = vgradient(w, h, [(0.0, tint * 0.55), (0.45, STAGE), (1.0, NIGHT)])
    layer.over(base, np.ones((h, w), np.float32))
    x, y = grid(w, h)
    sx, sy = spot[0] * w, spot[1] * h
    cone = np.clip(1 - np.abs(x - sx) / (0.18 * w + 0.45 * np.maximum(y - sy, 0)), 0, 1) ** 1.6
    cone *= np.clip(1 - (y - sy) / (1.05 * h), 0, 1) * (y > sy - 40)
    layer.add(AMBER * 0.22, blur(cone, 12))
    layer.add(WARM * 0.35, radial(w, h, sx, sy, 0.42 * w, 2.2, ry=0.2 * h))
    floor = radial(w, h, sx, 0.93 * h, 0.55 * w, 1.5, ry=0.09 * h)
    layer.add(AMBER * 0.28, floor)
    if curtains:
        fold = (0.5 + 0.5 * np.cos(x / w * 2 * math.pi * 7)) ** 2
        side = np.clip(1 - np.minimum(x, w - x) / (0.16 * w), 0, 1) ** 1.3
        layer.over(CURTAIN * (0.35 + 0.45 * fold[..., None]), side * 0.85)
        top = np.clip(1 - y / (0.07 * h), 0, 1) ** 1.2
        layer.over(CURTAIN * 0.6 * (0.5 + 0.5 * fold[..., None]), top * 0.9)
    rnd = random.Random(seed)
    dust = np.zeros((h, w), np.float32)
    for _ in range(int(w * h / 2600)):
        px, py = rnd.uniform(0, w), rnd.uniform(0, h * 0.85)
        inside = max(0.0, 1 - abs(px - sx) / (0.18 * w + 0.45 * max(py - sy, 0)))
        if inside <= 0 and rnd.random() > 0.15:
            continue
        r = rnd.uniform(0.6, 2.2)
        ix, iy = int(px), int(py)
        if 0 <= ix < w and 0 <= iy < h:
            dust[iy, ix] += rnd.uniform(0.4, 1.0) * r
    layer.add(WARM, np.clip(blur(dust, 1.2) * 3, 0, 1) * 0.9)
    vignette = np.clip(((x - w / 2) / (0.75 * w)) ** 2 + ((y - h * 0.45) / (0.8 * h)) ** 2, 0, 1)
    layer.over(NIGHT, vignette ** 1.5 * 0.75)
    return layer


def bokeh(layer, rnd, count, rmin, rmax, colors, region=None, alpha=(0.08, 0.3)):
    w, h = layer.w, layer.h
    x0, y0, x1, y1 = region or (0, 0, w, h)
    for _ in range(count):
        r = rnd.uniform(rmin, rmax)
        cx, cy = rnd.uniform(x0, x1), rnd.uniform(y0, y1)
        disc = ellipse(w, h, (cx - r, cy - r, cx + r, cy + r))
        ring = disc - ellipse(w, h, (cx - r * 0.86, cy - r * 0.86, cx + r * 0.86, cy + r * 0.86))
        col = colors[rnd.randrange(len(colors))]
        a = rnd.uniform(*alpha)
        layer.add(col, blur(disc, 1.5) * a + ring * a * 0.6)


def sparkle_mask(w, h, cx, cy, r, thin=0.09):
    """Four-pointed glint."""
    pts = []
    for i in range(8):
        a = math.radians(i * 45 - 90)
        rr = r if i % 2 == 0 else r * thin * 2.2
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return polygon(w, h, pts)


def star_icon(w, h, lit, scale=1.0, crown=False):
    """A star (or crown) medallion: gold with a bright rim when lit, dim ash when not."""
    layer = Layer(w, h)
    cx, cy = w / 2, h / 2 + (0 if not crown else h * 0.03)
    r = min(w, h) * 0.46 * scale
    if crown:
        pts = crown_points(cx, cy, r)
    else:
        pts = star_points(cx, cy + r * 0.06, r, r * 0.45)
    body = polygon(w, h, pts)
    inner = polygon(w, h, [(cx + (px - cx) * 0.72, cy + (py - cy) * 0.72) for px, py in pts])
    if lit:
        layer.add(AMBER, glow(body, max(2, r * 0.18), 0.9) * 0.55)
        layer.over(vgradient(w, h, [(0.1, CREAM), (0.45, GOLD), (0.9, GOLD_DEEP)]), body)
        layer.over(vgradient(w, h, [(0.0, rgb('#fff8e6')), (0.5, rgb('#ffd772')), (1.0, rgb('#e39a2f'))]),
                   inner)
        x, y = grid(w, h)
        shine = np.clip(1 - ((x - cx + r * 0.3) ** 2 + (y - cy + r * 0.35) ** 2) / (r * 0.5) ** 2, 0, 1)
        layer.add(CREAM * 0.5, shine * inner)
    else:
        layer.over(ASH * 0.9, body, 0.95)
        layer.over(rgb('#2c2229'), inner, 0.9)
        edge = np.clip(body - blur(inner, 1.0), 0, 1)
        layer.add(ASH_LIGHT * 0.35, edge)
    return layer


def crown_points(cx, cy, r):
    w = r * 0.9  # narrower than the star's span, so three crowns in a row keep apart
    top = cy - r * 0.72
    base = cy + r * 0.62
    mid = cy - r * 0.05
    return [(cx - w, base), (cx - w * 1.0, top + r * 0.25), (cx - w * 0.55, mid), (cx - w * 0.3, top - r * 0.05),
            (cx, mid - r * 0.15), (cx + w * 0.3, top - r * 0.05), (cx + w * 0.55, mid), (cx + w, top + r * 0.25),
            (cx + w, base)]
