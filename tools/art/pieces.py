"""Frames of the play field, the HUD and the effects."""
import math
import random

import numpy as np

from look import (AMBER, ASH, CREAM, GOLD, GOLD_DEEP, NIGHT, ROSE, WARM, WINE, WOOD,
                  sparkle_mask, star_icon)
from paint import (Layer, blur, ellipse, glow, grid, polygon, radial, rounded_rect, shape, star_points,
                   vgradient)

BAR_W = 64


def orb(size, core, halo, ring=True, bright=1.0):
    """The glowing note head that marks where a tile is played."""
    L = Layer(size, size)
    c = size / 2
    r = size * 0.30
    disc = ellipse(size, size, (c - r, c - r, c + r, c + r))
    L.add(halo, glow(disc, size * 0.12, 1.0) * 0.75 * bright)
    L.over(vgradient(size, size, [(0.25, core * 0.55 + WOOD * 0.45), (0.75, WOOD * 0.6)]), disc)
    inner = ellipse(size, size, (c - r * 0.78, c - r * 0.78, c + r * 0.78, c + r * 0.78))
    L.over(vgradient(size, size, [(0.3, CREAM), (0.5, core), (0.75, core * 0.7)]), inner)
    x, y = grid(size, size)
    hl = np.clip(1 - ((x - c + r * 0.28) ** 2 + (y - c + r * 0.32) ** 2) / (r * 0.42) ** 2, 0, 1)
    L.add(CREAM * 0.6, hl * inner)
    if ring:
        rr = r * 1.32
        ring_m = np.clip(ellipse(size, size, (c - rr, c - rr, c + rr, c + rr)) -
                         ellipse(size, size, (c - rr + 3, c - rr + 3, c + rr - 3, c + rr - 3)), 0, 1)
        L.add(WARM * 0.8 * bright, ring_m)
    return L


def chord_start():
    return orb(112, AMBER, AMBER)


def chord_port(short):
    """Port marker: a note head with a light trail curving in from the side it is slid onto from."""
    size = 112
    L = Layer(size, size)
    c = size / 2
    core = ROSE * 0.55 + AMBER * 0.45 if short else AMBER
    trail = np.zeros((size, size), np.float32)
    for i in range(40):
        t = i / 39
        px = c - 48 + 46 * t
        py = c + 22 * (1 - t) ** 2 - 2
        rr = 3 + 9 * t
        trail = np.maximum(trail, ellipse(size, size, (px - rr, py - rr, px + rr, py + rr)) * (0.25 + 0.75 * t))
    L.add(core, glow(trail, 5, 1.0) * 0.9)
    r = size * (0.22 if short else 0.27)
    disc = ellipse(size, size, (c - r, c - r, c + r, c + r))
    L.add(core, glow(disc, 12, 1.2) * 0.7)
    L.add(GOLD * 0.75, glow(disc, 1.5, 1.0))
    heart = ellipse(size, size, (c - r * 0.5, c - r * 0.55, c + r * 0.4, c + r * 0.35))
    L.add(CREAM * 0.6, blur(heart, 3))
    ring_r = r * 1.45
    ring_m = np.clip(ellipse(size, size, (c - ring_r, c - ring_r, c + ring_r, c + ring_r)) -
                     ellipse(size, size, (c - ring_r + 3, c - ring_r + 3, c + ring_r - 3, c + ring_r - 3)), 0, 1)
    L.add(WARM * 0.7, ring_m)
    return L


def bar_piece(part, pressed):
    """Pieces of a long tile's bar: a glowing rod. The centre piece is uniform top to bottom so it stretches."""
    w = BAR_W
    h = {'top': 40, 'center': 64, 'bottom': 40}[part]
    L = Layer(w, h)
    x, y = grid(w, h)
    cx = w / 2
    if part == 'center':
        dist = np.abs(x - cx)
        body = np.clip((w * 0.36 - dist) + 0.5, 0, 1)
    else:
        # Round cap: the rod ends in a half circle at the outer end of the piece.
        rr = w * 0.36
        if part == 'top':
            capy = rr + 2
            d = np.where(y < capy, np.sqrt((x - cx) ** 2 + (y - capy) ** 2), np.abs(x - cx))
        else:
            capy = h - rr - 2
            d = np.where(y > capy, np.sqrt((x - cx) ** 2 + (y - capy) ** 2), np.abs(x - cx))
        body = np.clip(rr - d + 0.5, 0, 1)
        dist = d
    halo = np.clip(1 - dist / (w * 0.5), 0, 1) ** 2
    if pressed:
        L.add(AMBER, halo * 0.7)
        L.over(GOLD, body * 0.85)
        core = np.clip(1 - dist / (w * 0.16), 0, 1) ** 1.5
        L.add(CREAM, core)
    else:
        L.add(AMBER * 0.55, halo * 0.55)
        L.over(WOOD * 0.9 + AMBER * 0.1, body * 0.78)
        rim = np.clip(1 - np.abs(dist - w * 0.30) / 3.0, 0, 1) * body
        L.add(AMBER * 0.55, rim)
        core = np.clip(1 - dist / (w * 0.07), 0, 1)
        L.add(WARM * 0.9, core)
    return L


