#!/usr/bin/python3
"""Erase speed at 12 megapixels: the whole kelvane-erase process and its engine call.

The bird-on-bark wallpaper enlarged to 4608 x 2592 (12 MP), with three masks (blobs, thin lines,
a block) drawn as photo_bench.py draws them. Every run is a fresh process, the tools take turns
run by run so that other work on the machine weighs on each alike, and the figures are medians.

    bench/erase/speed.py --tool build/tools/erase/kelvane-erase [--tool OTHER ...] [--runs 5]
                         [--configs m1q0.5,m2q0.5]

Columns: whole = the process from start to the written PNG (what a user of the tool waits for);
engine = the erase call as the tool reports it (wall_s); cpu = its processor seconds; peak = the
process's maximum resident memory (MB).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import photo_bench as pb  # noqa: E402

SIZE = (4608, 2592)
MASKS = [("blobs", 19), ("lines", 20), ("block", 21)]


def prepare(folder):
    os.makedirs(folder, exist_ok=True)
    photo = os.path.join(folder, "kleiber-12mp.png")
    if not os.path.exists(photo):
        Image.open(pb.PHOTOS["kleiber"]).convert("RGB").resize(SIZE, Image.LANCZOS).save(photo, compress_level=1)
    masks = []
    for kind, seed in MASKS:
        path = os.path.join(folder, f"mask-{kind}.png")
        if not os.path.exists(path):
            pb.draw_mask(kind, SIZE, seed).save(path)
        masks.append((kind, path))
    return photo, masks


def run(tool, photo, mask, method, quality, output):
    started = time.monotonic()
    r = subprocess.run(["/usr/bin/time", "-f", "%M", tool, "--mask", mask, "--method", str(method), "--quality",
                        str(quality), photo, output], capture_output=True, text=True)
    whole = time.monotonic() - started
    if r.returncode != 0:
        raise SystemExit(f"{tool} failed: {r.stderr[-400:]}")
    report = json.loads([line for line in r.stdout.splitlines() if line.startswith("{")][-1])
    peak = int(r.stderr.strip().splitlines()[-1]) / 1024.0
    return whole, report["wall_s"], report["cpu_s"], peak


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", action="append", required=True)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--configs", default="m1q0.5,m2q0.5")
    p.add_argument("--out", default="/tmp/kelvane-erase-speed")
    args = p.parse_args()
    photo, masks = prepare(args.out)
    configs = [(c, int(c[1]), float(c[3:])) for c in args.configs.split(",")]
    times = {}
    for _ in range(args.runs):
        for kind, mask in masks:
            for name, method, quality in configs:
                for tool in args.tool:
                    output = os.path.join(args.out, "out.png")
                    times.setdefault((tool, kind, name), []).append(run(tool, photo, mask, method, quality, output))
    print("| tool | mask | config | whole s | engine s | cpu s | peak MB |")
    print("|---|---|---|---:|---:|---:|---:|")
    for (tool, kind, name), rows in times.items():
        med = [statistics.median(r[i] for r in rows) for i in range(4)]
        print(f"| {tool} | {kind} | {name} | {med[0]:.2f} | {med[1]:.2f} | {med[2]:.2f} | {med[3]:.0f} |")


if __name__ == "__main__":
    main()
