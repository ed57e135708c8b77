"""Our sprite-sheet packer: shelf packing of frames into one texture and its frame list (property list, format 2:
frame, offset, rotated, sourceColorRect, sourceSize per frame; format, size, textureFileName in the metadata)."""
from xml.sax.saxutils import escape

from PIL import Image

PAD = 2


def pack(frames, max_width=2048):
    """frames: {name: PIL image}. Returns (sheet image, {name: (x, y, w, h)})."""
    best = None
    for width in (512, 1024, 2048):
        if width > max_width:
            break
        widest = max(im.width for im in frames.values()) + 2 * PAD
        if widest > width:
            continue
        placed = shelf(frames, width)
        height = max(y + h for x, y, w, h in placed.values()) + PAD
        area = width * height
        if best is None or area < best[0]:
            best = (area, width, height, placed)
    _, width, height, placed = best
    sheet = Image.new('RGBA', (width, height), (0, 0, 0, 0))
    for name, (x, y, w, h) in placed.items():
        sheet.paste(frames[name], (x, y))
    return sheet, placed


def shelf(frames, width):
    order = sorted(frames, key=lambda n: (-frames[n].height, -frames[n].width, n))
    placed = {}
    x, y, shelf_h = PAD, PAD, 0
    for name in order:
        w, h = frames[name].size
        if x + w + PAD > width:
            x, y = PAD, y + shelf_h + PAD
            shelf_h = 0
        placed[name] = (x, y, w, h)
        x += w + PAD
        shelf_h = max(shelf_h, h)
    return placed


def plist_text(placed, texture_name, size):
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<plist version="1.0">', '<dict>', '  <key>frames</key>',
           '  <dict>']
    for name in sorted(placed):
        x, y, w, h = placed[name]
        out += ['    <key>%s</key>' % escape(name), '    <dict>',
                '      <key>frame</key><string>{{%d,%d},{%d,%d}}</string>' % (x, y, w, h),
                '      <key>offset</key><string>{0,0}</string>',
                '      <key>rotated</key><false/>',
                '      <key>sourceColorRect</key><string>{{0,0},{%d,%d}}</string>' % (w, h),
                '      <key>sourceSize</key><string>{%d,%d}</string>' % (w, h), '    </dict>']
    out += ['  </dict>', '  <key>metadata</key>', '  <dict>', '    <key>format</key><integer>2</integer>',
            '    <key>realTextureFileName</key><string>%s</string>' % escape(texture_name),
            '    <key>size</key><string>{%d,%d}</string>' % size,
            '    <key>textureFileName</key><string>%s</string>' % escape(texture_name), '  </dict>', '</dict>',
            '</plist>', '']
    return '\n'.join(out)


def write_sheet(frames, png_path, plist_path, texture_name):
    sheet, placed = pack(frames)
    sheet.save(png_path, optimize=True)
    with open(plist_path, 'w', encoding='utf-8') as f:
        f.write(plist_text(placed, texture_name, sheet.size))
    return sheet.size, len(placed)
