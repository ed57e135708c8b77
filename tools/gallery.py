#!/usr/bin/python3
"""Pictures of every sprite frame and loose image of resources/, for reviewing the art.

    tools/gallery.py OUT_PREFIX     writes OUT_PREFIX-<page>.png (sheets, words, images, covers)

Frames are drawn from the packed sheets through their frame lists, so the gallery also shows what the packer
made. Pictures meant for the screen blend are shown on black, the others on a mid-dark checkerboard."""
import os
import re
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES = os.path.join(ROOT, 'resources')
FONT = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', 12)
LIGHT = re.compile(r'(press_effects|click_effects|star_effects|side_sparkling|chord_port|gold_splash|'
                   r'score_bg_effect|star_particle)')


def frames_of(sheet):
    plist = open(sheet + '.plist', encoding='utf-8').read()
    tex = Image.open(sheet + '.png').convert('RGBA')
    out = []
    for name, x, y, w, h in re.findall(r'<key>([^<]+)</key>\s*<dict>\s*<key>frame</key><string>'
                                       r'\{\{(\d+),(\d+)\},\{(\d+),(\d+)\}\}', plist):
        x, y, w, h = map(int, (x, y, w, h))
        out.append((name, tex.crop((x, y, x + w, y + h))))
    return out


def backdrop(w, h, light):
    if light:
        return Image.new('RGBA', (w, h), (0, 0, 0, 255))
    im = Image.new('RGBA', (w, h), (58, 50, 60, 255))
    d = ImageDraw.Draw(im)
    for yy in range(0, h, 16):
        for xx in range(0, w, 16):
            if (xx // 16 + yy // 16) % 2:
                d.rectangle([xx, yy, xx + 15, yy + 15], fill=(70, 62, 72, 255))
    return im


def compose(L, item):
    name, im = item
    light = bool(LIGHT.search(name))
    if light:
        # Screen blend over black is the picture's own colour.
        return Image.alpha_composite(backdrop(*im.size, True), im.convert('RGBA')) if False else \
            Image.merge('RGBA', im.split()[:3] + (Image.new('L', im.size, 255),))
    return Image.alpha_composite(backdrop(*im.size, False), im)


def page(items, out, cell=180, cols=8, title=''):
    rows = (len(items) + cols - 1) // cols
    sheet = Image.new('RGBA', (cols * cell, rows * (cell + 18) + 24), (24, 20, 26, 255))
    d = ImageDraw.Draw(sheet)
    d.text((6, 4), title, font=FONT, fill=(255, 220, 160, 255))
    for i, item in enumerate(items):
        name, im = item
        tile = compose(None, item)
        scale = min(1.0, (cell - 8) / max(tile.width, tile.height))
        if scale < 1:
            tile = tile.resize((max(1, int(tile.width * scale)), max(1, int(tile.height * scale))), Image.LANCZOS)
        cx, cy = (i % cols) * cell, (i // cols) * (cell + 18) + 24
        sheet.paste(tile, (cx + (cell - tile.width) // 2, cy + (cell - tile.height) // 2))
        label = '%s %dx%d' % (name.replace('.png', ''), im.width, im.height)
        d.text((cx + 3, cy + cell + 2), label[-30:], font=FONT, fill=(230, 230, 230, 255))
    sheet.convert('RGB').save(out)
    print(out)


def screen(dst, src, x, y):
    """Screen-blends src (colour on black) onto dst at (x, y): one-minus-destination-colour, one."""
    region = dst.crop((x, y, x + src.width, y + src.height)).convert('RGB')
    from PIL import ImageChops
    out = ImageChops.screen(region, src.convert('RGB'))
    dst.paste(out, (x, y))


def frame(frames, name):
    return dict(frames)[name]


def place(dst, im, cx, cy, anchor=(0.5, 0.5)):
    """Pastes at a point given in bottom-up design coordinates, as the game places nodes."""
    x = int(round(cx - anchor[0] * im.width))
    y = int(round(dst.height - cy - (1 - anchor[1]) * im.height))
    dst.alpha_composite(im, (max(0, x), max(0, y)), (max(0, -x), max(0, -y)))


def play_mockup(out):
    """The play field as the game lays it out: background, four strings, a short tile, a long tile held half way,
    a port tile with its connector, the score and the stars."""
    game = frames_of(os.path.join(RES, 'img', 'game'))
    fx = frames_of(os.path.join(RES, 'img', 'effects'))
    W, H = 720, 1280
    U = H * 0.25
    im = Image.open(os.path.join(RES, 'img/game_bg_0.png')).convert('RGBA')
    lane = Image.open(os.path.join(RES, 'img/game_chord.png')).convert('RGBA')
    M = 0.268 * W
    P = (W - 2 * M) / 3
    xs = [M + P * i for i in range(4)]
    for x in xs:
        place(im, lane, x, H / 2)

    def bar(x, y0, height, pressed):
        suf = '_pressed' if pressed else ''
        b = frame(game, 'chord/chord_line_bottom%s.png' % suf)
        c = frame(game, 'chord/chord_line_center%s.png' % suf)
        t = frame(game, 'chord/chord_line_top%s.png' % suf)
        ch = max(1, int(height - b.height - t.height))
        place(im, b, x, y0, (0.5, 0))
        place(im, c.resize((c.width, ch)), x, y0 + b.height, (0.5, 0))
        place(im, t, x, y0 + b.height + ch, (0.5, 0))
    # A short tile, a long tile with its lower half held, then a port tile slid onto from it.
    place(im, frame(game, 'chord/chord_start.png'), xs[0], 2.2 * U)
    bar(xs[2], 0.6 * U, 3 * U, False)
    bar(xs[2], 0.6 * U, 1.4 * U, True)
    place(im, frame(game, 'chord/chord_explosion.png'), xs[2], 2.0 * U)
    p = frame(fx, 'press_effects/3.png')
    p = p.resize((int(p.width * 1.5), int(p.height * 1.5)))
    screen(im, p, int(xs[2] - p.width / 2), int(H - 1.2 * U - p.height / 2))
    conn = frame(game, 'chord/chord_connect_line.png').rotate(90, expand=True)
    conn = conn.resize((int(P), conn.height))
    place(im, conn, (xs[2] + xs[3]) / 2, 3.6 * U)
    port = frame(game, 'chord/chord_port.png')
    screen(im, port, int(xs[3] - port.width / 2), int(H - 3.6 * U - port.height / 2))
    place(im, frame(game, 'chord/chord_start.png'), xs[1], 3.3 * U)
    digits = Image.open(os.path.join(RES, 'img/number/game_score.png')).convert('RGBA')
    for i, dch in enumerate('128'):
        g = digits.crop((int(dch) * 40, 0, int(dch) * 40 + 40, 50))
        place(im, g, 0.03 * W + 20 + 40 * i, 0.97 * H)
    for i, n in enumerate(('game_star_enable.png', 'game_star_enable.png', 'game_star_disable.png')):
        st = frame(game, n)
        vw = (st.width + 2) * 3
        place(im, st, 0.888 * W - vw / 2 + (0.167 + 0.33 * i) * vw, 0.978 * H)
    im.convert('RGB').save(out)
    print(out)


def text(dst, s, x, y, size, color=(255, 255, 255, 255), anchor='lm', cjk=False):
    """Text at a bottom-up design point, standing in for the game's system-font labels."""
    f = ImageFont.truetype('/usr/share/fonts/truetype/wqy/wqy-microhei.ttc' if cjk else
                           '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', size)
    ImageDraw.Draw(dst).text((x, dst.height - y), s, font=f, fill=color, anchor=anchor)


def row(im, frames, cover_name, title, x0, top, level, stars, liked, words):
    """One song row as the list lays it out, its top-left corner at (x0, top) in bottom-up coordinates."""
    base = frame(frames, 'song/item_bg_bottom.png')
    W, H = base.size
    cell = Image.new('RGBA', (W, H), (0, 0, 0, 0))
    def put(picture, fx, fy, anchor=(0.5, 0.5)):
        place(cell, picture, fx * W if fx <= 1 else fx, fy * H if fy <= 1 else fy, anchor)
    cell.alpha_composite(base)
    cover = Image.open(os.path.join(RES, cover_name)).convert('RGBA')
    cell.alpha_composite(cover)
    put(frame(frames, 'song/item_bg_top.png'), 0.5, 0.5)
    put(frame(frames, 'song/item_bg_line.png'), 0.5, 0.5)
    text(cell, title, 0.033 * W, 0.7 * H, 33, cjk=not title.isascii())
    put(frame(frames, 'song/like_enable.png' if liked else 'song/like_disable.png'), 0.9, 0.7)
    lv = frame(frames, 'song/lv.png')
    put(lv, 0.033 * W, 0.23 * H, (0, 0.5))
    digits = Image.open(os.path.join(RES, 'img/number/song_item_lv.png')).convert('RGBA')
    g = digits.crop((level * 30, 0, level * 30 + 30, 32))
    place(cell, g, 0.033 * W + 1.1 * lv.width, 0.23 * H, (0, 0.5))
    icons = ['song/star_enable.png' if i < stars else 'song/star_disable.png' for i in range(3)]
    sw = (frame(frames, icons[0]).width) * 3
    for i, n in enumerate(icons):
        put(frame(frames, n), 0.32 * W - sw / 2 + (0.167 + 0.33 * i) * sw, 0.23 * H)
    play = Image.open(os.path.join(RES, 'img/button/song_play.png')).convert('RGBA')
    put(play, 0.816, 0.23)
    put(frame(words, 'home_song_label_play.png'), 0.816, 0.23)
    put(frame(frames, 'song/listen_1.png'), 0.63, 0.23)
    place(im, cell, x0, top, (0, 1))


def home_mockup(out, language):
    """The home scene: stage, lights, song rows, the end row caption and the tab bar."""
    home = frames_of(os.path.join(RES, 'img', 'home'))
    words = frames_of(os.path.join(RES, language, 'language'))
    W, H = 720, 1280
    im = Image.open(os.path.join(RES, 'img/game_bg_0.png')).convert('RGBA')
    light = Image.open(os.path.join(RES, 'img/home_light.png')).convert('RGBA')
    beam = light.rotate(-15, resample=Image.BICUBIC, expand=True)
    screen(im, beam, -90, -40)
    screen(im, beam.transpose(Image.FLIP_LEFT_RIGHT), W - beam.width + 90, -40)
    import json
    songs = json.load(open(os.path.join(RES, 'data/song_list.json'), encoding='utf-8'))['song_list']
    cell_h = 0.14 * H
    top = 0.95 * H
    for i, s in enumerate(songs[:6]):
        name = s['nameCN'] if language == 'chinese' else s['nameEN']
        row(im, home, s['icon'], '%d. %s' % (s['index'], name), (W - 680) / 2, top - i * cell_h, s['level'],
            i % 4, i % 3 == 0, words)
    tabs = [('left', 'music'), ('center', 'like'), ('right', 'menu')]
    x = (W - 643) / 2
    for which, kind in tabs:
        b = Image.open(os.path.join(RES, 'img/button/home_tab_%s%s.png' % (which, '_pressed' if kind == 'music'
                                                                            else ''))).convert('RGBA')
        place(im, b, x + b.width / 2, 5 + b.height / 2)
        place(im, frame(home, 'tab_icon_%s.png' % kind), x + b.width / 2, 5 + 0.66 * b.height)
        place(im, frame(words, 'home_tab_label_%s.png' % kind), x + b.width / 2, 5 + 0.02 * b.height, (0.5, 0))
        x += b.width
    im.convert('RGB').save(out)
    print(out)


def results_mockup(out):
    """The results stage with a score of 1280, two lit stars and the home and replay tabs."""
    home = frames_of(os.path.join(RES, 'img', 'home'))
    W, H = 720, 1280
    def img(name):
        return Image.open(os.path.join(RES, name)).convert('RGBA')
    im = img('img/over_bg.png')
    beam = img('img/over/over_light.png').rotate(-15, resample=Image.BICUBIC, expand=True)
    screen(im, beam, -60, -150)
    screen(im, beam.transpose(Image.FLIP_LEFT_RIGHT), W - beam.width + 60, -150)
    place(im, img('img/over/over_table.png'), 0.5 * W, 0.6 * H)
    for name, x, y in (('img/over/light_shadaw.png', -0.076, 0.35), ('img/over/light_shadaw.png', 1.05, 0.35)):
        sh = img(name)
        screen(im, sh, int(x * W - sh.width / 2), int(H - y * H - sh.height / 2))
    for k in (1, 2, 3):
        e = img('img/over/score_bg_effect_%d.png' % k)
        cy = 0.495 * H if k == 1 else 0.495 * H + e.height / 2
        screen(im, e, int(W / 2 - e.width / 2), int(H - cy - e.height / 2))
    place(im, frame(home, 'over/title_splash.png'), 0.49 * W, 0.914 * H)
    text(im, 'Ode to Joy', W / 2, 0.914 * H, 40, (199, 224, 246, 255), 'mm')
    place(im, img('img/over/star_bg_effect.png'), 0.5 * W, 0.75 * H)
    star = frame(home, 'over/star_enable.png')
    vw = (star.width + 30) * 3
    for i in range(3):
        n = 'over/star_enable.png' if i < 2 else 'over/star_disable.png'
        place(im, frame(home, n), W / 2 - vw / 2 + (0.167 + 0.33 * i) * vw, 0.75 * H)
    digits = img('img/number/game_over.png')
    for i, d in enumerate('1280'):
        g = digits.crop((int(d) * 142, 0, int(d) * 142 + 142, 204))
        place(im, g, W / 2 + (i - 1.5) * 142, 0.55 * H)
    for i, (which, icon) in enumerate((('left', 'home'), ('right', 'replay'))):
        b = img('img/button/home_tab_%s.png' % which)
        x = W / 2 + (-1 if i == 0 else 1) * b.width * 0.55
        place(im, b, x, 75 + b.height / 2)
        place(im, frame(home, 'over/%s.png' % icon), x, 75 + b.height / 2)
    im.convert('RGB').save(out)
    print(out)


def menu_mockup(out, language):
    """The menu dialog over the dimmed home scene."""
    home = frames_of(os.path.join(RES, 'img', 'home'))
    words = frames_of(os.path.join(RES, language, 'language'))
    def img(name):
        return Image.open(os.path.join(RES, name)).convert('RGBA')
    im = Image.open(prefix_home).convert('RGBA') if os.path.exists(prefix_home) else img('img/game_bg_0.png')
    im.alpha_composite(Image.new('RGBA', im.size, (0, 0, 0, 150)))
    panel = img('img/dialog_menu_bg.png')
    W, H = panel.size
    put = lambda pic, x, y, anchor=(0.5, 0.5): place(panel, pic, x, y, anchor)
    put(img('img/dialog_menu_bg_2.png'), W / 2, H / 2)
    top = img('img/dialog_menu_bg_top.png')
    place(top, frame(words, 'menu_title_label.png'), top.width / 2, top.height / 2)
    put(top, W * 0.5, H, (0.5, 1))
    for x, icon, label in ((0.3, 'menu/voice_enable.png', 'menu_voice_label.png'),
                           (0.7, 'menu/rate.png', 'menu_rateus_label.png')):
        b = img('img/button/menu_dialog.png')
        place(b, frame(home, icon), b.width * 0.5, b.height * 0.65)
        place(b, frame(words, label), b.width * 0.5, b.height * 0.35)
        put(b, W * x, H * 0.45)
    put(img('img/dialog_close.png'), W * 0.965, H * 0.98)
    place(im, panel, 360, 640)
    im.convert('RGB').save(out)
    print(out)


prefix_home = ''


def main(prefix):
    global prefix_home
    play_mockup(prefix + '-play.png')
    home_mockup(prefix + '-home-en.png', 'english')
    home_mockup(prefix + '-home-cn.png', 'chinese')
    results_mockup(prefix + '-results.png')
    prefix_home = prefix + '-home-en.png'
    menu_mockup(prefix + '-menu-en.png', 'english')
    prefix_home = prefix + '-home-cn.png'
    menu_mockup(prefix + '-menu-cn.png', 'chinese')
    sheets = []
    for name in ('home', 'game', 'effects'):
        sheets += frames_of(os.path.join(RES, 'img', name))
    page(sheets, prefix + '-sheets.png', cell=150, cols=10, title='img/home, img/game, img/effects')
    words = []
    for lang in ('english', 'chinese'):
        words += [(lang[:2] + ':' + n, im) for n, im in frames_of(os.path.join(RES, lang, 'language'))]
    page(words, prefix + '-words.png', cell=200, cols=7, title='english/language, chinese/language')
    loose = []
    for dirpath, _, files in os.walk(RES):
        for f in sorted(files):
            rel = os.path.relpath(os.path.join(dirpath, f), RES)
            if f.endswith('.png') and rel not in ('img/home.png', 'img/game.png', 'img/effects.png') \
                    and not rel.startswith('img/song_icon') and 'language' not in f:
                loose.append((rel, Image.open(os.path.join(dirpath, f)).convert('RGBA')))
    loose.sort()
    page(loose, prefix + '-images.png', cell=220, cols=7, title='loose images')
    icons = sorted(((os.path.join('img/song_icon', f), Image.open(os.path.join(RES, 'img/song_icon', f))
                     .convert('RGBA')) for f in os.listdir(os.path.join(RES, 'img/song_icon'))),
                   key=lambda t: int(re.findall(r'\d+', t[0])[0]))
    page(icons, prefix + '-covers.png', cell=340, cols=4, title='song covers')


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else '/tmp/gallery')
