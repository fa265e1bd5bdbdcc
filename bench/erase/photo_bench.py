#!/usr/bin/python3
"""Erase quality on real photographs: kelvane-erase against G'MIC's multi-scale patch-match.

Photos come from Debian's wallpaper packages (mate-backgrounds, ubuntu-mate / desktop wallpapers
under /usr/share/backgrounds): water, grass, bark with a blurred background, wood, sky. Each gets
masks of several shapes (blobs, thin lines, a block, an object touching the photo's edge), a
magenta object is painted into the hole, and every tool's result is compared with the untouched
photo. Peer results are kept in the work folder and reused, so a second run times only kelvane.

    bench/erase/photo_bench.py --tool build/tools/erase/kelvane-erase [--configs m1q0.5,...]

Scores per run (see erase_bench.py for PSNR, SSIM and the gradient ratio):
- outside: pixels more than 2 px outside the selection that differ from the input;
- colour: hole-mean colour error, the largest channel difference between the mean of the result
  and the mean of the photo over the hole (levels);
- step: tone step at the border, the mean over 16 px tiles on the rim of |(inner ring - outer
  ring) of the result - (inner ring - outer ring) of the photo| in luma, rings 1-3 px either side.
Writes a Markdown report and one contact sheet per case.
"""

import argparse
import json
import os
import statistics
import sys

import numpy as np
from PIL import Image, ImageDraw
from scipy import ndimage

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import erase_bench as eb  # noqa: E402

B = "/usr/share/backgrounds"
PHOTOS = {
    "aqua": f"{B}/mate/nature/Aqua.jpg",
    "dune": f"{B}/mate/nature/Dune.jpg",
    "storm": f"{B}/mate/nature/Storm.jpg",
    "wood": f"{B}/mate/nature/Wood.jpg",
    "twowings": f"{B}/mate/nature/TwoWings.jpg",
    "ladybird": f"{B}/mate/nature/LadyBird.jpg",
    "garden": f"{B}/mate/nature/Garden.jpg",
    "meadow": f"{B}/mate/nature/GreenMeadow.jpg",
    "kleiber": f"{B}/Kleiber_by_Lukas_Baubkus.jpg",
}
# (photo, mask kind, seed)
CASES = [
    ("aqua", "blobs", 1), ("aqua", "lines", 2), ("aqua", "edge", 3),
    ("dune", "blobs", 4), ("dune", "lines", 5),
    ("storm", "block", 6), ("storm", "edge", 7), ("storm", "lines", 8),
    ("wood", "blobs", 9), ("wood", "lines", 10),
    ("twowings", "blobs", 11), ("twowings", "block", 12),
    ("ladybird", "block", 13), ("ladybird", "lines", 14),
    ("garden", "blobs", 15), ("garden", "edge", 16),
    ("meadow", "block", 17), ("meadow", "edge", 18),
    ("kleiber", "blobs", 19), ("kleiber", "lines", 20), ("kleiber", "block", 21),
]
CONFIGS = [(f"m{m}q{q}", m, q) for m in (1, 2) for q in (0.0, 0.5, 1.0)] + [("m0q0.5", 0, 0.5)]
PEER = "gmic"


def draw_mask(kind, size, seed):
    rng = np.random.default_rng(seed)
    w, h = size
    unit = min(w, h)
    mask = Image.new("L", size, 0)
    d = ImageDraw.Draw(mask)
    if kind == "blobs":
        for _ in range(2):
            cx, cy = rng.uniform(0.25, 0.75, 2)
            rx, ry = rng.uniform(0.04, 0.08, 2) * unit
            d.ellipse((cx * w - rx, cy * h - ry, cx * w + rx, cy * h + ry), fill=255)
    elif kind == "lines":
        width = max(5, round(unit * 0.006))
        for _ in range(3):
            pts = [tuple(p) for p in rng.uniform(0.1, 0.9, (3, 2)) * (w, h)]
            d.line(pts, fill=255, width=width, joint="curve")
    elif kind == "block":
        cx, cy = rng.uniform(0.35, 0.65, 2)
        bw, bh = 0.1 * w, 0.12 * h
        d.rectangle((cx * w - bw / 2, cy * h - bh / 2, cx * w + bw / 2, cy * h + bh / 2), fill=255)
    elif kind == "edge":
        # An object cut by the photo's bottom edge.
        cx = rng.uniform(0.3, 0.7) * w
        rx, ry = 0.07 * unit, 0.1 * unit
        d.ellipse((cx - rx, h - ry, cx + rx, h + ry), fill=255)
    return mask


def rings(hole, width):
    inside = ndimage.distance_transform_edt(hole)
    outside = ndimage.distance_transform_edt(~hole)
    return (hole & (inside <= width)), (~hole & (outside <= width))


