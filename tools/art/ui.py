"""Frames and images of the home scene, the menu dialog, the results scene and the HUD digits."""

import numpy as np

from look import (AMBER, ASH_LIGHT, CREAM, CURTAIN, GOLD, GOLD_DEEP, NIGHT, PLUM, ROSE, STAGE, WARM, WINE,
                  sparkle_mask, star_icon)
from paint import (FONT_SANS_BOLD, Layer, blur, ellipse, glow, grid, heart_points, polygon,
                   radial, rgb, rounded_rect, shape, star_points, text_mask, vgradient)

ROW_W, ROW_H = 680, 170
ROW_R = 18


def panel(w, h, radius, fill_top, fill_bottom, rim=GOLD, rim_w=2.5, glow_rim=True, inset=3):
    """Dark glass panel with a thin gold rim."""
    L = Layer(w, h)
    outer = rounded_rect(w, h, (inset, inset, w - inset, h - inset), radius)
    inner = rounded_rect(w, h, (inset + rim_w, inset + rim_w, w - inset - rim_w, h - inset - rim_w),
                         max(1, radius - rim_w))
    if glow_rim:
        L.add(AMBER, np.clip(glow(outer, 3, 1.0) - outer, 0, 1) * 0.5)
    L.over(vgradient(w, h, [(0, rim * 1.0), (0.5, GOLD_DEEP), (1, rim * 0.8)]), outer)
    L.over(vgradient(w, h, [(0, fill_top), (1, fill_bottom)]), inner)
    return L


# ---- song rows ----

def row_bottom():
    return panel(ROW_W, ROW_H, ROW_R, PLUM * 1.1, NIGHT, inset=0, glow_rim=False)


def row_top():
    """Overlay on the cover: a rim, a sheen on top and a darker lower half under the controls."""
    w, h = ROW_W, ROW_H
    L = Layer(w, h)
    shape_m = rounded_rect(w, h, (0, 0, w, h), ROW_R)
    inner = rounded_rect(w, h, (3, 3, w - 3, h - 3), ROW_R - 3)
    _, y = grid(w, h)
    lower = np.clip((y - h * 0.45) / (h * 0.55), 0, 1) ** 0.8
    L.over(NIGHT, inner * lower * 0.62)
    sheen = np.clip(1 - y / (h * 0.18), 0, 1) ** 2
    L.add(CREAM * 0.12, inner * sheen)
    rim = np.clip(shape_m - inner, 0, 1)
    L.over(vgradient(w, h, [(0, CREAM), (0.3, GOLD), (1, GOLD_DEEP)]), rim)
    return L


def row_line():
    w, h = 620, 6
    L = Layer(w, h)
    x, y = grid(w, h)
    along = np.clip(1 - np.abs(x - w / 2) / (w / 2), 0, 1) ** 0.6
    across = np.clip(1 - np.abs(y - h / 2) / 2.2, 0, 1)
    L.add(GOLD, along * across * 0.85)
    L.add(AMBER, along * np.clip(1 - np.abs(y - h / 2) / 3.0, 0, 1) * 0.3)
    return L


def heart(lit):
    w, h = 60, 54
    L = Layer(w, h)
    m = polygon(w, h, heart_points(w / 2, h / 2 + 1, 50))
    inner = polygon(w, h, heart_points(w / 2, h / 2 + 1, 40))
    if lit:
        L.add(ROSE, glow(m, 4, 1.0) * 0.6)
        L.over(vgradient(w, h, [(0, rgb('#ff9aa8')), (0.6, ROSE), (1, rgb('#b51d3a'))]), m)
        x, y = grid(w, h)
        hl = np.clip(1 - ((x - w * 0.34) ** 2 + (y - h * 0.32) ** 2) / 80.0, 0, 1)
        L.add(CREAM * 0.55, hl * inner)
    else:
        L.over(ASH_LIGHT, m)
        L.over(rgb('#221a20'), inner, 0.95)
    return L


def lv_badge():
    w, h = 58, 34
    L = Layer(w, h)
    body = rounded_rect(w, h, (1, 1, w - 1, h - 1), 16)
    L.over(vgradient(w, h, [(0, GOLD), (1, GOLD_DEEP)]), body)
    inner = rounded_rect(w, h, (3, 3, w - 3, h - 3), 14)
    L.over(vgradient(w, h, [(0, WINE * 1.2), (1, WINE * 0.6)]), inner)
    t = text_mask(w, h, 'LV', FONT_SANS_BOLD, 19, cy=h / 2 + 1)
    L.over(CREAM, t)
    return L


