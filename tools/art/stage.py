"""Full-screen and loose stage images: backgrounds, the violin strings, stage lights, the results stage."""
import math
import random

import numpy as np

from look import (AMBER, CREAM, GOLD, GOLD_DEEP, NIGHT, PLUM, ROSE, WARM, WOOD, bokeh, sparkle_mask, stage_backdrop)

from paint import (FONT_CJK, FONT_SERIF_BOLD, Layer, blur, ellipse, glow, grid, polygon, radial, rgb,
                   rounded_rect, shape, text_mask, vgradient)

W, H = 720, 1280


def game_bg(k):
    tints = [rgb('#3a1a24'), rgb('#1d1a3f'), rgb('#3c1412')]
    spots = [(0.5, 0.05), (0.35, 0.04), (0.62, 0.05)]
    L = stage_backdrop(W, H, tints[k], spot=spots[k], seed=100 + k)
    rnd = random.Random(200 + k)
    # Soft footlights along the bottom and a faint violin body outline in the dark behind the strings.
    bokeh(L, rnd, 14, 10, 34, [AMBER, WARM, ROSE * 0.8], region=(0, H * 0.82, W, H), alpha=(0.05, 0.16))
    bokeh(L, rnd, 10, 20, 60, [AMBER * 0.7, tints[k] * 3], region=(0, 0, W, H * 0.5), alpha=(0.03, 0.08))
    body = violin_outline(W, H, W / 2, H * 0.56, 1.0)
    L.add(AMBER * 0.10, glow(body, 3, 1.0))
    # Darken the playing field behind the lanes so the tiles carry the light.
    x, _ = grid(W, H)
    field = np.clip(1 - np.abs(x - W / 2) / (W * 0.38), 0, 1) ** 0.7
    L.over(NIGHT, field * 0.28)
    return L


def violin_outline(w, h, cx, cy, s):
    pts_r = []
    for i in range(0, 101):
        t = i / 100.0
        y = -430 + 860 * t
        bout = 230 * math.sin(math.pi * min(1, t / 0.42)) ** 0.8 if t < 0.42 else 0
        lower = 270 * math.sin(math.pi * max(0, (t - 0.5) / 0.5)) ** 0.7 if t > 0.5 else 0
        waist = 150 + 30 * math.cos((t - 0.46) * 14) if 0.36 < t < 0.56 else 0
        x = max(bout, lower, waist)
        pts_r.append((cx + x * s, cy + y * s))
    pts = pts_r + [(2 * cx - px, py) for px, py in reversed(pts_r)]
    outer = shape(w, h, lambda d, k: d.line([(px * k, py * k) for px, py in pts + pts[:1]], fill=255,
                                             width=int(3 * k), joint='curve'))
    f_holes = np.zeros((h, w), np.float32)
    for sgn in (-1, 1):
        fx = cx + sgn * 95 * s
        f_holes = np.maximum(f_holes, shape(w, h, lambda d, k, fx=fx: d.arc(
            [(fx - 30 * s) * k, (cy - 80 * s) * k, (fx + 30 * s) * k, (cy + 80 * s) * k],
            90 + sgn * 70, 270 + sgn * 70, fill=255, width=int(3 * k))))
    return np.maximum(outer, f_holes * 0.8)


def game_chord():
    """One lane: a violin string, bright in the middle of the field and fading towards the ends."""
    w, h = 28, H
    L = Layer(w, h)
    x, y = grid(w, h)
    d = np.abs(x - w / 2)
    along = 0.45 + 0.55 * np.clip(1 - np.abs(y - h * 0.55) / (h * 0.6), 0, 1)
    halo = np.clip(1 - d / (w / 2), 0, 1) ** 2.2
    L.add(AMBER * 0.5, halo * along * 0.7)
    core = np.clip(1.6 - d, 0, 1)
    wound = 0.8 + 0.2 * (np.sin(y * 1.7) > 0)
    L.over(vgradient(w, h, [(0, WARM), (0.5, CREAM), (1, GOLD)]) * wound[..., None], core * along)
    return L


