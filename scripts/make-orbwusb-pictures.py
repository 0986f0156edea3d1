#!/usr/bin/env python3
"""Draws the launcher's pictures: the splash bitmap (597 x 170, 8 bits with
palette) and the program icon (16, 32 and 48 pixels, 8 bits).

The pictures are ours: an orb with an orbit ring and a small satellite, and
the product name beside it. The name is rendered with ImageMagick's `convert`
(DejaVu Sans Bold); everything else is computed here, and the files are written
byte by byte. Run from anywhere; writes into launcher/res/.
"""
import math
import os
import struct
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "launcher", "res")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

WHITE = (255, 255, 255)
LIGHT = (177, 206, 222)     # the progress bar's start colour
DARK = (12, 48, 88)         # the progress bar's end colour
ACCENT = (240, 140, 30)

RAMP = 240                  # palette entries 0..239: white -> light -> dark


def lerp(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def ramp_colour(index):
    t = index / (RAMP - 1)
    if t < 0.3:
        return lerp(WHITE, LIGHT, t / 0.3)
    return lerp(LIGHT, DARK, (t - 0.3) / 0.7)


def palette():
    entries = [ramp_colour(i) for i in range(RAMP)]
    entries.append(ACCENT)                      # 240
    entries += [lerp(WHITE, ACCENT, k / 15) for k in range(15)]  # 241..255 blends
    assert len(entries) == 256
    return entries


ACCENT_INDEX = 240


def shade_index(t):
    """Palette index for darkness t in [0, 1]."""
    t = min(max(t, 0.0), 1.0)
    return round(t * (RAMP - 1))


def logo_sample(x, y):
    """The logo in unit coordinates (-1..1). Returns (darkness or None, accent)."""
    # Satellite first: it sits on top of everything.
    sx, sy = 0.78, -0.42
    if (x - sx) ** 2 + (y - sy) ** 2 <= 0.13 ** 2:
        return None, True
    # The orbit ring: a tilted ellipse.
    angle = math.radians(-25)
    rx = x * math.cos(angle) - y * math.sin(angle)
    ry = x * math.sin(angle) + y * math.cos(angle)
    ellipse = math.sqrt((rx / 0.93) ** 2 + (ry / 0.36) ** 2)
    on_ring = abs(ellipse - 1.0) < 0.075
    in_disc = x * x + y * y <= 0.62 ** 2
    front = ry > 0  # the lower half of the ring passes in front of the orb
    if on_ring and (front or not in_disc):
        return (0.0 if in_disc else 0.75), False
    if in_disc:
        d = math.sqrt((x + 0.22) ** 2 + (y + 0.24) ** 2) / 0.95
        return 0.32 + 0.68 * min(d, 1.0), False
    return None, False


def draw_logo(size, sub=4):
    """size x size pixels: list of rows of (palette index or None)."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            dark_sum, hits, accents = 0.0, 0, 0
            for sy in range(sub):
                for sx in range(sub):
                    x = ((px + (sx + 0.5) / sub) / size) * 2 - 1
                    y = ((py + (sy + 0.5) / sub) / size) * 2 - 1
                    t, accent = logo_sample(x, y)
                    if accent:
                        accents += 1
                    elif t is not None:
                        dark_sum += t
                        hits += 1
            total = sub * sub
            if accents * 2 >= total:
                row.append(ACCENT_INDEX)
            elif accents > 0:
                row.append(241 + min(14, round(accents / total * 28)))
            elif hits == 0:
                row.append(None)
            else:
                # Blend the edge with white, weighted by coverage.
                row.append((shade_index(dark_sum / hits * hits / total), hits / total))
        rows.append(row)
    return rows


def text_mask(text, pointsize):
    data = subprocess.run(
        ["convert", "-font", FONT, "-pointsize", str(pointsize), "-background", "white",
         "-fill", "black", "label:" + text, "-depth", "8", "pgm:-"],
        check=True, capture_output=True).stdout
    # P5\n<w> <h>\n255\n<bytes>
    parts = data.split(b"\n", 3)
    width, height = map(int, parts[1].split())
    pixels = parts[3]
    return width, height, [[255 - pixels[y * width + x] for x in range(width)] for y in range(height)]


def splash():
    width, height = 597, 170
    image = [[0] * width for _ in range(height)]
    logo_size = 130
    ox, oy = 22, (height - logo_size) // 2 - 4
    for y, row in enumerate(draw_logo(logo_size)):
        for x, cell in enumerate(row):
            if cell is None:
                continue
            if isinstance(cell, tuple):
                index, coverage = cell
                image[oy + y][ox + x] = index if coverage >= 0.999 else shade_index(index / (RAMP - 1) * coverage)
            else:
                image[oy + y][ox + x] = cell
    tw, th, mask = text_mask("Orbana Software", 42)
    tx, ty = 175, (height - th) // 2 - 8
    for y in range(th):
        for x in range(tw):
            if mask[y][x] and 0 <= tx + x < width:
                image[ty + y][tx + x] = max(image[ty + y][tx + x], shade_index(mask[y][x] / 255))
    # A thin gradient line under the name, in the bar's colours.
    line_y, x0, x1 = ty + th + 6, tx + 2, tx + tw - 2
    for x in range(x0, x1):
        t = 0.3 + 0.7 * (x - x0) / (x1 - x0)
        for y in range(line_y, line_y + 4):
            image[y][x] = shade_index(t)
    return width, height, image


def bmp_bytes(width, height, image, pal):
    stride = (width + 3) & ~3
    pixels = bytearray()
    for row in reversed(image):
        pixels += bytes(row) + bytes(stride - width)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    colours = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in pal)
    offset = 14 + len(info) + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + colours + bytes(pixels)


def icon_image(size, pal):
    logo = draw_logo(size, sub=6)
    stride = (size + 3) & ~3
    mask_stride = ((size + 31) // 32) * 4
    xor, andmask = bytearray(), bytearray()
    for row in reversed(logo):
        line = bytearray(stride)
        bits = bytearray(mask_stride)
        for x, cell in enumerate(row):
            if cell is None or (isinstance(cell, tuple) and cell[1] < 0.5):
                bits[x // 8] |= 0x80 >> (x % 8)   # transparent
                continue
            line[x] = cell[0] if isinstance(cell, tuple) else cell
        xor += line
        andmask += bits
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, len(xor) + len(andmask), 0, 0, 256, 0)
    colours = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in pal)
    return info + colours + bytes(xor) + bytes(andmask)


def ico_bytes(sizes, pal):
    images = [icon_image(s, pal) for s in sizes]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 8, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(images)


def main():
    os.makedirs(OUT, exist_ok=True)
    pal = palette()
    width, height, image = splash()
    with open(os.path.join(OUT, "splash.bmp"), "wb") as f:
        f.write(bmp_bytes(width, height, image, pal))
    with open(os.path.join(OUT, "orbwusb.ico"), "wb") as f:
        f.write(ico_bytes([16, 32, 48], pal))
    print("wrote", OUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