def connect_line(pressed):
    """Bridge between a long tile and its port tile; stretched along its height and rotated by the layer."""
    w, h = 40, 64
    L = Layer(w, h)
    x, _ = grid(w, h)
    dist = np.abs(x - w / 2)
    halo = np.clip(1 - dist / (w * 0.5), 0, 1) ** 2
    core = np.clip(1 - dist / (w * (0.16 if pressed else 0.1)), 0, 1) ** 1.3
    L.add(AMBER, halo * (0.75 if pressed else 0.4))
    L.add(CREAM if pressed else WARM * 0.8, core)
    return L


def explosion():
    size = 160
    L = Layer(size, size)
    c = size / 2
    x, y = grid(size, size)
    ang = np.arctan2(y - c, x - c)
    d = np.sqrt((x - c) ** 2 + (y - c) ** 2) / c
    rays = (0.5 + 0.5 * np.cos(ang * 8)) ** 6 * np.clip(1 - d, 0, 1) ** 1.2
    L.add(AMBER, radial(size, size, c, c, c, 1.8) * 0.85)
    L.add(WARM, rays * 0.7)
    L.add(CREAM, radial(size, size, c, c, c * 0.35, 1.5))
    return L


def hand(down):
    """The tutorial hand: a glove pointing up with its index finger; pressed, it is lower with a tap ring."""
    w, h = 150, 190
    L = Layer(w, h)
    off = 10 if down else 0
    fx = w * 0.4
    parts = []
    parts.append(rounded_rect(w, h, (fx - 15, 10 + off, fx + 15, 110 + off), 15))         # index finger
    parts.append(rounded_rect(w, h, (fx + 8, 62 + off, fx + 36, 118 + off), 14))          # middle, curled
    parts.append(rounded_rect(w, h, (fx + 30, 70 + off, fx + 56, 122 + off), 13))         # ring
    parts.append(rounded_rect(w, h, (fx + 50, 80 + off, fx + 72, 126 + off), 11))         # little
    parts.append(rounded_rect(w, h, (fx - 22, 92 + off, fx + 74, 176 + off), 30))         # palm
    # The thumb: a capsule leaning out to the left from the palm.
    tx, ty, ang, tl, tr = fx - 18, 124 + off, math.radians(-135), 40, 12
    ex, ey = tx + tl * math.cos(ang), ty + tl * math.sin(ang)
    thumb = shape(w, h, lambda d, s: d.line([(tx * s, ty * s), (ex * s, ey * s)], fill=255, width=int(2 * tr * s)))
    thumb = np.maximum(thumb, ellipse(w, h, (ex - tr, ey - tr, ex + tr, ey + tr)))
    parts.append(thumb)
    glove = np.zeros((h, w), np.float32)
    for p in parts:
        glove = np.maximum(glove, p)
    outline = np.clip(glow(glove, 2.5, 3.0) - glove * 0.2, 0, 1)
    L.add(AMBER, glow(glove, 8, 1.0) * 0.5)
    L.over(WINE * 0.6 + NIGHT * 0.4, outline)
    L.over(vgradient(w, h, [(0, CREAM), (1, WARM * 0.85)]), glove)
    for p in parts[:4]:
        edge = np.clip(p - blur(p, 1.5) * 0.9, 0, 1)
        L.over(GOLD_DEEP, edge * 0.5)
    if down:
        rr = 26
        ring = np.clip(ellipse(w, h, (fx - rr, 8 - rr * 0.45, fx + rr, 8 + rr * 0.45)) -
                       ellipse(w, h, (fx - rr + 4, 8 - rr * 0.45 + 3, fx + rr - 4, 8 + rr * 0.45 - 3)), 0, 1)
        L.add(WARM, glow(ring, 1.5, 1.4))
    return L