def light_beam(w, h, lamp, aim, spread, color, strength, lamp_glow=True):
    """A cone of light from the lamp towards the aim point, brightest near the lamp."""
    L = Layer(w, h)
    x, y = grid(w, h)
    lx, ly = lamp
    ax, ay = aim
    dx, dy = ax - lx, ay - ly
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    along = (x - lx) * ux + (y - ly) * uy
    across = np.abs(-(x - lx) * uy + (y - ly) * ux)
    width = 6 + spread * np.maximum(along, 0)
    cone = np.clip(1 - across / width, 0, 1) ** 1.4 * (along > 0)
    falloff = np.clip(1 - along / length, 0, 1) ** 2.2
    L.add(color, blur(cone * falloff, 6) * strength)
    if lamp_glow:
        L.add(CREAM, radial(w, h, lx, ly, 46, 1.6))
        L.add(AMBER, radial(w, h, lx, ly, 110, 2.0) * 0.6)
    return L


def home_light():
    w, h = 520, 1000
    # Anchor (0.03, 0.92) in bottom-up coordinates is the lamp at the top-left.
    # Aimed across the stage: the scene tilts it 15 degrees back and swings it 35 degrees either way.
    return light_beam(w, h, (0.03 * w, 0.08 * h), (1.0 * w, h), 0.3, WARM, 0.55)


def over_light():
    w, h = 560, 1100
    return light_beam(w, h, (10, 10), (0.9 * w, h), 0.28, WARM, 0.6)


def over_bg():
    L = stage_backdrop(W, H, rgb('#4a1a20'), spot=(0.5, 0.02), seed=300)
    rnd = random.Random(301)
    bokeh(L, rnd, 26, 8, 40, [AMBER, GOLD, ROSE * 0.7], region=(0, 0, W, H), alpha=(0.04, 0.14))
    # A stage floor with a warm edge.
    x, y = grid(W, H)
    floor = np.clip((y - H * 0.8) / (H * 0.2), 0, 1)
    L.over(WOOD * 0.35, floor * 0.7)
    L.add(AMBER * 0.35, np.clip(1 - np.abs(y - H * 0.8) / 3, 0, 1) * np.clip(1 - np.abs(x - W / 2) / (W * 0.55), 0,
                                                                            1))
    return L


def over_table():
    """Glass plate behind the score and stars."""
    w, h = 660, 560
    L = Layer(w, h)
    outer = rounded_rect(w, h, (6, 6, w - 6, h - 6), 46)
    inner = rounded_rect(w, h, (10, 10, w - 10, h - 10), 42)
    L.add(AMBER, np.clip(glow(outer, 6, 1.0) - outer, 0, 1) * 0.5)
    L.over(vgradient(w, h, [(0, CREAM), (0.3, GOLD), (1, GOLD_DEEP)]), outer * 0.9)
    L.over(vgradient(w, h, [(0, PLUM * 1.2), (1, NIGHT)]), inner, 0.82)
    x, y = grid(w, h)
    L.add(CREAM * 0.07, inner * np.clip(1 - (y - 10) / 120, 0, 1))
    for cx in (60, w - 60):
        for cy in (60, h - 60):
            L.add(GOLD * 0.8, sparkle_mask(w, h, cx, cy, 12) * 0.8)
    return L


def light_shadow():
    w, h = 420, 170
    L = Layer(w, h)
    L.add(WARM * 0.6, radial(w, h, w / 2, h / 2, w / 2, 1.8, ry=h / 2))
    return L


def star_bg_effect():
    w, h = 560, 230
    L = Layer(w, h)
    L.add(AMBER, radial(w, h, w / 2, h / 2, w / 2, 2.0, ry=h / 2) * 0.6)
    L.add(WARM, radial(w, h, w / 2, h / 2, w * 0.3, 2.2, ry=h * 0.3) * 0.4)
    return L