def speaker_mask(w, h, cx, cy, s):
    box = polygon(w, h, [(cx - 20 * s, cy - 8 * s), (cx - 9 * s, cy - 8 * s), (cx + 4 * s, cy - 20 * s),
                         (cx + 4 * s, cy + 20 * s), (cx - 9 * s, cy + 8 * s), (cx - 20 * s, cy + 8 * s)])
    return box


def arc_mask(w, h, cx, cy, r, width, a0=-50, a1=50):
    return shape(w, h, lambda d, s: d.arc([(cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s], a0, a1,
                                          fill=255, width=int(width * s)))


def listen(frame):
    w, h = 62, 56
    L = Layer(w, h)
    disc = ellipse(w, h, (2, 0, 58, 56))
    L.over(vgradient(w, h, [(0, GOLD), (1, GOLD_DEEP)]), disc)
    L.over(vgradient(w, h, [(0, PLUM * 1.4), (1, NIGHT)]), ellipse(w, h, (5, 3, 55, 53)))
    m = speaker_mask(w, h, 27, 28, 0.72)
    m = np.maximum(m, arc_mask(w, h, 29, 28, 9, 3))
    if frame == 2:
        m = np.maximum(m, arc_mask(w, h, 29, 28, 16, 3))
    L.add(AMBER, glow(m, 2.5, 1.0) * 0.5)
    L.over(CREAM, m)
    return L


def row_star(lit, crown):
    return star_icon(56, 54, lit, crown=crown)


def note_mask(w, h, cx, cy, s):
    m = ellipse(w, h, (cx - 13 * s, cy + 8 * s, cx + 7 * s, cy + 22 * s))
    m = np.maximum(m, ellipse(w, h, (cx + 13 * s, cy + 2 * s, cx + 33 * s, cy + 16 * s)))
    m = np.maximum(m, shape(w, h, lambda d, k: d.rectangle([(cx + 3 * s) * k, (cy - 22 * s) * k, (cx + 7 * s) * k,
                                                            (cy + 15 * s) * k], fill=255)))
    m = np.maximum(m, shape(w, h, lambda d, k: d.rectangle([(cx + 29 * s) * k, (cy - 28 * s) * k,
                                                            (cx + 33 * s) * k, (cy + 9 * s) * k], fill=255)))
    m = np.maximum(m, polygon(w, h, [(cx + 3 * s, cy - 22 * s), (cx + 33 * s, cy - 28 * s),
                                     (cx + 33 * s, cy - 20 * s), (cx + 3 * s, cy - 14 * s)]))
    return m


def icon_layer(w, h, m, color=CREAM):
    L = Layer(w, h)
    L.add(AMBER, glow(m, 3, 1.0) * 0.55)
    L.over(rgb('#2a1418'), np.clip(glow(m, 1.2, 3.0), 0, 1) * 0.6)
    L.over(vgradient(w, h, [(0, color), (1, color * 0.85 + GOLD * 0.15)]), m)
    return L


def tab_icon(kind):
    w, h = 64, 60
    if kind == 'music':
        m = note_mask(w, h, 17, 28, 1.0)
    elif kind == 'like':
        m = polygon(w, h, heart_points(w / 2, h / 2 + 1, 50))
    else:
        m = np.zeros((h, w), np.float32)
        for k in range(3):
            y0 = 15 + k * 13
            m = np.maximum(m, rounded_rect(w, h, (12, y0, 52, y0 + 7), 3.5))
    return icon_layer(w, h, m)


def voice_icon(on):
    w, h = 84, 76
    m = speaker_mask(w, h, 34, 38, 1.1)
    if on:
        m = np.maximum(m, arc_mask(w, h, 36, 38, 15, 4.5))
        m = np.maximum(m, arc_mask(w, h, 36, 38, 26, 4.5))
        return icon_layer(w, h, m)
    for a in (45, -45):
        m = np.maximum(m, shape(w, h, lambda d, s, a=a: d.line(
            [((58 - 9) * s, (38 - 9 * (1 if a > 0 else -1)) * s), ((58 + 9) * s, (38 + 9 * (1 if a > 0 else -1)) * s)],
            fill=255, width=int(5 * s))))
    return icon_layer(w, h, m, ASH_LIGHT * 1.3)


def rate_icon():
    w, h = 84, 76
    m = polygon(w, h, star_points(w / 2, h / 2 + 3, 33, 14))
    L = Layer(w, h)
    L.add(AMBER, glow(m, 4, 1.0) * 0.6)
    L.over(vgradient(w, h, [(0.1, CREAM), (0.55, GOLD), (1, GOLD_DEEP)]), m)
    L.add(CREAM, sparkle_mask(w, h, 66, 16, 9) * 0.9)
    return L


def over_icon(kind):
    w, h = 80, 72
    if kind == 'home':
        m = polygon(w, h, [(40, 8), (72, 36), (64, 36), (64, 64), (48, 64), (48, 46), (32, 46), (32, 64), (16, 64),
                           (16, 36), (8, 36)])
    elif kind == 'share':
        pts = [(22, 36), (56, 16), (56, 56)]
        m = np.zeros((h, w), np.float32)
        for a, b in ((0, 1), (0, 2)):
            m = np.maximum(m, shape(w, h, lambda d, s, a=a, b=b: d.line([(pts[a][0] * s, pts[a][1] * s),
                                                                       (pts[b][0] * s, pts[b][1] * s)],
                                                                      fill=255, width=int(5 * s))))
        for px, py in pts:
            m = np.maximum(m, ellipse(w, h, (px - 10, py - 10, px + 10, py + 10)))
    else:
        m = arc_mask(w, h, 40, 38, 22, 7, a0=-150, a1=150)
        m = np.maximum(m, polygon(w, h, [(20, 6), (36, 22), (14, 30)]))
    return icon_layer(w, h, m)


def over_star(lit, crown):
    return star_icon(128, 122, lit, crown=crown)


def title_splash():
    """Ribbon behind the song name on the results stage."""
    w, h = 600, 120
    L = Layer(w, h)
    body = polygon(w, h, [(40, 22), (w - 40, 22), (w - 8, 60), (w - 40, 98), (40, 98), (8, 60)])
    inner = polygon(w, h, [(46, 27), (w - 46, 27), (w - 15, 60), (w - 46, 93), (46, 93), (15, 60)])
    L.add(AMBER, glow(body, 8, 1.0) * 0.45)
    L.over(vgradient(w, h, [(0, CREAM), (0.4, GOLD), (1, GOLD_DEEP)]), body)
    L.over(vgradient(w, h, [(0, CURTAIN * 1.2), (0.5, WINE), (1, WINE * 0.55)]), inner)
    x, y = grid(w, h)
    L.add(WARM * 0.18, inner * np.clip(1 - np.abs(y - 42) / 14, 0, 1))
    for sx in (70, w - 70):
        L.over(GOLD, ellipse(w, h, (sx - 5, 55, sx + 5, 65)))
    return L


# ---- buttons and dialog ----

def tab_button(which, pressed):
    """Tab bar segments: the outer ends rounded, the inner edges only slightly, so the three read as one bar at
    home and each stands on its own on the results stage."""
    widths = {'left': 214, 'center': 215, 'right': 214}
    w, h = widths[which], 123
    L = Layer(w, h)
    big, small = 26, 9

    def seg(inset):
        ml = rounded_rect(w, h, (1 + inset, 4 + inset, w - 1 - inset, h - 2 - inset),
                          (big if which == 'left' else small) - inset)
        mr = rounded_rect(w, h, (1 + inset, 4 + inset, w - 1 - inset, h - 2 - inset),
                          (big if which == 'right' else small) - inset)
        x, _ = grid(w, h)
        return np.where(x < w / 2, ml, mr)
    outer, inner = seg(0), seg(2.5)
    L.over(vgradient(w, h, [(0, CREAM), (0.25, GOLD), (1, GOLD_DEEP)]), outer)
    if pressed:
        L.over(vgradient(w, h, [(0, rgb('#7a3a1c')), (1, rgb('#3a1410'))]), inner)
        L.add(AMBER, inner * radial(w, h, w / 2, h * 0.55, w * 0.6, 1.3, ry=h * 0.7) * 0.55)
    else:
        L.over(vgradient(w, h, [(0, PLUM * 1.5), (1, NIGHT)]), inner)
        _, y = grid(w, h)
        L.add(CREAM * 0.08, inner * np.clip(1 - (y - 6) / 30, 0, 1))
    return L


def song_play_button():
    w, h = 150, 68
    L = Layer(w, h)
    outer = rounded_rect(w, h, (3, 3, w - 3, h - 3), 31)
    inner = rounded_rect(w, h, (6, 6, w - 6, h - 6), 28)
    L.add(AMBER, np.clip(glow(outer, 4, 1.0) - outer, 0, 1) * 0.6)
    L.over(vgradient(w, h, [(0, CREAM), (1, GOLD_DEEP)]), outer)
    L.over(vgradient(w, h, [(0, rgb('#ffcf6b')), (0.5, rgb('#f0962f')), (1, rgb('#b8561c'))]), inner)
    _, y = grid(w, h)
    L.add(CREAM * 0.35, inner * np.clip(1 - (y - 6) / 22, 0, 1))
    return L


def menu_button(pressed):
    w, h = 210, 180
    if pressed:
        L = panel(w, h, 26, rgb('#6a3018'), rgb('#2e100c'))
        L.add(AMBER, rounded_rect(w, h, (8, 8, w - 8, h - 8), 22) * radial(w, h, w / 2, h / 2, w * 0.6, 1.2) * 0.5)
        return L
    return panel(w, h, 26, PLUM * 1.6, NIGHT * 1.2)


def dialog_bg():
    w, h = 580, 440
    L = panel(w, h, 34, PLUM * 1.3, STAGE, rim_w=3.5)
    L.add(AMBER * 0.25, rounded_rect(w, h, (6, 6, w - 6, h - 6), 30) * radial(w, h, w / 2, 0, w * 0.7, 1.5,
                                                                               ry=h * 0.6))
    return L


def dialog_bg2():
    w, h = 540, 330
    L = Layer(w, h)
    m = rounded_rect(w, h, (0, 0, w, h), 24)
    L.over(NIGHT, m, 0.55)
    _, y = grid(w, h)
    L.over(NIGHT, m * np.clip(1 - y / 24, 0, 1), 0.4)
    edge = np.clip(m - rounded_rect(w, h, (1.5, 1.5, w - 1.5, h - 1.5), 23), 0, 1)
    L.add(GOLD_DEEP * 0.8, edge)
    return L


def dialog_top():
    w, h = 380, 96
    L = Layer(w, h)
    body = polygon(w, h, [(0, 0), (w, 0), (w - 34, h - 10), (34, h - 10)])
    body = blur(body, 0.6)
    inner = polygon(w, h, [(8, 3), (w - 8, 3), (w - 38, h - 15), (38, h - 15)])
    L.add(AMBER, glow(body, 6, 1.0) * 0.35)
    L.over(vgradient(w, h, [(0, GOLD_DEEP), (0.6, GOLD), (1, CREAM)]), body)
    L.over(vgradient(w, h, [(0, WINE * 0.6), (1, CURTAIN * 1.2)]), inner)
    return L


def dialog_close():
    w, h = 72, 72
    L = Layer(w, h)
    disc = ellipse(w, h, (4, 4, 68, 68))
    L.add(AMBER, np.clip(glow(disc, 3, 1.0) - disc, 0, 1) * 0.6)
    L.over(vgradient(w, h, [(0, CREAM), (1, GOLD_DEEP)]), disc)
    L.over(vgradient(w, h, [(0, CURTAIN * 1.3), (1, WINE * 0.6)]), ellipse(w, h, (8, 8, 64, 64)))
    m = np.zeros((h, w), np.float32)
    for a, b in (((24, 24), (48, 48)), ((48, 24), (24, 48))):
        m = np.maximum(m, shape(w, h, lambda d, s, a=a, b=b: d.line([(a[0] * s, a[1] * s), (b[0] * s, b[1] * s)],
                                                                    fill=255, width=int(6 * s))))
    L.over(CREAM, m)
    return L


# ---- digits ----

def digit_strip(cell_w, cell_h, size, style):
    """Ten glyphs 0-9, one per cell, for a character-map label."""
    w, h = cell_w * 10, cell_h
    L = Layer(w, h)
    for k in range(10):
        m = text_mask(w, h, str(k), FONT_SANS_BOLD, size, cx=cell_w * (k + 0.5), cy=cell_h / 2)
        if style == 'score':
            L.add(AMBER, glow(m, 3, 1.0) * 0.6)
            L.over(rgb('#2a1210'), np.clip(glow(m, 1.2, 3), 0, 1) * 0.7)
            L.over(vgradient(w, h, [(0.2, rgb('#fffaf0')), (1, WARM)]), m)
        elif style == 'over':
            outline = np.clip(glow(m, 3, 3.0), 0, 1)
            L.add(AMBER, glow(m, 10, 1.0) * 0.55)
            L.over(rgb('#3a1508'), outline)
            L.over(vgradient(w, h, [(0.12, rgb('#fffbe8')), (0.45, GOLD), (0.8, GOLD_DEEP), (0.95, GOLD)]), m)
        else:
            L.over(vgradient(w, h, [(0.1, CREAM), (1, GOLD)]), m)
    return L
