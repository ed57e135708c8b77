"""Frames that carry words, in English and Chinese (the language sheet of each language folder)."""
import numpy as np

from look import AMBER, CREAM, GOLD, GOLD_DEEP, ROSE, ROSIN, SKY, WARM
from paint import FONT_CJK, FONT_SANS_BOLD, Layer, glow, rgb, text_mask, text_width, vgradient

TEXTS = {
    'english': {
        'guide_tap': 'Tap!', 'guide_hold': 'Hold!', 'ready': 'Ready', 'go': 'Go!', 'play': 'PLAY',
        'tab_music': 'Songs', 'tab_like': 'Favourites', 'tab_menu': 'Menu', 'menu_title': 'Menu',
        'menu_voice': 'Sound', 'menu_rate': 'Rate us',
        'guide_tap_line': 'when the tile\nreaches the line',
        'perfect': 'Perfect', 'good': 'Good', 'early': 'Early', 'late': 'Late',
    },
    'chinese': {
        'guide_tap': '点一下', 'guide_hold': '按住不放', 'ready': '准备', 'go': '开始', 'play': '开始',
        'tab_music': '曲库', 'tab_like': '收藏', 'tab_menu': '菜单', 'menu_title': '菜单',
        'menu_voice': '声音', 'menu_rate': '评分',
        'guide_tap_line': '方块碰到线时',
        'perfect': '完美', 'good': '不错', 'early': '偏早', 'late': '偏晚',
    },
}

DARK = rgb('#2a1008')
TINTS = {'early': (rgb('#effaff'), SKY), 'late': (rgb('#fff0e6'), ROSIN * 0.6 + ROSE * 0.4)}


def face(language):
    # The CJK face has one weight; a thin stroke gives it the weight of the Latin bold.
    return (FONT_CJK, 1.0) if language == 'chinese' else (FONT_SANS_BOLD, 0.0)


def lettering(w, h, text, language, size, cx=None, cy=None, style='gold', bright=1.0):
    fnt, stroke = face(language)
    m = text_mask(w, h, text, fnt, size, cx=cx, cy=cy, stroke=stroke * size / 40.0)
    L = Layer(w, h)
    if style == 'gold':
        L.add(AMBER, glow(m, size * 0.12, 1.0) * 0.55 * bright)
        L.over(DARK, np.clip(glow(m, max(1.5, size * 0.05), 3.0), 0, 1))
        top = (cy if cy is not None else h / 2) - size * 0.5
        t0, t1 = max(0.0, top / h), min(1.0, (top + size) / h)
        L.over(vgradient(w, h, [(t0, rgb('#fffbea')), (t0 + (t1 - t0) * 0.45, GOLD),
                                (t0 + (t1 - t0) * 0.85, GOLD_DEEP), (t1, GOLD)]), m)
        if bright > 1.0:
            L.add(CREAM * 0.35 * (bright - 1.0), m)
    elif style in TINTS:  # the timing words that are not on the beat: cool when early, warm when late
        light, mid = TINTS[style]
        L.add(mid, glow(m, size * 0.12, 1.0) * 0.5)
        L.over(DARK, np.clip(glow(m, max(1.5, size * 0.05), 3.0), 0, 1))
        L.over(vgradient(w, h, [(0.25, light), (0.8, mid)]), m)
    else:  # plain cream lettering for small captions on buttons
        L.over(DARK, np.clip(glow(m, 1.2, 3.0), 0, 1) * 0.8)
        L.over(vgradient(w, h, [(0.2, rgb('#fffaf0')), (1, WARM)]), m)
    return L


def fitted(text, language, size, pad_x=18, pad_y=12, min_w=0, style='gold', max_w=None):
    fnt, _ = face(language)
    tw = text_width(text, fnt, size)
    if max_w and tw + 2 * pad_x > max_w:
        size = int(size * (max_w - 2 * pad_x) / tw)
        tw = text_width(text, fnt, size)
    w = int(max(min_w, tw + 2 * pad_x))
    h = int(size * 1.3 + 2 * pad_y)
    return lettering(w, h, text, language, size, style=style)


def guide_label(text, language, second, line=None):
    """Caption of the tutorial: the frame is centred on the tile, the words stand above the uncovered circle;
    a second, smaller line under the first says when to act."""
    w, h = 460, 440
    size = 76 if language == 'english' else 70
    bright = 1.35 if second else 1.0
    if line is None:
        return lettering(w, h, text, language, size + (4 if second else 0), cy=62, bright=bright)
    # The caption is centred on the tile, so on an outer lane half of it must fit beside the lane: the small
    # lines stay narrow, one or two of them.
    rows = line.split('\n')
    L = lettering(w, h, text, language, size - 18 + (4 if second else 0), cy=30, bright=bright)
    small = 27 if language == 'english' else 30
    fnt, _ = face(language)
    for k, row in enumerate(rows):
        fit = min(small, int(small * 300 / text_width(row, fnt, small)))
        L.paste(lettering(w, 40, row, language, fit, bright=bright), 0, 60 + 28 * k + (14 if len(rows) == 1 else 0))
    return L


def timing_word(text, language, kind):
    """How early or late a touch was, shown briefly over the touched tile: gold on the beat, tinted off it."""
    style = {'perfect': 'gold', 'good': 'gold', 'early': 'early', 'late': 'late'}[kind]
    size = 40 if language == 'english' else 38
    fnt, _ = face(language)
    w = int(text_width(text, fnt, size) + 36)
    return lettering(w, int(size * 1.3 + 14), text, language, size, style=style,
                     bright=1.35 if kind == 'perfect' else 1.0)


def frames(language):
    t = TEXTS[language]
    out = {
        'guide_tap_label.png': guide_label(t['guide_tap'], language, False, t['guide_tap_line']),
        'guide_tap_label_2.png': guide_label(t['guide_tap'], language, True, t['guide_tap_line']),
        'guide_hold_label.png': guide_label(t['guide_hold'], language, False),
        'guide_hold_label_2.png': guide_label(t['guide_hold'], language, True),
        'counting_ready.png': lettering(380, 170, t['ready'], language, 108 if language == 'english' else 104),
        'counting_go.png': lettering(320, 190, t['go'], language, 132 if language == 'english' else 116),
        'home_song_label_play.png': fitted(t['play'], language, 28, pad_x=8, pad_y=4, style='plain', max_w=120),
        'home_tab_label_music.png': fitted(t['tab_music'], language, 26, pad_x=8, pad_y=4, style='plain',
                                           max_w=200),
        'home_tab_label_like.png': fitted(t['tab_like'], language, 26, pad_x=8, pad_y=4, style='plain', max_w=200),
        'home_tab_label_menu.png': fitted(t['tab_menu'], language, 26, pad_x=8, pad_y=4, style='plain', max_w=200),
        'menu_title_label.png': fitted(t['menu_title'], language, 44, pad_x=14, pad_y=6, max_w=300),
        'menu_voice_label.png': fitted(t['menu_voice'], language, 32, pad_x=8, pad_y=4, style='plain', max_w=190),
        'menu_rateus_label.png': fitted(t['menu_rate'], language, 32, pad_x=8, pad_y=4, style='plain', max_w=190),
    }
    for kind in ('perfect', 'good', 'early', 'late'):
        out['timing_%s.png' % kind] = timing_word(t[kind], language, kind)
    return out