def score_bg_effect(k):
    if k == 1:
        w, h = 620, 320
        L = Layer(w, h)
        L.add(AMBER, radial(w, h, w / 2, h / 2, w / 2, 2.2, ry=h / 2) * 0.7)
        return L
    if k == 2:
        w, h = 560, 420
        L = Layer(w, h)
        x, y = grid(w, h)
        cx, cy = w / 2, h
        ang = np.arctan2(cy - y, x - cx)
        d = np.sqrt((x - cx) ** 2 + (y - cy) ** 2)
        rays = (0.5 + 0.5 * np.cos(ang * 18)) ** 5 * np.clip(1 - d / (w * 0.48), 0, 1) ** 1.3
        rays *= np.clip((cy - y) / 40.0, 0, 1)  # no bright seam along the base line
        L.add(WARM, blur(rays, 2) * 0.6)
        return L
    w, h = 480, 360
    L = Layer(w, h)
    rnd = random.Random(5)
    m = np.zeros((h, w), np.float32)
    for _ in range(40):
        px, py = rnd.uniform(0.1, 0.9) * w, rnd.uniform(0.05, 0.95) * h
        r = rnd.uniform(3, 9) * (0.4 + 0.6 * py / h)
        m = np.maximum(m, sparkle_mask(w, h, px, py, r) * rnd.uniform(0.3, 1))
    L.add(CREAM, glow(m, 1, 1.5))
    L.add(AMBER, glow(m, 5, 1.0) * 0.5)
    return L


def splash_logo():
    """The loading picture, shown on white: a violin scroll emblem with the name."""
    w, h = 520, 440
    L = Layer(w, h)
    cx, cy = w / 2, 150
    ring = np.clip(ellipse(w, h, (cx - 120, cy - 120, cx + 120, cy + 120)) -
                   ellipse(w, h, (cx - 108, cy - 108, cx + 108, cy + 108)), 0, 1)
    disc = ellipse(w, h, (cx - 108, cy - 108, cx + 108, cy + 108))
    L.over(vgradient(w, h, [(0, rgb('#f2c25a')), (0.3, rgb('#b8772a'))]), ring)
    L.over(vgradient(w, h, [(0, rgb('#5b1b2c')), (0.4, rgb('#2a1330'))]), disc)
    L.add(AMBER * 0.5, disc * radial(w, h, cx, cy - 40, 120, 1.5))
    # Four strings across the emblem and a scroll curl on top.
    for k in range(4):
        sx = cx - 48 + 32 * k
        L.over(CREAM, shape(w, h, lambda d, s, sx=sx: d.line([(sx * s, (cy - 80) * s), (sx * s, (cy + 96) * s)],
                                                             fill=255, width=int(3 * s))) * disc)
    # The game in miniature: a tap on the second string, a held note on the third, the bridge below.
    ox = cx - 16
    L.add(AMBER, glow(ellipse(w, h, (ox - 16, cy - 46, ox + 16, cy - 14)), 8, 1.0) * disc)
    L.over(vgradient(w, h, [(0.2, CREAM), (0.45, GOLD)]), ellipse(w, h, (ox - 13, cy - 43, ox + 13, cy - 17)))
    bx = cx + 16
    bar = rounded_rect(w, h, (bx - 8, cy - 70, bx + 8, cy + 50), 8)
    L.add(AMBER, glow(bar, 7, 1.0) * disc * 0.9)
    L.over(vgradient(w, h, [(0.05, CREAM), (0.3, GOLD)]), bar)
    bridge = polygon(w, h, [(cx - 58, cy + 78), (cx + 58, cy + 78), (cx + 44, cy + 64), (cx - 44, cy + 64)])
    L.over(rgb('#f2c25a'), bridge * disc)
    name = text_mask(w, h, 'Harmony Quest', FONT_SERIF_BOLD, 52, cy=332)
    L.over(vgradient(w, h, [(0.7, rgb('#7c1f2c')), (0.8, rgb('#3a0f18'))]), name)
    sub = text_mask(w, h, '和弦之旅', FONT_CJK, 34, cy=394, stroke=0.6)
    L.over(rgb('#b8772a'), sub)
    return L