def hud_star(lit, crown):
    return star_icon(48, 46, lit, crown=crown)


# ---- effects (drawn for the screen blend: bright light on black) ----

def press_effect(i, n=16):
    """Looping halo under a held finger: two rings breathing outwards and a slowly turning corona."""
    size = 128
    L = Layer(size, size)
    c = size / 2
    x, y = grid(size, size)
    d = np.sqrt((x - c) ** 2 + (y - c) ** 2)
    ang = np.arctan2(y - c, x - c)
    ph = i / n
    L.add(AMBER, radial(size, size, c, c, c * 0.75, 1.6) * 0.55)
    for k in range(2):
        t = (ph + k * 0.5) % 1.0
        rr = 14 + 40 * t
        ring = np.clip(1 - np.abs(d - rr) / (2.5 + 3 * t), 0, 1)
        L.add(WARM, ring * (1 - t) ** 1.2 * 0.9)
    corona = (0.5 + 0.5 * np.cos(ang * 6 + ph * 2 * math.pi)) ** 4 * np.clip(1 - np.abs(d - 24) / 14, 0, 1)
    L.add(GOLD, corona * 0.55)
    L.add(CREAM, radial(size, size, c, c, 12, 1.2) * 0.9)
    return L


def click_effect(i, n=8):
    """Burst when a tile is touched: a flash, a widening ring and sparks flying out, fading by the last frame."""
    size = 128
    L = Layer(size, size)
    c = size / 2
    t = (i - 1) / (n - 1)
    x, y = grid(size, size)
    d = np.sqrt((x - c) ** 2 + (y - c) ** 2)
    fade = (1 - t) ** 1.3
    L.add(CREAM, radial(size, size, c, c, 30 * (1 - t) + 6, 1.4) * fade)
    rr = 16 + 44 * t ** 0.8
    ring = np.clip(1 - np.abs(d - rr) / (2 + 5 * t), 0, 1)
    L.add(AMBER, ring * fade)
    L.add(WARM, ring * fade * 0.6)
    rnd = random.Random(7)
    sparks = np.zeros((size, size), np.float32)
    for k in range(10):
        a = k * 2 * math.pi / 10 + rnd.uniform(-0.2, 0.2)
        dist = (14 + rnd.uniform(30, 50) * t ** 0.7)
        px, py = c + dist * math.cos(a), c + dist * math.sin(a)
        sparks = np.maximum(sparks, sparkle_mask(size, size, px, py, 7 * (1 - t * 0.6)))
    L.add(GOLD, glow(sparks, 1.5, 1.5) * fade)
    L.add(CREAM, sparks * fade * 0.8)
    return L


def star_effect(i, n=17):
    """Results-scene burst: a star of light opens, its rays sweep out and it dissolves into glitter."""
    size = 256
    L = Layer(size, size)
    c = size / 2
    t = (i - 1) / (n - 1)
    x, y = grid(size, size)
    d = np.sqrt((x - c) ** 2 + (y - c) ** 2)
    ang = np.arctan2(y - c, x - c)
    grow = min(1.0, t / 0.35)
    fade = 1.0 if t < 0.45 else max(0.0, 1 - (t - 0.45) / 0.55) ** 1.2
    rays = (0.5 + 0.5 * np.cos(ang * 12 + t * 1.5)) ** 10 * np.clip(1 - d / (c * (0.3 + 0.7 * grow)), 0, 1)
    L.add(AMBER, radial(size, size, c, c, c * (0.25 + 0.55 * grow), 1.6) * 0.45 * fade)
    L.add(WARM, rays * fade * 0.8)
    sr = 20 + 60 * grow
    star = polygon(size, size, star_points(c, c, sr, sr * 0.42, rot=-90 + 25 * t))
    inner = polygon(size, size, star_points(c, c, sr * 0.55, sr * 0.23, rot=-90 + 25 * t))
    L.add(GOLD, glow(star, 6, 1.0) * fade * 0.8)
    L.add(GOLD * 0.6, star * fade)
    L.add(CREAM, blur(inner, 2) * fade * (1 - 0.5 * t))
    rr = c * (0.15 + 0.8 * t)
    ring = np.clip(1 - np.abs(d - rr) / (3 + 6 * t), 0, 1)
    L.add(WARM, ring * (1 - t) * 0.8)
    rnd = random.Random(11)
    glitter = np.zeros((size, size), np.float32)
    for k in range(26):
        a = rnd.uniform(0, 2 * math.pi)
        dist = c * rnd.uniform(0.2, 0.9) * (0.3 + 0.7 * t)
        px, py = c + dist * math.cos(a), c + dist * math.sin(a)
        glitter = np.maximum(glitter, sparkle_mask(size, size, px, py, rnd.uniform(4, 10)) * rnd.uniform(0.4, 1))
    L.add(CREAM, glow(glitter, 1.2, 1.6) * min(1.0, t * 3) * fade)
    return L


