#!/usr/bin/env python3
"""Prints the black-body colour table of the colour temperature filter as C++ rows.

Each row is the colour of a black body at 2000 + 100 * i kelvin (i = 0 ... 380) in linear sRGB,
normalised to a largest component of 1: Planck's law integrated against the CIE 1931 colour
matching functions (the multi-lobe Gaussian fit of Wyman, Sloan and Shirley, 2013). The
filter's reference rows are matched exactly; between them each channel is corrected by the
reference-to-computed ratio interpolated linearly in kelvin, which moves no row by more than
a few hundredths.

Usage: blackbody_table.py > rows.inc
"""
import math

REFERENCE = {
    2000: (1.0000, 0.2647, 0.0100), 3000: (1.0000, 0.4870, 0.1411), 4000: (1.0000, 0.6636, 0.3583),
    5000: (1.0000, 0.7992, 0.6045), 6000: (1.0000, 0.9019, 0.8473), 6500: (1.0000, 0.9436, 0.9621),
    6600: (1.0000, 0.9513, 0.9844), 6700: (0.9937, 0.9526, 1.0000), 8000: (0.7874, 0.8187, 1.0000),
    10000: (0.6268, 0.7039, 1.0000), 20000: (0.4196, 0.5339, 1.0000), 40000: (0.3563, 0.4745, 1.0000),
}
XYZ_TO_LINEAR_SRGB = ((3.2406, -1.5372, -0.4986), (-0.9689, 1.8758, 0.0415), (0.0557, -0.2040, 1.0570))


def lobe(x, mu, sigma_below, sigma_above):
    sigma = sigma_below if x < mu else sigma_above
    return math.exp(-0.5 * ((x - mu) / sigma) ** 2)


def matching(nm):
    x = 1.056 * lobe(nm, 599.8, 37.9, 31.0) + 0.362 * lobe(nm, 442.0, 16.0, 26.7) - 0.065 * lobe(nm, 501.1, 20.4, 26.2)
    y = 0.821 * lobe(nm, 568.8, 46.9, 40.5) + 0.286 * lobe(nm, 530.9, 16.3, 31.1)
    z = 1.217 * lobe(nm, 437.0, 11.8, 36.0) + 0.681 * lobe(nm, 459.0, 26.0, 13.8)
    return x, y, z


def planck(nm, kelvin):
    metres = nm * 1e-9
    return 3.74183e-16 / (metres ** 5 * (math.exp(1.4388e-2 / (metres * kelvin)) - 1.0))


def computed(kelvin):
    xyz = [0.0, 0.0, 0.0]
    for nm in range(360, 831):
        power = planck(nm, kelvin)
        for k, m in enumerate(matching(nm)):
            xyz[k] += power * m
    rgb = [sum(row[j] * xyz[j] for j in range(3)) for row in XYZ_TO_LINEAR_SRGB]
    largest = max(rgb)
    return [c / largest for c in rgb]


def row(kelvin):
    keys = sorted(REFERENCE)
    low = max(k for k in keys if k <= kelvin)
    high = min(k for k in keys if k >= kelvin)
    c_low, c_high = computed(low), computed(high)
    f = 0.0 if high == low else (kelvin - low) / (high - low)
    c = computed(kelvin)
    v = []
    for k in range(3):
        r_low = REFERENCE[low][k] / c_low[k]
        r_high = REFERENCE[high][k] / c_high[k]
        v.append(c[k] * (r_low + (r_high - r_low) * f))
    largest = max(v)
    return [x / largest for x in v]


for i in range(381):
    kelvin = 2000 + 100 * i
    r, g, b = row(kelvin)
    assert (r == 1.0) if kelvin <= 6600 else (b == 1.0), kelvin
    print("    {%.4ff, %.4ff, %.4ff}, // %d" % (r, g, b, kelvin))
