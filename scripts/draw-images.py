#!/usr/bin/env python3
"""Draws the program's eight images into resources/images/ as RGBA PNGs.

Only the standard library is used: every picture is a list of simple shapes,
sampled 4 x 4 times per pixel and written with zlib. Run it again after
changing a picture; the PNGs are committed.
"""

import math
import os
import struct
import zlib

SUBSAMPLES = 4
OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")


# --- shapes: each answers whether a point lies inside it -------------------

def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def segment(ax, ay, bx, by, width):
    """A line from a to b with round caps."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    half = width / 2.0

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half

    return inside


def polygon(points):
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


def arc(cx, cy, r_inner, r_outer, start_deg, end_deg):
    """Part of a ring, counter-clockwise from start to end (screen y down)."""
    span = (end_deg - start_deg) % 360 or (360 if end_deg != start_deg else 0)

    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not r_inner * r_inner <= d2 <= r_outer * r_outer:
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return (angle - start_deg) % 360 <= span

    return inside


def arrow_head(cx, cy, radius, angle_deg, size):
    """A triangle at the ring's end, pointing on along the ring (counter-clockwise)."""
    a = math.radians(angle_deg)
    px, py = cx + radius * math.cos(a), cy - radius * math.sin(a)
    # radial and tangential unit vectors in screen coordinates
    rx, ry = math.cos(a), -math.sin(a)
    tx, ty = -math.sin(a), -math.cos(a)
    return polygon([
        (px + rx * size, py + ry * size),
        (px - rx * size, py - ry * size),
        (px + tx * size * 1.2, py + ty * size * 1.2),
    ])


def circular_arrow(cx, cy, r, thickness, head):
    start, end = 60.0, 350.0
    return [
        (arc(cx, cy, r - thickness / 2, r + thickness / 2, start, end), None),
        (arrow_head(cx, cy, r, end, head), None),
    ]


# --- rendering ---------------------------------------------------------------

def blend(dst, src):
    sr, sg, sb, sa = src
    dr, dg, db, da = dst
    a = sa + da * (1 - sa)
    if a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    return (
        (sr * sa + dr * da * (1 - sa)) / a,
        (sg * sa + dg * da * (1 - sa)) / a,
        (sb * sa + db * da * (1 - sa)) / a,
        a,
    )


def render(width, height, layers, background=(1.0, 1.0, 1.0, 0.0)):
    """layers: list of (shape, rgba or colour function of (x, y)) painted in order."""
    rows = []
    step = 1.0 / SUBSAMPLES
    for py in range(height):
        row = bytearray()
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    x = px + (sx + 0.5) * step
                    y = py + (sy + 0.5) * step
                    color = background
                    for shape, fill in layers:
                        if shape(x, y):
                            color = blend(color, fill(x, y) if callable(fill) else fill)
                    # premultiplied accumulation keeps edges clean
                    acc[0] += color[0] * color[3]
                    acc[1] += color[1] * color[3]
                    acc[2] += color[2] * color[3]
                    acc[3] += color[3]
            n = SUBSAMPLES * SUBSAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [acc[i] / acc[3] for i in range(3)]
            else:
                rgb = list(background[:3])
            row += bytes(int(round(max(0.0, min(1.0, c)) * 255)) for c in rgb + [alpha])
        rows.append(bytes(row))
    return rows


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def rgba(r, g, b, a=255):
    return (r / 255.0, g / 255.0, b / 255.0, a / 255.0)


# --- the eight pictures ------------------------------------------------------

def cross_shadow():
    grey = rgba(120, 120, 120)
    shadow = rgba(0, 0, 0, 60)
    red = rgba(210, 20, 20)
    layers = [(s, shadow) for s, _ in circular_arrow(37, 37, 24, 9, 9)]
    layers += [(s, grey) for s, _ in circular_arrow(34, 34, 24, 9, 9)]
    layers += [
        (segment(44, 44, 60, 60, 6), red),
        (segment(60, 44, 44, 60, 6), red),
    ]
    return 70, 70, layers


def leer():
    return 32, 30, []


def lupe():
    black = rgba(0, 0, 0)
    return 173, 170, [
        (arc(68, 66, 44, 58, 0, 360), black),
        (segment(112, 110, 158, 156, 26), black),
        (arc(68, 66, 30, 36, 100, 160), rgba(0, 0, 0, 90)),
    ]


def code_lines(cx, cy, color):
    """Five indented lines of code, as on a listing."""
    lines = [(-14, -12, 8), (-10, -6, 14), (-10, 0, 10), (-6, 6, 12), (-14, 12, 6)]
    return [(segment(cx + x, cy + y, cx + x + length, cy + y, 2.6), color) for x, y, length in lines]


def opacity(disc_color):
    cx, cy = 25.5, 24.5
    return 51, 49, [
        (disc(cx, cy, 23), rgba(90, 90, 90)),
        (disc(cx, cy, 21.5), disc_color),
    ] + code_lines(cx, cy, rgba(30, 30, 30))


def plus():
    pastels = [
        rgba(255, 204, 204), rgba(255, 229, 204), rgba(255, 255, 204), rgba(229, 255, 204),
        rgba(204, 255, 229), rgba(204, 255, 255), rgba(204, 229, 255), rgba(229, 204, 255),
        rgba(255, 204, 255),
    ]
    layers = []
    tile, gap, origin = 22, 3, 5
    for row in range(3):
        for col in range(3):
            x0 = origin + col * (tile + gap)
            y0 = origin + row * (tile + gap)
            layers.append((rect(x0, y0, x0 + tile, y0 + tile), pastels[row * 3 + col]))
    green = rgba(20, 160, 40)
    layers += [
        (rect(34, 14, 46, 66), rgba(255, 255, 255)),
        (rect(14, 34, 66, 46), rgba(255, 255, 255)),
        (rect(36, 16, 44, 64), green),
        (rect(16, 36, 64, 44), green),
    ]
    return 80, 80, layers


def schatten():
    tile = 30

    def shadow(x, y):
        # darkest next to the tile, fading out over the five edge pixels
        distance = max(x - tile, y - tile, 0)
        return (0.0, 0.0, 0.0, max(0.0, 0.45 * (1 - distance / 5.0)))

    return 35, 35, [
        (lambda x, y: 2 <= x < 35 and 2 <= y < 35 and (x >= tile or y >= tile), shadow),
        (rect(0, 0, tile, tile), rgba(255, 255, 255)),
    ]


def spectrum_small():
    cx, cy, r, thickness = 35, 35, 24, 10

    def rainbow(x, y):
        hue = (math.degrees(math.atan2(cy - y, x - cx)) % 360) / 360.0
        return hsv(hue, 0.9, 1.0)

    return 70, 70, [(s, rainbow) for s, _ in circular_arrow(cx, cy, r, thickness, 10)]


def hsv(h, s, v):
    i = int(h * 6) % 6
    f = h * 6 - int(h * 6)
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]
    return (r, g, b, 1.0)


PICTURES = {
    "crossShadow.png": cross_shadow,
    "leer.png": leer,
    "lupe.png": lupe,
    "opacity1.png": lambda: opacity(rgba(255, 255, 255)),
    "opacity2.png": lambda: opacity(rgba(230, 40, 40)),
    "plus.png": plus,
    "schatten.png": schatten,
    "spectrum_small.png": spectrum_small,
}


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    for name, picture in PICTURES.items():
        width, height, layers = picture()
        write_png(os.path.join(OUT_DIR, name), width, height, render(width, height, layers))
        print(f"{name}: {width} x {height}")


if __name__ == "__main__":
    main()