def tone_step(original, result, hole, tile=16):
    inner, outer = rings(hole, 3)
    lo, lr = eb.luma(original.astype(np.float64)), eb.luma(result.astype(np.float64))
    ys, xs = np.nonzero(inner)
    steps = []
    for ty, tx in set(zip(ys // tile, xs // tile)):
        sl = (slice(ty * tile, ty * tile + tile), slice(tx * tile, tx * tile + tile))
        i, o = inner[sl], outer[sl]
        if i.sum() < 4 or o.sum() < 4:
            continue
        dr = lr[sl][i].mean() - lr[sl][o].mean()
        do = lo[sl][i].mean() - lo[sl][o].mean()
        steps.append(abs(dr - do))
    return float(np.mean(steps)) if steps else float("nan")


def score(original, given, result, hole):
    s = eb.measure(original, result, hole, eb.band_around(hole, 8))
    far = ndimage.distance_transform_edt(~hole) > 2
    s["outside"] = int(np.any(result[far] != given[far], axis=-1).sum())
    s["colour"] = float(np.max(np.abs(result[hole].mean(0) - original[hole].mean(0).astype(np.float64))))
    s["step"] = tone_step(original, result, hole)
    return s


def run_tool(args, folder, name, command):
    out = os.path.join(folder, name + ".png")
    if name == PEER and os.path.exists(out) and not args.rerun_peer:
        return out, None
    if os.path.exists(out):
        os.remove(out)
    code, wall, peak, stdout, err = eb.run_process(command, args.timeout, os.path.join(folder, "peak.txt"))
    core = None
    for line in stdout.splitlines():
        if line.startswith("{"):
            core = json.loads(line).get("wall_s")
    if code != 0 or not os.path.exists(out):
        print(f"   {name} failed ({code}): {err.strip()[-300:]}", flush=True)
        return None, None
    return out, {"wall_s": wall, "core_s": core, "peak_mb": peak}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", required=True)
    p.add_argument("--configs", default=",".join(c[0] for c in CONFIGS))
    p.add_argument("--cases", default="")
    p.add_argument("--out", default=os.path.join(HERE, "photo-out"))
    p.add_argument("--report", default=os.path.join(HERE, "PHOTOS.md"))
    p.add_argument("--label", default="kelvane")
    p.add_argument("--timeout", type=float, default=300.0)
    p.add_argument("--rerun-peer", action="store_true")
    p.add_argument("--no-peer", action="store_true")
    args = p.parse_args()
    wanted = [c for c in CONFIGS if c[0] in args.configs.split(",")]
    results_path = os.path.join(args.out, "results.json")
    saved = json.load(open(results_path)) if os.path.exists(results_path) else {}
    for photo, kind, seed in CASES:
        case = f"{photo}-{kind}"
        if args.cases and not any(s in case for s in args.cases.split(",")):
            continue
        folder = os.path.join(args.out, case)
        os.makedirs(folder, exist_ok=True)
        original = np.asarray(Image.open(PHOTOS[photo]).convert("RGB"))
        h, w = original.shape[:2]
        mask = draw_mask(kind, (w, h), seed)
        hole = np.asarray(mask) > 127
        given = original.copy()
        given[hole] = eb.OBJECT_RGB
        photo_path, mask_path = os.path.join(folder, "photo.png"), os.path.join(folder, "mask.png")
        if not os.path.exists(photo_path):
            Image.fromarray(given).save(photo_path, compress_level=1)
            mask.save(mask_path)
        entry = saved.setdefault(case, {"size": [w, h], "hole": float(hole.mean()), "runs": {}})
        print(f"== {case} {w}x{h} hole {100 * hole.mean():.1f} %", flush=True)
        tiles = []
        todo = [(f"{args.label} {c}", [args.tool, "--mask", mask_path, "--method", str(m), "--quality", str(q),
                                         photo_path, os.path.join(folder, f"{args.label} {c}.png")])
                for c, m, q in wanted]
        if not args.no_peer:
            todo.append((PEER, ["gmic", "-v", "-1", photo_path, mask_path, "inpaint_matchpatch[0]", "[1]",
                                "output[0]", os.path.join(folder, PEER + ".png")]))
        for name, command in todo:
            out, timing = run_tool(args, folder, name, command)
            if not out:
                continue
            result = np.asarray(Image.open(out).convert("RGB"))
            s = score(original, given, result, hole)
            run = entry["runs"].get(name, {}) if timing is None else {}
            run.update(s)
            if timing:
                run.update(timing)
            entry["runs"][name] = run
            tiles.append((name, result))
            print(f"   {name:22s} psnr {s['hole_psnr']:6.2f} ssim {s['hole_ssim']:.3f} grad {s['grad_ratio']:.2f}"
                  f" colour {s['colour']:5.1f} step {s['step']:5.2f} outside {s['outside']}"
                  + (f" core {timing['core_s'] or 0:.2f} s wall {timing['wall_s']:.2f} s" if timing else ""),
                  flush=True)
        os.makedirs(os.path.join(args.out, "sheets"), exist_ok=True)
        eb.contact_sheet(os.path.join(args.out, "sheets", case + ".png"), original, hole, tiles, tile=300)
        json.dump(saved, open(results_path, "w"), indent=1)
    report(saved, args)


def report(saved, args):
    names = sorted({n for e in saved.values() for n in e["runs"] if n != PEER})
    lines = ["| config | cases | hole SSIM | hole PSNR | grad | colour (max) | step | outside (max) | "
             "SSIM w/t/l | PSNR w/t/l |", "|---|---:|---:|---:|---:|---:|---:|---:|---|---|"]
    for name in names + [PEER]:
        runs = [(e["runs"][name], e["runs"].get(PEER)) for e in saved.values() if name in e["runs"]]
        if not runs:
            continue
        med = lambda k: statistics.median(r[k] for r, _ in runs)  # noqa: E731
        wtl = {}
        for key, tie in (("hole_ssim", 0.005), ("hole_psnr", 0.1)):
            w = t = l = 0
            for r, peer in runs:
                if not peer:
                    continue
                d = r[key] - peer[key]
                w, t, l = w + (d > tie), t + (abs(d) <= tie), l + (d < -tie)
            wtl[key] = f"{w}/{t}/{l}"
        lines.append(f"| {name} | {len(runs)} | {med('hole_ssim'):.3f} | {med('hole_psnr'):.2f} | "
                     f"{med('grad_ratio'):.2f} | {max(r['colour'] for r, _ in runs):.1f} | {med('step'):.2f} | "
                     f"{max(r['outside'] for r, _ in runs)} | {wtl['hole_ssim']} | {wtl['hole_psnr']} |")
    print("\n".join(lines))
    with open(args.report, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
