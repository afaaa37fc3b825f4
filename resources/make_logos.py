#!/usr/bin/env python3
"""Draws the three brand logos of the banner as 70 x 40 24-bit BMP files.

Standard library only. Shapes are rendered 4x oversampled and averaged down for
smooth edges; the brand names use a crisp 5 x 7 pixel font. The output is
deterministic, so re-running the script reproduces the committed files.

usage: make_logos.py [output-directory]   (default: the directory of this script)
"""
import os
import struct
import sys

W, H = 70, 40
SS = 4  # oversampling factor per axis

FONT = {  # 5 x 7 glyphs, one string per row, '#' = ink
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
}


class Canvas:
    def __init__(self, background):
        self.px = [[background for _ in range(W)] for _ in range(H)]

    def blend(self, x, y, colour, alpha):
        if 0 <= x < W and 0 <= y < H and alpha > 0:
            old = self.px[y][x]
            self.px[y][x] = tuple(round(o + (c - o) * alpha) for o, c in zip(old, colour))

    def shape(self, inside, colour):
        """Fills the region where inside(x, y) is true (coordinates in pixels)."""
        for y in range(H):
            for x in range(W):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                self.blend(x, y, colour, hits / (SS * SS))

    def text(self, left, top, word, colour):
        for i, ch in enumerate(word):
            for r, row in enumerate(FONT[ch]):
                for c, ink in enumerate(row):
                    if ink == "#":
                        self.blend(left + 6 * i + c, top + r, colour, 1.0)

    def bmp(self):
        row_pad = (4 - (W * 3) % 4) % 4
        rows = []
        for y in range(H - 1, -1, -1):  # BMP rows run bottom-up
            line = b"".join(struct.pack("BBB", b, g, r) for r, g, b in self.px[y])
            rows.append(line + b"\0" * row_pad)
        pixels = b"".join(rows)
        header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
        return header + info + pixels


def text_width(word):
    return 6 * len(word) - 1


def segment(ax, ay, bx, by, half_width):
    """Inside test of a stroke with round caps from (ax, ay) to (bx, by)."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx - x, ay + t * dy - y
        return px * px + py * py <= half_width * half_width
    return inside


def ring(cx, cy, radius, half_width):
    def inside(x, y):
        d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
        return abs(d - radius) <= half_width
    return inside


def disc(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def rounded_box(left, top, right, bottom, radius, half_width):
    """Outline of a rounded rectangle."""
    def dist(x, y):
        qx = max(left + radius - x, 0.0, x - (right - radius))
        qy = max(top + radius - y, 0.0, y - (bottom - radius))
        return (qx * qx + qy * qy) ** 0.5 - radius if (qx or qy) else -min(
            x - left, right - x, y - top, bottom - y)
    return lambda x, y: abs(dist(x, y)) <= half_width


def vantor():
    c = Canvas((255, 255, 255))
    blue, slate = (0, 92, 160), (44, 54, 64)
    c.shape(segment(7, 8, 16.5, 31, 2.6), blue)
    c.shape(segment(26, 8, 16.5, 31, 2.6), blue)
    c.shape(disc(16.5, 8, 2.2), (0, 160, 200))
    left = 32
    c.text(left, 14, "VANTOR", slate)
    c.shape(lambda x, y: left <= x <= left + text_width("VANTOR") and 24 <= y <= 25.2, blue)
    return c


def kesslin():
    blue, white = (0, 128, 255), (255, 255, 255)
    c = Canvas(blue)
    c.shape(rounded_box(2, 9, 23, 30, 5, 1.0), white)
    c.shape(segment(8.5, 14, 8.5, 25, 1.5), white)
    c.shape(segment(16.5, 14, 9.5, 19.5, 1.5), white)
    c.shape(segment(11, 19, 16.5, 25, 1.5), white)
    c.text(27, 16, "KESSLIN", white)
    return c


def orbelec():
    grey, orange = (128, 128, 128), (232, 120, 24)
    c = Canvas((255, 255, 255))
    c.shape(ring(14, 20, 9.5, 1.3), grey)
    c.shape(disc(14, 20, 3.2), grey)
    c.shape(disc(21.5, 14.2, 2.6), orange)
    c.text(27, 17, "ORBELEC", (96, 96, 96))
    return c


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, draw in (("logo_vantor.bmp", vantor), ("logo_kesslin.bmp", kesslin),
                       ("logo_orbelec.bmp", orbelec)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(draw().bmp())


if __name__ == "__main__":
    main()
