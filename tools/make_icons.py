#!/usr/bin/env python3
"""Draws the application icon and writes it to resources/icons/.

The picture is a thick blue check mark, anti-aliased, centred on an opaque
white square. Output: 32x32.png, 128x128.png, 128x128@2x.png (256 x 256) and
icon.icns (an ICNS container holding the PNG renditions).

Python 3 standard library only. Usage: tools/make_icons.py [output_dir]
"""

import os
import struct
import sys
import zlib

BLUE = (39, 111, 245)
WHITE = (255, 255, 255)

# The check mark as a polyline in unit coordinates (origin top left), and the
# stroke width as a fraction of the icon's side. Caps and joins are round.
CHECK_POINTS = [(0.22, 0.53), (0.42, 0.72), (0.78, 0.30)]
STROKE_WIDTH = 0.14
SUPERSAMPLE = 4  # samples per pixel along each axis


def _distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length_sq = dx * dx + dy * dy
    t = 0.0 if length_sq == 0 else ((px - ax) * dx + (py - ay) * dy) / length_sq
    t = max(0.0, min(1.0, t))
    cx, cy = ax + t * dx, ay + t * dy
    return ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5


def _coverage(size, x, y):
    """Fraction of the pixel (x, y) that the stroke covers."""
    half = STROKE_WIDTH / 2
    segments = list(zip(CHECK_POINTS, CHECK_POINTS[1:]))
    hits = 0
    for sy in range(SUPERSAMPLE):
        for sx in range(SUPERSAMPLE):
            px = (x + (sx + 0.5) / SUPERSAMPLE) / size
            py = (y + (sy + 0.5) / SUPERSAMPLE) / size
            if any(_distance_to_segment(px, py, *a, *b) <= half for a, b in segments):
                hits += 1
    return hits / (SUPERSAMPLE * SUPERSAMPLE)


def render(size):
    """Returns the RGBA rows of a size x size icon (every alpha is 255)."""
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            c = _coverage(size, x, y)
            row += bytes(round(w + (b - w) * c) for w, b in zip(WHITE, BLUE))
            row.append(255)
        rows.append(bytes(row))
    return rows


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(rows, size):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) +
            _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b""))


def encode_icns(entries):
    """entries: list of (four-byte type, PNG bytes)."""
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons")
    os.makedirs(out_dir, exist_ok=True)
    png = {size: encode_png(render(size), size) for size in (32, 128, 256)}
    files = {
        "32x32.png": png[32],
        "128x128.png": png[128],
        "128x128@2x.png": png[256],
        "icon.icns": encode_icns([(b"icp5", png[32]), (b"ic07", png[128]),
                                  (b"ic08", png[256]), (b"ic13", png[256])]),
    }
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