def side_sparkle():
    size = 40
    L = Layer(size, size)
    c = size / 2
    m = sparkle_mask(size, size, c, c, 18, thin=0.07)
    L.add(AMBER, radial(size, size, c, c, 14, 1.5) * 0.8)
    L.add(CREAM, glow(m, 1.0, 1.4))
    return L


def gold_splash():
    size = 72
    L = Layer(size, size)
    c = size / 2
    m = sparkle_mask(size, size, c, c, 34, thin=0.06)
    m2 = sparkle_mask(size, size, c, c, 20, thin=0.08)
    rot = np.rot90(m2)
    L.add(GOLD, radial(size, size, c, c, 26, 1.6) * 0.7)
    L.add(CREAM, glow(np.maximum(m, rot * 0.8), 1.0, 1.3))
    return L


def particle_star():
    size = 32
    L = Layer(size, size)
    c = size / 2
    L.add(WARM, radial(size, size, c, c, 15, 1.8))
    L.add(CREAM, glow(sparkle_mask(size, size, c, c, 15, thin=0.1), 0.8, 1.3))
    return L


# The lanes' pitch on a 720-wide field (the play field's margin is 0.268 of the width).
LANE_PITCH = (720 - 2 * 0.268 * 720) / 3


def beat_line():
    """The line where a tile's bottom meets its note: a faint amber thread across the four lanes, a little
    brighter where each string crosses it. Drawn under the tiles, so it stays quiet."""
    w, h = int(round(4 * LANE_PITCH)) + 24, 28
    L = Layer(w, h)
    x, y = grid(w, h)
    c = h / 2
    ends = np.clip(np.minimum(x, w - x) / 60.0, 0, 1) ** 1.5
    thread = np.clip(1.3 - np.abs(y - c) / 1.1, 0, 1) * ends
    L.add(AMBER, glow(thread, 4, 1.0) * 0.35 * ends)
    L.add(WARM * 0.7, thread)
    for k in range(4):
        lx = w / 2 + (k - 1.5) * LANE_PITCH
        mark = radial(w, h, lx, c, 16, 1.6, ry=6)
        L.add(GOLD * 0.8, mark)
        L.add(CREAM * 0.5, radial(w, h, lx, c, 5, 1.2, ry=2.2))
    return L


def beat_glow():
    """The flash of the line's lane mark when a tile is touched on the line (drawn additively)."""
    w, h = 170, 90
    L = Layer(w, h)
    L.add(AMBER, radial(w, h, w / 2, h / 2, w * 0.5, 1.8, ry=h * 0.5) * 0.8)
    L.add(WARM, radial(w, h, w / 2, h / 2, w * 0.36, 2.2, ry=5) * 0.9)
    L.add(CREAM, radial(w, h, w / 2, h / 2, 14, 1.4, ry=7))
    return L


def progress_piece(fill):
    """A stretchable piece of the progress bar along the top of the field: the dark track, or its gold fill.
    It is even along its width, so it can be scaled to any length."""
    w, h = 16, 10
    L = Layer(w, h)
    core = np.zeros((h, w), np.float32)
    core[3:7, :] = 1.0
    if fill:
        L.add(AMBER, glow(core, 1.5, 1.0) * 0.6)
        L.over(vgradient(w, h, [(0.3, CREAM), (0.5, GOLD), (0.7, GOLD_DEEP)]), core)
    else:
        L.over(NIGHT, core, 0.55)
        L.over(ASH, core[:, :] * (np.arange(h)[:, None] == 3), 0.6)
    return L
