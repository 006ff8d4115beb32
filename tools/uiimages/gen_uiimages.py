#!/usr/bin/env python3
"""Draws the user-interface library's pictures as PNG files named <id>.png:

  101.png  the application and notification-area icon, 64x64, RGBA;
  501.png  the progress animation, six 22x22 frames side by side (132x22),
           RGB on a white background.

  gen_uiimages.py --out DIR     writes both files into DIR
  gen_uiimages.py --check DIR   exits 1 when a file in DIR is missing or its
                                pixels differ from what this script draws

Everything is drawn with plain arithmetic (4x4 supersampling for smooth
edges), so the output does not depend on any graphics library."""
import argparse
import math
import os
import struct
import sys
import zlib

SAMPLES = 4  # supersampling per axis


def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (0, 2, 4))


# --- shapes: each answers whether a point (in pixel units) lies inside ---

def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def rect(x0, y0, x1, y1):
    return rounded_rect(x0, y0, x1, y1, 0)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    """Even-odd rule over a closed list of (x, y)."""
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def render(width, height, layers, background):
    """Paints (shape, (r, g, b)) layers in order over the background
    ((r, g, b, a)); answers rows of (r, g, b, a) tuples."""
    rows = []
    weight = 1.0 / (SAMPLES * SAMPLES)
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = background
                    for shape, fill in layers:
                        if shape(x, y):
                            colour = fill + (255,)
                    # Premultiplied sums keep transparent samples from darkening edges.
                    a = colour[3]
                    acc[0] += colour[0] * a
                    acc[1] += colour[1] * a
                    acc[2] += colour[2] * a
                    acc[3] += a
            alpha = acc[3] * weight
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(c / acc[3])) for c in acc[:3]) + (int(round(alpha)),))
        rows.append(row)
    return rows


# --- the pictures ---

def draw_icon():
    """A printer with a sheet in it and a round badge with an upward arrow."""
    outline, body, slot, paper, paper_edge = rgb('2B3A47'), rgb('5B7489'), rgb('22303B'), rgb('FFFFFF'), rgb('9AA8B4')
    badge_ring, badge, arrow = rgb('FFFFFF'), rgb('2F8F57'), rgb('FFFFFF')
    layers = [
        (rect(16, 4, 48, 28), paper_edge),              # sheet waiting at the top
        (rect(17, 5, 47, 28), paper),
        (rounded_rect(4, 20, 60, 48, 6), outline),      # printer body
        (rounded_rect(5.5, 21.5, 58.5, 46.5, 5), body),
        (rect(12, 36, 52, 40), slot),                   # output slot
        (rect(16, 38, 48, 58), paper_edge),             # printed sheet
        (rect(17, 39, 47, 57), paper),
        (rect(21, 45, 41, 46.5), paper_edge),           # lines on the sheet
        (rect(21, 49, 37, 50.5), paper_edge),
        (circle(47, 47, 15), badge_ring),               # update badge
        (circle(47, 47, 13), badge),
        (polygon([(47, 37), (55, 46), (50.5, 46), (50.5, 56), (43.5, 56), (43.5, 46), (39, 46)]), arrow),
    ]
    return render(64, 64, layers, (0, 0, 0, 0))


def draw_progress():
    """Six dots on a ring; the dark dot moves one place clockwise per frame
    and the two before it fade behind it."""
    frame, count, ring, dot = 22, 6, 7.0, 2.4
    shades = [rgb('1F5F99'), rgb('6B9CC8'), rgb('A9C6E0')]
    idle = rgb('D5DCE3')
    layers = []
    for f in range(count):
        for d in range(count):
            angle = -math.pi / 2 + d * 2 * math.pi / count
            cx = f * frame + frame / 2 + ring * math.cos(angle)
            cy = frame / 2 + ring * math.sin(angle)
            age = (f - d) % count
            layers.append((circle(cx, cy, dot), shades[age] if age < len(shades) else idle))
    rows = render(frame * count, frame, layers, (255, 255, 255, 255))
    return [[p[:3] for p in row] for row in rows]


# --- PNG ---

def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(rows):
    height, width = len(rows), len(rows[0])
    channels = len(rows[0][0])
    colour_type = 6 if channels == 4 else 2
    raw = b''.join(b'\x00' + bytes(c for p in row for c in p) for row in rows)
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, colour_type, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))


def png_pixels(data):
    """Header fields and the inflated scanlines of a PNG written by png_bytes."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        return None
    pos, header, idat = 8, None, b''
    while pos + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            header = body
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    try:
        return header, zlib.decompress(idat)
    except zlib.error:
        return None


IMAGES = {101: draw_icon, 501: draw_progress}


def main():
    parser = argparse.ArgumentParser()
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument('--out')
    group.add_argument('--check')
    args = parser.parse_args()
    if args.out:
        os.makedirs(args.out, exist_ok=True)
        for ident, draw in IMAGES.items():
            with open(os.path.join(args.out, f'{ident}.png'), 'wb') as f:
                f.write(png_bytes(draw()))
        return
    failed = False
    for ident, draw in IMAGES.items():
        path = os.path.join(args.check, f'{ident}.png')
        try:
            with open(path, 'rb') as f:
                committed = png_pixels(f.read())
        except OSError as error:
            print(f'{path}: {error.strerror}')
            failed = True
            continue
        if committed != png_pixels(png_bytes(draw())):
            print(f'{path}: differs from what gen_uiimages.py draws; run it with --out {args.check}')
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
