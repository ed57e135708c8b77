#!/usr/bin/python3
"""Renders every picture of the package from the drawing code in tools/art and packs the four sprite sheets.

    tools/art/build_art.py            everything
    tools/art/build_art.py covers     only the song covers (also: sheets, loose, icons: the desktop's and the page's)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import covers  # noqa: E402
import pieces  # noqa: E402
import stage  # noqa: E402
import ui  # noqa: E402
import words  # noqa: E402
from packer import write_sheet  # noqa: E402
from PIL import Image  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
RES = os.path.join(ROOT, 'resources')

# Pictures drawn for the screen blend (one-minus-destination-colour, one) or additive blending are stored with
# their colour multiplied by coverage, so that what is transparent is also black.
LIGHT = 'light'


def home_frames():
    f = {
        'song/item_bg_bottom.png': ui.row_bottom(), 'song/item_bg_top.png': ui.row_top(),
        'song/item_bg_line.png': ui.row_line(), 'song/like_enable.png': ui.heart(True),
        'song/like_disable.png': ui.heart(False), 'song/lv.png': ui.lv_badge(),
        'song/listen_1.png': ui.listen(1), 'song/listen_2.png': ui.listen(2),
        'tab_icon_music.png': ui.tab_icon('music'), 'tab_icon_like.png': ui.tab_icon('like'),
        'tab_icon_menu.png': ui.tab_icon('menu'), 'menu/voice_enable.png': ui.voice_icon(True),
        'menu/voice_disable.png': ui.voice_icon(False), 'menu/rate.png': ui.rate_icon(),
        'over/title_splash.png': ui.title_splash(), 'over/home.png': ui.over_icon('home'),
        'over/share.png': ui.over_icon('share'), 'over/replay.png': ui.over_icon('replay'),
    }
    for kind, crown in (('star', False), ('crown', True)):
        for state, lit in (('enable', True), ('disable', False)):
            f['song/%s_%s.png' % (kind, state)] = ui.row_star(lit, crown)
            f['over/%s_%s.png' % (kind, state)] = ui.over_star(lit, crown)
    return {k: v.image() for k, v in f.items()}


def game_frames():
    f = {
        'chord/chord_start.png': (pieces.chord_start(), None),
        'chord/chord_port.png': (pieces.chord_port(False), LIGHT),
        'chord/chord_port_short.png': (pieces.chord_port(True), LIGHT),
        'chord/chord_connect_line.png': (pieces.connect_line(False), None),
        'chord/chord_connect_line_pressed.png': (pieces.connect_line(True), None),
        'chord/chord_explosion.png': (pieces.explosion(), None),
        'guide/hand_up.png': (pieces.hand(False), None), 'guide/hand_down.png': (pieces.hand(True), None),
        'beat/beat_line.png': (pieces.beat_line(), None), 'beat/beat_glow.png': (pieces.beat_glow(), LIGHT),
        'beat/progress_track.png': (pieces.progress_piece(False), None),
        'beat/progress_fill.png': (pieces.progress_piece(True), None),
    }
    for part in ('top', 'center', 'bottom'):
        f['chord/chord_line_%s.png' % part] = (pieces.bar_piece(part, False), None)
        f['chord/chord_line_%s_pressed.png' % part] = (pieces.bar_piece(part, True), None)
    for kind, crown in (('star', False), ('crown', True)):
        for state, lit in (('enable', True), ('disable', False)):
            f['game_%s_%s.png' % (kind, state)] = (pieces.hud_star(lit, crown), None)
    return {k: layer.image(premultiplied=mode == LIGHT) for k, (layer, mode) in f.items()}


def effect_frames():
    f = {}
    for i in range(1, 17):
        f['press_effects/%d.png' % i] = pieces.press_effect(i)
    for i in range(1, 9):
        f['click_effects/%d.png' % i] = pieces.click_effect(i)
    for i in range(1, 18):
        f['star_effects/%d.png' % i] = pieces.star_effect(i)
    f['side_sparkling.png'] = pieces.side_sparkle()
    return {k: v.image(premultiplied=True) for k, v in f.items()}


def loose_images():
    out = {
        'splash_logo.png': (stage.splash_logo(), None),
        'img/game_chord.png': (stage.game_chord(), None),
        'img/home_light.png': (stage.home_light(), None),
        'img/over_bg.png': (stage.over_bg(), None),
        'img/over/over_light.png': (stage.over_light(), None),
        'img/over/over_table.png': (stage.over_table(), None),
        'img/over/light_shadaw.png': (stage.light_shadow(), None),
        'img/over/star_bg_effect.png': (stage.star_bg_effect(), None),
        'img/gold_splash.png': (pieces.gold_splash(), LIGHT),
        'img/particle/star_particle.png': (pieces.particle_star(), LIGHT),
        'img/button/song_play.png': (ui.song_play_button(), None),
        'img/button/menu_dialog.png': (ui.menu_button(False), None),
        'img/button/menu_dialog_pressed.png': (ui.menu_button(True), None),
        'img/dialog_menu_bg.png': (ui.dialog_bg(), None),
        'img/dialog_menu_bg_2.png': (ui.dialog_bg2(), None),
        'img/dialog_menu_bg_top.png': (ui.dialog_top(), None),
        'img/dialog_close.png': (ui.dialog_close(), None),
        'img/number/game_score.png': (ui.digit_strip(40, 50, 44, 'score'), None),
        'img/number/game_over.png': (ui.digit_strip(142, 204, 190, 'over'), None),
        'img/number/song_item_lv.png': (ui.digit_strip(30, 32, 28, 'lv'), None),
    }
    for k in range(3):
        out['img/game_bg_%d.png' % k] = (stage.game_bg(k), None)
    for k in (1, 2, 3):
        out['img/over/score_bg_effect_%d.png' % k] = (stage.score_bg_effect(k), LIGHT)
    for which in ('left', 'center', 'right'):
        out['img/button/home_tab_%s.png' % which] = (ui.tab_button(which, False), None)
        out['img/button/home_tab_%s_pressed.png' % which] = (ui.tab_button(which, True), None)
    return out


PARTICLE = {
    'configName': 'stars', 'emitterType': 0, 'maxParticles': 60, 'duration': -1.0, 'emissionRate': 24.0,
    'particleLifespan': 2.4, 'particleLifespanVariance': 0.9, 'angle': 90.0, 'angleVariance': 25.0,
    'speed': 46.0, 'speedVariance': 22.0, 'gravityx': 0.0, 'gravityy': 12.0,
    'radialAcceleration': 0.0, 'radialAccelVariance': 0.0, 'tangentialAcceleration': 0.0,
    'tangentialAccelVariance': 0.0, 'sourcePositionx': 0.0, 'sourcePositiony': 0.0,
    'sourcePositionVariancex': 260.0, 'sourcePositionVariancey': 110.0,
    'startParticleSize': 30.0, 'startParticleSizeVariance': 12.0, 'finishParticleSize': 8.0,
    'finishParticleSizeVariance': 4.0, 'rotationStart': 0.0, 'rotationStartVariance': 180.0, 'rotationEnd': 0.0,
    'rotationEndVariance': 180.0,
    'startColorRed': 1.0, 'startColorGreen': 0.86, 'startColorBlue': 0.52, 'startColorAlpha': 1.0,
    'startColorVarianceRed': 0.0, 'startColorVarianceGreen': 0.1, 'startColorVarianceBlue': 0.15,
    'startColorVarianceAlpha': 0.0,
    'finishColorRed': 1.0, 'finishColorGreen': 0.6, 'finishColorBlue': 0.25, 'finishColorAlpha': 0.0,
    'finishColorVarianceRed': 0.0, 'finishColorVarianceGreen': 0.0, 'finishColorVarianceBlue': 0.0,
    'finishColorVarianceAlpha': 0.0,
    'blendFuncSource': 1, 'blendFuncDestination': 1,
    # Relative to the folder of this file, as particle files name their texture.
    'textureFileName': 'star_particle.png',
}


def particle_plist():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<plist version="1.0">', '<dict>']
    for k in sorted(PARTICLE):
        v = PARTICLE[k]
        if isinstance(v, str):
            lines.append('  <key>%s</key><string>%s</string>' % (k, v))
        elif isinstance(v, int):
            lines.append('  <key>%s</key><integer>%d</integer>' % (k, v))
        else:
            lines.append('  <key>%s</key><real>%g</real>' % (k, v))
    lines += ['</dict>', '</plist>', '']
    return '\n'.join(lines)


def save(rel, image):
    path = os.path.join(RES, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.save(path, optimize=True)


# The desktop's icon: the loading picture's emblem, in the sizes of the icon theme.
APP_ID = 'com.quillarbor.harmonyquest'
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
EMBLEM_BOX = (136, 26, 384, 274)  # the ring around the scroll in splash_logo()


def save_icons():
    emblem = stage.splash_logo().image().crop(EMBLEM_BOX)
    dist = os.path.join(os.path.dirname(RES), 'dist', 'icons', 'hicolor')
    for size in ICON_SIZES:
        folder = os.path.join(dist, '%dx%d' % (size, size), 'apps')
        os.makedirs(folder, exist_ok=True)
        emblem.resize((size, size), Image.LANCZOS).save(os.path.join(folder, APP_ID + '.png'), optimize=True)
    print('icons: %d sizes' % len(ICON_SIZES))
    save_web_icons(emblem)


# The browser page's icons (web/shell): the same emblem for the web app's manifest, as it is and, for the
# launchers that cut icons to their own shape ("maskable"), at 70 % on the emblem's dark purple so that any
# cut keeps it whole; iOS's home-screen icon is that opaque one too (it fills transparency with black).
WEB_BACKGROUND = (42, 19, 48, 255)  # the disc's inner colour (#2a1330)


def save_web_icons(emblem):
    shell = os.path.join(ROOT, 'web', 'shell')
    os.makedirs(shell, exist_ok=True)

    def padded(size):
        icon = Image.new('RGBA', (size, size), WEB_BACKGROUND)
        inner = round(size * 0.7)
        mark = emblem.resize((inner, inner), Image.LANCZOS)
        icon.alpha_composite(mark, ((size - inner) // 2, (size - inner) // 2))
        return icon

    for size in (192, 512):
        emblem.resize((size, size), Image.LANCZOS).save(os.path.join(shell, 'icon-%d.png' % size), optimize=True)
    padded(512).save(os.path.join(shell, 'icon-maskable-512.png'), optimize=True)
    padded(180).convert('RGB').save(os.path.join(shell, 'apple-touch-icon.png'), optimize=True)
    print('web icons: 4')


def main(what):
    if 'icons' in what:
        save_icons()
    if 'covers' in what:
        for song_id in covers.THEMES:
            save('img/song_icon/cover_%d.png' % song_id, covers.cover(song_id).image())
        print('covers: %d' % len(covers.THEMES))
    if 'loose' in what:
        for rel, (layer, mode) in loose_images().items():
            save(rel, layer.image(premultiplied=mode == LIGHT))
        with open(os.path.join(RES, 'img/particle/stars.plist'), 'w', encoding='utf-8') as f:
            f.write(particle_plist())
        print('loose images done')
    if 'sheets' in what:
        for name, frames in (('home', home_frames()), ('game', game_frames()), ('effects', effect_frames())):
            size, n = write_sheet(frames, os.path.join(RES, 'img/%s.png' % name),
                                  os.path.join(RES, 'img/%s.plist' % name), '%s.png' % name)
            print('img/%s.png: %d frames, %dx%d' % (name, n, size[0], size[1]))
        for language in ('english', 'chinese'):
            frames = {k: v.image() for k, v in words.frames(language).items()}
            folder = os.path.join(RES, language)
            size, n = write_sheet(frames, os.path.join(folder, 'language.png'),
                                  os.path.join(folder, 'language.plist'), 'language.png')
            print('%s/language.png: %d frames, %dx%d' % (language, n, size[0], size[1]))


if __name__ == '__main__':
    main(sys.argv[1:] or ['covers', 'loose', 'sheets', 'icons'])
