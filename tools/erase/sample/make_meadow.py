#!/usr/bin/env python3
"""Renders the erase demo's sample photo and its mask (deterministic).

A meadow below forested hills and mountains under a cloudy sky, with a wooden
pole and its crossbar standing in front: the pole is what the mask selects.
Writes meadow.png (RGB) and meadow-mask.png (grey, white = erase).
"""
import math
import random
import struct
import zlib

WIDTH, HEIGHT = 360, 240
rng = random.Random(7)


def lattice(seed, size):
    r = random.Random(seed)
    return [[r.random() for _ in range(size + 1)] for _ in range(size + 1)]


GRIDS = [lattice(100 + i, 64) for i in range(6)]


def smooth(t):
    return t * t * (3 - 2 * t)


def value_noise(grid, x, y):
    n = len(grid) - 1
    x %= n
    y %= n
    x0, y0 = int(x), int(y)
    fx, fy = smooth(x - x0), smooth(y - y0)
    x1, y1 = (x0 + 1) % (n + 1), (y0 + 1) % (n + 1)
    a = grid[y0][x0] * (1 - fx) + grid[y0][x1] * fx
    b = grid[y1][x0] * (1 - fx) + grid[y1][x1] * fx
    return a * (1 - fy) + b * fy


def fbm(x, y, octaves, grid=0):
    total, amp, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        total += amp * value_noise(GRIDS[(grid + o) % len(GRIDS)], x, y)
        norm += amp
        amp *= 0.5
        x *= 2.0
        y *= 2.0
    return total / norm


def mix(a, b, t):
    return tuple(a[i] * (1 - t) + b[i] * t for i in range(3))


mountain = [150 - 90 * fbm(x / 60.0, 3.3, 5, 1) - 12 * math.sin(x / 80.0) for x in range(WIDTH)]
forest = [150 + 12 * fbm(x / 25.0, 7.7, 5, 2) for x in range(WIDTH)]

# The pole: a weathered post with a crossbar near the top.
POLE_X0, POLE_X1, POLE_TOP, POLE_BOTTOM = 236, 243, 58, 206
BAR_X0, BAR_X1, BAR_Y0, BAR_Y1 = 222, 258, 70, 74


def in_pole(x, y):
    post = POLE_X0 <= x < POLE_X1 and POLE_TOP <= y < POLE_BOTTOM
    bar = BAR_X0 <= x < BAR_X1 and BAR_Y0 <= y < BAR_Y1
    return post or bar


def scene(x, y):
    if y < mountain[x]:
        t = y / mountain[x]
        sky = mix((58, 104, 182), (186, 206, 228), t ** 1.4)
        cloud = fbm(x / 60.0 + 1.7, y / 22.0, 6, 3)
        c = max(0.0, min(1.0, (cloud - 0.52) * 3.2)) * (1 - 0.6 * t)
        return mix(sky, (246, 246, 250), c)
    if y < forest[x]:
        n = fbm(x / 9.0, y / 9.0, 4, 4)
        haze = (y - mountain[x]) / max(1.0, forest[x] - mountain[x])
        rock = mix((116, 128, 150), (92, 104, 118), haze)
        return mix(rock, (150, 160, 178), 0.35 * n)
    if y < 168:
        n = fbm(x / 3.0, y / 3.0, 4, 5)
        depth = (y - forest[x]) / max(1.0, 168 - forest[x])
        return mix((30, 58, 34), (52, 84, 40), 0.6 * n + 0.3 * depth)
    depth = (y - 168) / (HEIGHT - 168)
    n = fbm(x / (2.5 + 4 * depth), y / 2.0, 4, 0)
    grass = mix((96, 128, 52), (138, 160, 70), n)
    grass = mix(grass, (70, 104, 40), 0.35 * (1 - depth))
    if fbm(x / 1.3, y / 1.3, 2, 1) > 0.78 and rng.random() < 0.5:
        grass = mix(grass, (228, 204, 70), 0.7)
    return grass


def pole(x, y, base):
    grain = fbm(x / 1.5, y / 12.0, 3, 2)
    wood = mix((74, 56, 40), (104, 82, 60), grain)
    shade = 0.75 + 0.25 * math.sin((x - POLE_X0) / (POLE_X1 - POLE_X0) * math.pi)
    if BAR_Y0 <= y < BAR_Y1:
        shade = 0.9
    return tuple(c * shade for c in wood)


def png(path, rows, colour):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2 if colour else 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


photo, mask = [], []
for y in range(HEIGHT):
    row, mrow = [], []
    for x in range(WIDTH):
        c = scene(x, y)
        if in_pole(x, y):
            c = pole(x, y, c)
        dx, dy = (x - WIDTH / 2) / WIDTH, (y - HEIGHT / 2) / HEIGHT
        vignette = 1.0 - 0.35 * (dx * dx + dy * dy)
        c = [max(0, min(255, int(round(v * vignette + rng.gauss(0, 2.2))))) for v in c]
        row.extend(c)
        near = any(in_pole(x + i, y + j) for i in (-3, 0, 3) for j in (-3, 0, 3))
        mrow.append(255 if near else 0)
    photo.append(row)
    mask.append(mrow)

png("meadow.png", photo, True)
png("meadow-mask.png", mask, False)
