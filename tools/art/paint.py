"""Small painting kit for the asset pipeline: premultiplied RGBA layers in numpy, shapes rasterised by PIL at
four times the size and filtered down (antialiased edges), soft glows, gradients and text."""
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFont

SS = 4  # supersampling factor for shape masks

FONT_SANS_BOLD = '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf'
FONT_SERIF_BOLD = '/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf'
FONT_SANS = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
FONT_CJK = '/usr/share/fonts/truetype/wqy/wqy-microhei.ttc'


def rgb(hexstr):
    h = hexstr.lstrip('#')
    return np.array([int(h[i:i + 2], 16) / 255.0 for i in (0, 2, 4)], dtype=np.float32)


class Layer:
    """A premultiplied RGBA picture of w x h pixels."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = np.zeros((h, w, 4), dtype=np.float32)

    def over(self, color, mask, alpha=1.0):
        """Paints a flat colour (rgb array or HxWx3 array) through a coverage mask."""
        a = np.clip(mask * alpha, 0, 1)[..., None]
        col = np.asarray(color, dtype=np.float32)
        src = np.concatenate([col * a if col.ndim == 1 else col * a, a], axis=-1)
        self.px = src + self.px * (1 - a)
        return self

    def add(self, color, mask, alpha=1.0):
        """Adds light: colour times mask onto the picture (alpha grows to cover it)."""
        a = np.clip(mask * alpha, 0, 1)[..., None]
        col = np.asarray(color, dtype=np.float32)
        self.px[..., :3] += col * a
        self.px[..., 3:] = np.maximum(self.px[..., 3:], np.clip(a * col.max(axis=-1, keepdims=True) if col.ndim > 1
                                                                else a * float(col.max()), 0, 1))
        return self

    def paste(self, other, x=0, y=0):
        """Composites another layer over this one at (x, y)."""
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.w, x + other.w), min(self.h, y + other.h)
        if x1 <= x0 or y1 <= y0:
            return self
        src = other.px[y0 - y:y1 - y, x0 - x:x1 - x]
        dst = self.px[y0:y1, x0:x1]
        self.px[y0:y1, x0:x1] = src + dst * (1 - src[..., 3:])
        return self

    def clip(self, mask):
        """Keeps the picture only where mask covers it."""
        self.px *= np.clip(mask, 0, 1)[..., None]
        return self

    def alpha(self):
        return self.px[..., 3].copy()

    def image(self, premultiplied=False):
        """The picture as a PIL RGBA image. premultiplied=True keeps colour times coverage (black where
        transparent), which is what the screen blend (one-minus-destination-colour, one) needs."""
        px = np.clip(self.px, 0, 1)
        a = px[..., 3:]
        if premultiplied:
            col = px[..., :3]
            # Added lights can sum past the coverage they were given; a valid premultiplied pixel never is
            # brighter than it is opaque.
            a = np.maximum(a, col.max(axis=-1, keepdims=True))
        else:
            col = np.where(a > 1e-4, px[..., :3] / np.maximum(a, 1e-4), 0)
        out = np.concatenate([np.clip(col, 0, 1), a], axis=-1)
        # A fixed pattern of sub-step noise keeps faint gradients from breaking into coloured bands.
        noise = np.random.default_rng(12345).random(out.shape, dtype=np.float32)
        return Image.fromarray(np.clip(out * 255 + noise, 0, 255).astype(np.uint8), 'RGBA')

    def save(self, path, premultiplied=False):
        self.image(premultiplied).save(path, optimize=True)


def shape(w, h, draw_fn):
    """Coverage mask (float, h x w) of what draw_fn(draw, s) paints in white; s scales coordinates."""
    im = Image.new('L', (w * SS, h * SS), 0)
    draw_fn(ImageDraw.Draw(im), SS)
    im = im.resize((w, h), Image.LANCZOS)
    return np.asarray(im, dtype=np.float32) / 255.0


def blur(mask, radius):
    """Approximate Gaussian blur (three box passes) of a float mask or an HxWxC array."""
    if radius <= 0:
        return mask
    out = mask.astype(np.float32)
    r = max(1, int(round(radius * 0.85)))
    for axis in (0, 1):
        for _ in range(3):
            pad = [(0, 0)] * out.ndim
            pad[axis] = (r + 1, r)
            p = np.pad(out, pad, mode='constant')
            c = np.cumsum(p, axis=axis, dtype=np.float64)
            n = out.shape[axis]
            hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
            lo = np.take(c, np.arange(0, n), axis=axis)
            out = ((hi - lo) / (2 * r + 1)).astype(np.float32)
    return out


def grid(w, h):
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    return x + 0.5, y + 0.5


def radial(w, h, cx, cy, r, power=1.0, ry=None):
    """1 at (cx, cy) falling to 0 at radius r (ellipse when ry is given), shaped by power."""
    x, y = grid(w, h)
    ry = ry or r
    d = np.sqrt(((x - cx) / r) ** 2 + ((y - cy) / ry) ** 2)
    return np.clip(1 - d, 0, 1) ** power


def vgradient(w, h, stops):
    """HxWx3 colour from top to bottom through [(t, rgb), ...]."""
    _, y = grid(w, h)
    t = y / h
    return ramp(t, stops)


def ramp(t, stops):
    out = np.zeros(t.shape + (3,), dtype=np.float32)
    ts = [s[0] for s in stops]
    cols = [np.asarray(s[1], dtype=np.float32) for s in stops]
    for c in range(3):
        out[..., c] = np.interp(t, ts, [col[c] for col in cols])
    return out


def glow(mask, radius, strength=1.0):
    return np.clip(blur(mask, radius) * strength, 0, 1)


def rounded_rect(w, h, box, radius):
    x0, y0, x1, y1 = box
    return shape(w, h, lambda d, s: d.rounded_rectangle([x0 * s, y0 * s, x1 * s - 1, y1 * s - 1],
                                                        radius=radius * s, fill=255))


def ellipse(w, h, box):
    x0, y0, x1, y1 = box
    return shape(w, h, lambda d, s: d.ellipse([x0 * s, y0 * s, x1 * s - 1, y1 * s - 1], fill=255))


def polygon(w, h, pts):
    return shape(w, h, lambda d, s: d.polygon([(px * s, py * s) for px, py in pts], fill=255))


def star_points(cx, cy, r_out, r_in, n=5, rot=-90.0):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def heart_points(cx, cy, size, steps=120):
    pts = []
    for i in range(steps):
        t = 2 * math.pi * i / steps
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((cx + x * size / 34.0, cy - y * size / 34.0 - size * 0.05))
    return pts


def font(path, size, index=0):
    return ImageFont.truetype(path, size, index=index)


def text_mask(w, h, text, fnt_path, size, cx=None, cy=None, stroke=0, spacing=0):
    """Coverage mask of text centred at (cx, cy); stroke widens the glyphs (bold or outline)."""
    cx = w / 2 if cx is None else cx
    cy = h / 2 if cy is None else cy
    f = font(fnt_path, size * SS)

    def draw(d, s):
        if spacing:
            widths = [d.textlength(ch, font=f) + spacing * s for ch in text]
            total = sum(widths) - spacing * s
            x = cx * s - total / 2
            for ch, wch in zip(text, widths):
                d.text((x, cy * s), ch, font=f, fill=255, anchor='lm', stroke_width=int(round(stroke * s)), stroke_fill=255)
                x += wch
        else:
            d.text((cx * s, cy * s), text, font=f, fill=255, anchor='mm', stroke_width=int(round(stroke * s)),
                   stroke_fill=255)
    return shape(w, h, draw)


def text_width(text, fnt_path, size, spacing=0):
    f = font(fnt_path, size)
    im = Image.new('L', (8, 8))
    d = ImageDraw.Draw(im)
    return sum(d.textlength(ch, font=f) for ch in text) + spacing * (len(text) - 1)
