#!/usr/bin/env python3
"""Draws lokset's pictures: the left banner (bitmap 135), the logo (bitmap 134)
and the program icon (icon group 128: 32x32 and 48x48, 8 bits per pixel).

Pure standard library, so it runs anywhere python3 does. The outputs are
committed; run this again only to change the pictures:
    python3 scripts/make-lokset-pictures.py [output folder, default banksetup/res]
"""
import os
import struct
import sys

BANNER_SIZE = (72, 243)   # fits the 48 x 150 dialog-unit bitmap static
LOGO_SIZE = (66, 78)      # fits the 44 x 48 dialog-unit bitmap static
ICON_SIZES = (32, 48)

TOP_BLUE = (16, 58, 140)
MID_BLUE = (64, 128, 210)
WHITE = (255, 255, 255)
DARK_BLUE = (12, 40, 100)
GOLD = (232, 178, 40)


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def banner_pixel(x, y, w, h):
    # Deep blue at the top fading through a lighter blue to white at the bottom.
    t = y / (h - 1)
    if t < 0.45:
        return lerp(TOP_BLUE, MID_BLUE, t / 0.45)
    return lerp(MID_BLUE, WHITE, min(1.0, (t - 0.45) / 0.5))


def inside_rounded_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def logo_shape(u, v):
    """Colour of the logo at unit coordinates (u right, v down, 0..1), or None."""
    # A white tile with a bank building: pediment, three columns, base, and a coin.
    if not inside_rounded_rect(u, v, 0.04, 0.04, 0.96, 0.96, 0.14):
        return None
    colour = WHITE
    # Pediment (triangle).
    if 0.20 <= v <= 0.38:
        half = (v - 0.20) / 0.18 * 0.40
        if abs(u - 0.5) <= half:
            colour = DARK_BLUE
    # Architrave.
    if 0.38 <= v <= 0.44 and 0.12 <= u <= 0.88:
        colour = DARK_BLUE
    # Columns.
    if 0.47 <= v <= 0.72:
        for cu in (0.22, 0.41, 0.59, 0.78):
            if abs(u - cu) <= 0.055:
                colour = DARK_BLUE
    # Steps.
    if 0.74 <= v <= 0.79 and 0.12 <= u <= 0.88:
        colour = DARK_BLUE
    if 0.81 <= v <= 0.86 and 0.08 <= u <= 0.92:
        colour = DARK_BLUE
    # Coin in the pediment.
    if (u - 0.5) ** 2 + ((v - 0.315) * 1.0) ** 2 <= 0.045 ** 2:
        colour = GOLD
    return colour


def render(w, h, shape, background, samples=4):
    """Supersampled rendering; background(x, y) gives the colour under the shape."""
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            acc = [0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    u = (x + (sx + 0.5) / samples) / w
                    v = (y + (sy + 0.5) / samples) / h
                    c = shape(u, v)
                    if c is None:
                        c = background(x, y)
                    for i in range(3):
                        acc[i] += c[i]
            n = samples * samples
            row.append(tuple(int(round(a / n)) for a in acc))
        rows.append(row)
    return rows


def bmp24(rows):
    h = len(rows)
    w = len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):          # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        data += line
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(data), 0, 0, 14 + len(header))
    return file_header + header + bytes(data)


def palette_256():
    # A 6x6x6 colour cube plus a grey ramp and the exact brand colours.
    pal = []
    for r in range(6):
        for g in range(6):
            for b in range(6):
                pal.append((r * 51, g * 51, b * 51))
    pal += [TOP_BLUE, MID_BLUE, DARK_BLUE, GOLD]
    steps = 256 - len(pal)
    pal += [(v, v, v) for v in (int(round(i * 255 / (steps - 1))) for i in range(steps))]
    return pal


def nearest(pal, c, cache):
    if c not in cache:
        cache[c] = min(range(len(pal)),
                       key=lambda i: sum((pal[i][k] - c[k]) ** 2 for k in range(3)))
    return cache[c]


def icon_image(size, pal, cache):
    # Transparent outside the tile; the tile is the logo on a square icon.
    mask = []
    rows = []
    for y in range(size):
        row = []
        mrow = []
        for x in range(size):
            u = (x + 0.5) / size
            v = (y + 0.5) / size
            inside = logo_shape(u, v) is not None
            mrow.append(0 if inside else 1)
            row.append(None)
        rows.append(row)
        mask.append(mrow)
    colours = render(size, size, logo_shape, lambda x, y: WHITE)
    xor = bytearray()
    stride = (size + 3) & ~3
    for y in reversed(range(size)):
        line = bytearray()
        for x in range(size):
            line.append(0 if mask[y][x] else nearest(pal, colours[y][x], cache))
        line += b"\0" * (stride - len(line))
        xor += line
    and_stride = ((size + 31) // 32) * 4
    andmask = bytearray()
    for y in reversed(range(size)):
        bits = bytearray(and_stride)
        for x in range(size):
            if mask[y][x]:
                bits[x // 8] |= 0x80 >> (x % 8)
        andmask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0,
                         len(xor) + len(andmask), 0, 0, 256, 0)
    pal_bytes = b"".join(bytes((b, g, r, 0)) for r, g, b in pal)
    return header + pal_bytes + bytes(xor) + bytes(andmask)


def ico(images):
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    blobs = []
    for size, blob in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 8, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    for blob in blobs:
        out += blob
    return bytes(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "banksetup", "res")
    os.makedirs(out_dir, exist_ok=True)

    bw, bh = BANNER_SIZE
    banner = [[banner_pixel(x, y, bw, bh) for x in range(bw)] for y in range(bh)]
    lw, lh = LOGO_SIZE
    # The logo sits on the banner 2 dialog units (3 pixels) inside its corner.
    logo = render(lw, lh, logo_shape, lambda x, y: banner_pixel(x + 3, y + 3, bw, bh))

    pal = palette_256()
    cache = {}
    icons = [(s, icon_image(s, pal, cache)) for s in ICON_SIZES]

    files = {
        "banner.bmp": bmp24(banner),
        "logo.bmp": bmp24(logo),
        "lokset.ico": ico(icons),
    }
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
        print("wrote", os.path.join(out_dir, name), len(data), "bytes")


if __name__ == "__main__":
    main()
