#!/usr/bin/python3
"""Erase benchmark: kelvane-erase against the inpainting tools Debian ships.

Runs every tool on the same photos and masks in one session, with an object painted into the
hole, and records, per run, the process's wall time and peak memory, the algorithm's own time
where the tool reports it, PSNR / SSIM against the untouched photo inside the hole and in a
band around it, the hole's gradient energy against the photo's and the share of hole pixels
that still show the object. Writes a
Markdown table (RESULTS.md) and one contact sheet PNG per case (sheets/ beside it): the
hole's surroundings in the original, the hole, and every tool's result.

Photos come from scikit-image's data folder (a Debian package), enlarged with Lanczos for the
large cases; masks are drawn from a fixed seed in coordinates relative to the photo, so one
mask kind keeps its hole fraction at every size.

Start it through bench/erase/run.sh, which installs the peers and builds the tool.
"""

import argparse
import json
import math
import os
import signal
import statistics
import subprocess
import sys
import time

import numpy as np
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))

# kelvane-erase configurations: (label, method, quality).
KELVANE = [
    ("kelvane m0 q0.5", 0, 0.5),
    ("kelvane m1 q0.5", 1, 0.5),
    ("kelvane m2 q0.5", 2, 0.5),
    ("kelvane m1 q1.0", 1, 1.0),
    ("kelvane m2 q1.0", 2, 1.0),
]
GMIC_MATCHPATCH = "gmic inpaint_matchpatch"
GMIC_PATCH = "gmic inpaint (patch 5)"
SHIFTMAP = "opencv shiftmap"
PEERS = [GMIC_MATCHPATCH, GMIC_PATCH, SHIFTMAP, "opencv telea", "opencv ns", "skimage biharmonic"]
# Tools that copy patches of the photo (the others diffuse colour into the hole).
PATCH_PEERS = [GMIC_MATCHPATCH, GMIC_PATCH, SHIFTMAP]
# The object in the hole, as a user erasing something sees it; the results are compared with
# the untouched photo.
OBJECT_RGB = (255, 0, 255)
# A result pixel this close to the object's colour (RGB distance) shows the object again.
OBJECT_NEAR = 60.0

# Cases: (photo, megapixels or None for the photo's own size, mask kind, whether the peers
# run too). The scaling pair (coffee block at 6 and 12 MP) is kelvane's own, which keeps the
# session within about twenty minutes.
CASES = [
    ("astronaut", None, "blobs", True),
    ("astronaut", None, "scratches", True),
    ("astronaut", None, "block", True),
    ("astronaut", None, "islands", True),
    ("coffee", None, "blobs", True),
    ("coffee", None, "islands", True),
    ("coffee", 2, "blobs", True),
    ("rocket", 2, "scratches", True),
    ("astronaut", 12, "blobs", True),
    ("astronaut", None, "wire", True),
    ("rocket", 2, "wire", True),
    ("coffee", 2, "wire", True),
    ("astronaut", 12, "wire", True),
    ("coffee", 6, "block", False),
    ("coffee", 12, "block", False),
]
# Peak memory only, kelvane alone.
MEMORY_CASE = ("coffee", 40, "blobs", False)
MEMORY_CONFIGS = [("kelvane m1 q0.5", 1, 0.5), ("kelvane m1 q1.0", 1, 1.0)]

SEED = 20261217


# --- inputs ---------------------------------------------------------------------------------

def load_photo(name):
    import skimage.data

    return Image.fromarray(getattr(skimage.data, name)()).convert("RGB")


def enlarge(photo, megapixels):
    if megapixels is None:
        return photo
    w, h = photo.size
    scale = math.sqrt(megapixels * 1e6 / (w * h))
    return photo.resize((round(w * scale), round(h * scale)), Image.LANCZOS)


def draw_mask(kind, size, seed):
    """A white-on-black mask of `kind`, from relative coordinates so it scales with the photo."""
    rng = np.random.default_rng(seed)
    w, h = size
    unit = min(w, h)
    mask = Image.new("L", size, 0)
    draw = ImageDraw.Draw(mask)
    if kind == "blobs":
        for _ in range(3):
            cx, cy = rng.uniform(0.2, 0.8, 2)
            rx, ry = rng.uniform(0.06, 0.11, 2) * unit
            draw.ellipse((cx * w - rx, cy * h - ry, cx * w + rx, cy * h + ry), fill=255)
    elif kind == "scratches":
        width = max(3, round(unit * 0.008))
        for _ in range(6):
            points = [tuple(p) for p in rng.uniform(0.05, 0.95, (4, 2)) * (w, h)]
            draw.line(points, fill=255, width=width, joint="curve")
    elif kind == "block":
        cx, cy = rng.uniform(0.3, 0.7, 2)
        bw, bh = 0.16 * w, 0.2 * h
        draw.rectangle((cx * w - bw / 2, cy * h - bh / 2, cx * w + bw / 2, cy * h + bh / 2), fill=255)
    elif kind == "wire":
        # Power lines: long, nearly straight and a few pixels wide at any size, so that
        # they are thinner than a pixel once a large photo is reduced.
        width = max(3, round(unit * 0.002))
        for _ in range(3):
            x0, x1 = rng.uniform(0.0, 0.15) * w, rng.uniform(0.85, 1.0) * w
            y0, y1 = rng.uniform(0.15, 0.85, 2) * h
            sag = rng.uniform(0.02, 0.08) * h
            points = [(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t + sag * 4 * t * (1 - t)) for t in np.linspace(0, 1, 64)]
            draw.line(points, fill=255, width=width, joint="curve")
    elif kind == "islands":
        for _ in range(30):
            cx, cy = rng.uniform(0.05, 0.95, 2)
            r = rng.uniform(0.01, 0.025) * unit
            draw.ellipse((cx * w - r, cy * h - r, cx * w + r, cy * h + r), fill=255)
    else:
        raise ValueError(kind)
    return mask


# --- running tools --------------------------------------------------------------------------

def run_process(args, timeout, peak_file):
    """Runs args; answers (exit code or None on timeout, wall s, peak MB, stdout, stderr).

    GNU time starts the tool and reports its peak: a child forked straight from this (large)
    Python process would count the parent's pages in its own maximum resident size.
    """
    if os.path.exists(peak_file):
        os.remove(peak_file)
    args = ["/usr/bin/time", "-q", "-f", "%M", "-o", peak_file] + args
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    # Drain both pipes on threads so a chatty tool never blocks.
    import threading

    out, err = [], []
    readers = [threading.Thread(target=lambda s, b: b.append(s.read()), args=(proc.stdout, out)),
               threading.Thread(target=lambda s, b: b.append(s.read()), args=(proc.stderr, err))]
    for r in readers:
        r.start()
    try:
        code = proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        # The tool runs in the session GNU time leads: stop both.
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        code = None
    wall = time.perf_counter() - start
    for r in readers:
        r.join()
    try:
        with open(peak_file) as f:
            peak = int(f.read().split()[-1]) / 1024.0
    except (OSError, ValueError, IndexError):
        peak = float("nan")
    return code, wall, peak, b"".join(out).decode(errors="replace"), b"".join(err).decode(errors="replace")


def baseline_label(label):
    return label.replace("kelvane", "before", 1)


def tool_command(tool, args, photo, mask, output):
    for label, method, quality in KELVANE:
        for name, binary in ((label, args.tool), (baseline_label(label), args.baseline)):
            if tool == name:
                return [binary, "--mask", mask, "--method", str(method), "--quality", str(quality), photo, output]
    if tool == GMIC_MATCHPATCH:
        return ["gmic", "-v", "-1", photo, mask, "inpaint_matchpatch[0]", "[1]", "output[0]", output]
    if tool == GMIC_PATCH:
        # The patch-based mode with the parameters of its own manual's example.
        return ["gmic", "-v", "-1", photo, mask, "inpaint[0]", "[1],5,15,0.5,1,9,0", "output[0]", output]
    return ["/usr/bin/python3", os.path.abspath(__file__), "--worker", tool, photo, mask, output]


def worker(tool, photo_path, mask_path, output):
    """Runs one Python peer in this process and prints its algorithm time as JSON."""
    if tool.startswith("opencv"):
        import cv2

        photo = cv2.imread(photo_path, cv2.IMREAD_COLOR)
        mask = cv2.imread(mask_path, cv2.IMREAD_GRAYSCALE)
        if tool == SHIFTMAP:
            # Works in Lab, and its mask marks the known pixels.
            lab = cv2.cvtColor(photo, cv2.COLOR_BGR2Lab)
            known = np.where(mask > 127, 0, 255).astype(np.uint8)
            start = time.perf_counter()
            filled = lab.copy()
            cv2.xphoto.inpaint(lab, known, filled, cv2.xphoto.INPAINT_SHIFTMAP)
            core = time.perf_counter() - start
            result = cv2.cvtColor(filled, cv2.COLOR_Lab2BGR)
        else:
            flag = cv2.INPAINT_TELEA if tool == "opencv telea" else cv2.INPAINT_NS
            start = time.perf_counter()
            result = cv2.inpaint(photo, mask, 3, flag)
            core = time.perf_counter() - start
        cv2.imwrite(output, result)
    elif tool == "skimage biharmonic":
        from skimage.restoration import inpaint_biharmonic

        photo = np.asarray(Image.open(photo_path).convert("RGB"), dtype=np.float64) / 255.0
        mask = np.asarray(Image.open(mask_path)) > 127
        start = time.perf_counter()
        result = inpaint_biharmonic(photo, mask, channel_axis=-1)
        core = time.perf_counter() - start
        Image.fromarray(np.clip(result * 255.0 + 0.5, 0, 255).astype(np.uint8)).save(output)
    else:
        raise SystemExit("unknown worker " + tool)
    print(json.dumps({"core_s": core}))


# --- metrics --------------------------------------------------------------------------------

def band_around(hole, radius):
    from scipy import ndimage

    return (ndimage.distance_transform_edt(~hole) <= radius) & ~hole


def psnr(a, b, region):
    diff = a[region].astype(np.float64) - b[region].astype(np.float64)
    mse = float(np.mean(diff * diff)) if diff.size else float("nan")
    return float("inf") if mse == 0 else 10.0 * math.log10(255.0 * 255.0 / mse)


def luma(rgb):
    return rgb[..., 0] * 0.299 + rgb[..., 1] * 0.587 + rgb[..., 2] * 0.114


def ssim_map(a, b, region):
    """The SSIM map of the luma over the region's bounding box (plus the window's reach)."""
    from skimage.metrics import structural_similarity

    ys, xs = np.nonzero(region)
    pad = 8
    y0, y1 = max(0, ys.min() - pad), min(region.shape[0], ys.max() + 1 + pad)
    x0, x1 = max(0, xs.min() - pad), min(region.shape[1], xs.max() + 1 + pad)
    la = luma(a[y0:y1, x0:x1].astype(np.float32))
    lb = luma(b[y0:y1, x0:x1].astype(np.float32))
    _, full = structural_similarity(la, lb, data_range=255.0, full=True)
    return full, (y0, y1, x0, x1)


def gradient_energy(rgb, region, box):
    """Mean squared luma gradient (central differences) over the region's pixels."""
    y0, y1, x0, x1 = box
    gy, gx = np.gradient(luma(rgb[y0:y1, x0:x1].astype(np.float64)))
    return float(np.mean((gx * gx + gy * gy)[region[y0:y1, x0:x1]]))


def measure(original, result, hole, band):
    scores = {"hole_psnr": psnr(original, result, hole), "band_psnr": psnr(original, result, band)}
    full, (y0, y1, x0, x1) = ssim_map(original, result, hole | band)
    scores["hole_ssim"] = float(full[hole[y0:y1, x0:x1]].mean())
    scores["band_ssim"] = float(full[band[y0:y1, x0:x1]].mean())
    # Above 1 the fill is busier or sharper than the photo was, below 1 smoother.
    truth = gradient_energy(original, hole, (y0, y1, x0, x1))
    scores["grad_ratio"] = gradient_energy(result, hole, (y0, y1, x0, x1)) / truth if truth > 0 else float("nan")
    # Hole pixels that show the object again (and did not look like it in the photo).
    target = np.array(OBJECT_RGB, dtype=np.float64)
    near = np.linalg.norm(result[hole].astype(np.float64) - target, axis=-1) < OBJECT_NEAR
    was = np.linalg.norm(original[hole].astype(np.float64) - target, axis=-1) < OBJECT_NEAR
    scores["object_pct"] = 100.0 * float(np.mean(near & ~was))
    return scores


# --- contact sheet --------------------------------------------------------------------------

def contact_sheet(path, original, mask, results, tile=240):
    ys, xs = np.nonzero(mask)
    h, w = mask.shape
    y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
    my, mx = (y1 - y0) // 4 + 8, (x1 - x0) // 4 + 8
    box = (max(0, x0 - mx), max(0, y0 - my), min(w, x1 + mx), min(h, y1 + my))
    tinted = original.copy()
    tinted[mask] = (tinted[mask] * 0.3 + np.array([255, 0, 255]) * 0.7).astype(np.uint8)
    tiles = [("original", original), ("hole", tinted)] + results
    cols = 4
    rows = (len(tiles) + cols - 1) // cols
    crop_w, crop_h = box[2] - box[0], box[3] - box[1]
    scale = tile / max(crop_w, crop_h)
    tw, th = max(1, round(crop_w * scale)), max(1, round(crop_h * scale))
    sheet = Image.new("RGB", (cols * tw, rows * (th + 14)), (32, 32, 32))
    draw = ImageDraw.Draw(sheet)
    for i, (label, pixels) in enumerate(tiles):
        image = Image.fromarray(pixels).crop(box).resize((tw, th), Image.LANCZOS)
        x, y = (i % cols) * tw, (i // cols) * (th + 14)
        sheet.paste(image, (x, y + 14))
        draw.text((x + 3, y + 1), label, fill=(230, 230, 230))
    sheet.quantize(colors=256, method=Image.MEDIANCUT, dither=Image.FLOYDSTEINBERG).save(path, optimize=True)


# --- the session ----------------------------------------------------------------------------

def case_name(photo, megapixels, kind, with_peers=True):
    return f"{photo}-{'native' if megapixels is None else f'{megapixels}mp'}-{kind}"


def run_case(case, tools, args, log):
    photo_name, megapixels, kind, with_peers = case
    if not with_peers:
        tools = [t for t in tools if is_kelvane(t)]
    name = case_name(*case)
    folder = os.path.join(args.out, name)
    os.makedirs(folder, exist_ok=True)
    photo = enlarge(load_photo(photo_name), megapixels)
    mask = draw_mask(kind, photo.size, SEED + sum(map(ord, kind)))
    original = np.asarray(photo)
    hole = np.asarray(mask) > 127
    # What the tools get: the photo with the object to erase in the hole, unless asked otherwise.
    given = original.copy()
    if args.hole == "object":
        given[hole] = OBJECT_RGB
    photo_path, mask_path = os.path.join(folder, "photo.png"), os.path.join(folder, "mask.png")
    Image.fromarray(given).save(photo_path, compress_level=1)
    mask.save(mask_path)
    band = band_around(hole, max(8, min(hole.shape) // 64)) if args.metrics else None
    info = {"case": name, "nominal_mp": megapixels, "width": photo.size[0], "height": photo.size[1],
            "megapixels": photo.size[0] * photo.size[1] / 1e6, "hole_fraction": float(hole.mean()), "runs": {}}
    log(f"== {name}: {photo.size[0]}x{photo.size[1]}, hole {100 * hole.mean():.1f} %")
    sheet_tiles = []
    for tool in tools:
        output = os.path.join(folder, tool.replace(" ", "_").replace("(", "").replace(")", "") + ".png")
        if os.path.exists(output):
            os.remove(output)
        big = info["megapixels"] >= 5
        timeout = args.timeout if is_kelvane(tool) else args.peer_timeout_large if big else args.peer_timeout
        code, wall, peak, out, err = run_process(tool_command(tool, args, photo_path, mask_path, output),
                                                 timeout, os.path.join(folder, "peak.txt"))
        run = {"exit": code, "wall_s": wall, "peak_mb": peak}
        for line in out.splitlines():
            if line.startswith("{"):
                report = json.loads(line)
                run["core_s"] = report.get("wall_s", report.get("core_s"))
                if "cpu_s" in report:
                    run["cpu_s"] = report["cpu_s"]
                if "window" in report:
                    run["window"] = report["window"]
                    run["progress_reports"] = report["progress_reports"]
        # The engine's log: how long its last full-size stage took.
        for line in err.splitlines():
            if line.startswith("Finalize time: "):
                run["final_ms"] = float(line.split()[2])
        if code is None:
            run["note"] = f"stopped after {timeout:.0f} s"
        elif code != 0 or not os.path.exists(output):
            run["note"] = f"failed ({code}): {err.strip().splitlines()[-1] if err.strip() else ''}"[:120]
        else:
            result = np.asarray(Image.open(output).convert("RGB"))
            if result.shape == original.shape:
                run.update(measure(original, result, hole, band) if args.metrics else {})
                if not tool.startswith("before"):
                    sheet_tiles.append((tool, result))
            else:
                run["note"] = f"result of another size {result.shape}"
        info["runs"][tool] = run
        log(f"   {tool:26s} {wall:8.2f} s {peak:8.0f} MB  "
            + (f"hole {run.get('hole_psnr', float('nan')):6.2f} dB / {run.get('hole_ssim', float('nan')):.3f}"
               f" / grad {run.get('grad_ratio', float('nan')):.2f} / object {run.get('object_pct', float('nan')):.2f} %"
               if "hole_psnr" in run else run.get("note", "")))
    if args.sheets and sheet_tiles:
        contact_sheet(os.path.join(args.sheets_dir, name + ".png"), original, hole, sheet_tiles)
    return info


def is_kelvane(tool):
    return tool.startswith("kelvane") or tool.startswith("before")


def fmt(value, digits=2):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return "–"
    if isinstance(value, float) and math.isinf(value):
        return "∞"
    return f"{value:.{digits}f}"


def write_results(path, cases, memory, args, started, ended, load=None):
    lines = ["# Erase benchmark", "",
             f"Run on {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime(started))} "
             f"({(ended - started) / 60:.1f} min), {os.cpu_count()} logical cores shared with other work, "
             "all tools in the same session on the same files."
             + (f" Load average (1 min) at the start {load[0]:.0f}, at the end {load[1]:.0f}." if load else ""), "",
             "Command: `" + " ".join(["bench/erase/run.sh"] + args.passthrough) + "`", "",
             "Photos: scikit-image's `astronaut`, `coffee` and `rocket`, at their own size and enlarged "
             "(Lanczos); masks drawn from a fixed seed: *blobs* (three ellipses), *scratches* (six "
             "curved strokes), *block* (one rectangle), *islands* (thirty small discs), *wire* (three "
             "long lines, 3 px wide up to 2 MP and 7 px at 12 MP).", "",
             ("- Every tool gets the photo with a magenta object painted into the hole, as a user "
              "erasing something would; the scores compare the result with the untouched photo."
              if getattr(args, "hole", "object") == "object" else
              "- Every tool gets the untouched photo: the hole still holds what the fill should invent."),
             "- *wall*: the whole process (decode, inpaint, encode) as the shell would time it; "
             "*core*: the inpainting call alone where the tool reports it (kelvane-erase's own "
             "`wall_s`, the Python peers' call time); *cpu*: kelvane-erase's processor time for the "
             "erase call (less disturbed by other work on the machine); *peak*: the process's maximum "
             "resident memory.",
             "- PSNR (RGB, dB) and SSIM (luma) against the untouched photo, inside the hole and in a "
             "band around it (max(8, short side / 64) pixels). Higher is better; a band PSNR of ∞ "
             "means the tool left the band untouched.",
             "- *grad*: the mean squared luma gradient inside the hole, result over photo (1 is the "
             "photo's own texture strength; above 1 busier or sharper, below 1 smoother). *object*: "
             "the share of hole pixels (%) whose colour is within 60 of the object's.",
             "- G'MIC: `inpaint_matchpatch` with its defaults, and `inpaint` in patch mode with its "
             "manual's example parameters `5,15,0.5,1,9,0`. OpenCV `cv2.inpaint` radius 3, and "
             "`cv2.xphoto.inpaint` shift-map in Lab. "
             f"Peers stop after {args.peer_timeout:.0f} s, or {args.peer_timeout_large:.0f} s on photos of 5 MP "
             "and more; the 6 and 12 MP "
             "coffee cases (the scaling pair) run kelvane-erase alone."
             + (" Rows named *before* are the same configurations run by a second build of "
                "kelvane-erase (the baseline), interleaved with the others." if getattr(args, "baseline", None) else ""),
             "- Contact sheets, one per case: `sheets/<case>.png`.", ""]
    for info in cases:
        lines += [f"## {info['case']} — {info['width']}×{info['height']} ({info['megapixels']:.1f} MP), "
                  f"hole {100 * info['hole_fraction']:.1f} %", "",
                  "| tool | wall s | core s | cpu s | peak MB | hole PSNR | hole SSIM | grad | object % "
                  "| band PSNR | band SSIM | note |",
                  "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"]
        for tool, run in info["runs"].items():
            lines.append(f"| {tool} | {fmt(run['wall_s'])} | {fmt(run.get('core_s'))} | {fmt(run.get('cpu_s'))} | "
                         f"{fmt(run['peak_mb'], 0)} | {fmt(run.get('hole_psnr'))} | {fmt(run.get('hole_ssim'), 3)} | "
                         f"{fmt(run.get('grad_ratio'))} | {fmt(run.get('object_pct'))} | "
                         f"{fmt(run.get('band_psnr'))} | {fmt(run.get('band_ssim'), 3)} | {run.get('note', '')} |")
        lines.append("")
    if memory:
        lines += [f"## Memory: {memory['case']} — {memory['width']}×{memory['height']} "
                  f"({memory['megapixels']:.1f} MP), hole {100 * memory['hole_fraction']:.1f} %", "",
                  "| tool | wall s | core s | peak MB | window |", "|---|---:|---:|---:|---|"]
        for tool, run in memory["runs"].items():
            lines.append(f"| {tool} | {fmt(run['wall_s'])} | {fmt(run.get('core_s'))} | {fmt(run['peak_mb'], 0)} | "
                         f"{run.get('window', run.get('note', ''))} |")
        lines.append("")
    lines += summary(cases)
    lines += goals(cases, memory)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def summary(cases):
    """Per tool, medians over the cases it finished; then the patch-based comparison."""
    tools = []
    for info in cases:
        for tool in info["runs"]:
            if tool not in tools:
                tools.append(tool)
    out = ["## Per tool, medians over the cases it finished", "",
           "| tool | cases | hole PSNR | hole SSIM | grad | object % (max) | core s | cpu s |",
           "|---|---:|---:|---:|---:|---:|---:|---:|"]
    for tool in tools:
        runs = [info["runs"][tool] for info in cases if "hole_psnr" in info["runs"].get(tool, {})]
        if not runs:
            continue

        def med(key):
            values = [r[key] for r in runs if r.get(key) is not None and not math.isnan(r[key])]
            return statistics.median(values) if values else None

        top = max((r.get("object_pct", 0.0) for r in runs), default=None)
        out.append(f"| {tool} | {len(runs)} | {fmt(med('hole_psnr'))} | {fmt(med('hole_ssim'), 3)} | "
                   f"{fmt(med('grad_ratio'))} | {fmt(top)} | {fmt(med('core_s'))} | {fmt(med('cpu_s'))} |")
    out.append("")
    for ours in ("kelvane m1 q0.5", baseline_label("kelvane m1 q0.5")):
        for field, label in (("hole_ssim", "hole SSIM"), ("hole_psnr", "hole PSNR")):
            best, total, names = 0, 0, []
            for info in cases:
                runs = info["runs"]
                if field not in runs.get(ours, {}):
                    continue
                rivals = [t for t in PATCH_PEERS if field in runs.get(t, {})]
                if not rivals:
                    continue
                total += 1
                if all(runs[ours][field] >= runs[t][field] for t in rivals):
                    best += 1
                    names.append(info["case"])
            if total:
                out.append(f"- {ours} is the best patch-based tool by {label} (against "
                           + ", ".join(PATCH_PEERS) + f", where they finished) in {best} of {total} cases"
                           + (": " + ", ".join(names) if names else "") + ".")
    out.append("")
    return out


def paired(cases, a, b, key):
    return [(info["runs"][a][key], info["runs"][b][key]) for info in cases
            if info["runs"].get(a, {}).get(key) is not None and info["runs"].get(b, {}).get(key) is not None
            and "hole_psnr" in info["runs"][a] and "hole_psnr" in info["runs"][b]]


def goals(cases, memory):
    out = ["## Goals, as ratios in this run", ""]
    for ours in ("kelvane m1 q0.5", baseline_label("kelvane m1 q0.5")):
        pairs = paired(cases, ours, GMIC_MATCHPATCH, "hole_ssim")
        if pairs:
            out.append(f"- Hole SSIM, {ours} against {GMIC_MATCHPATCH}, median over the {len(pairs)} cases both "
                       f"finished (goal: at least as good): {statistics.median(p[0] for p in pairs):.3f} against "
                       f"{statistics.median(p[1] for p in pairs):.3f}; median of the per-case differences "
                       f"{statistics.median(p[0] - p[1] for p in pairs):+.3f}.")
        grads = [info["runs"][ours]["grad_ratio"] for info in cases
                 if not math.isnan(info["runs"].get(ours, {}).get("grad_ratio", float("nan")))]
        if grads:
            out.append(f"- Gradient ratio of {ours} (goal 0.8–1.1): median {statistics.median(grads):.2f}, "
                       f"range {min(grads):.2f}–{max(grads):.2f} over {len(grads)} cases.")
    for label, _, _ in KELVANE:
        for key, name in (("core_s", "erase call"), ("cpu_s", "processor time")):
            pairs = paired(cases, label, baseline_label(label), key)
            if pairs:
                ratios = [p[0] / p[1] for p in pairs if p[1] > 0]
                out.append(f"- Time, {label} against {baseline_label(label)} ({name}; goal for m1 q0.5: at most "
                           f"+10 %): median ratio {statistics.median(ratios):.3f}, sum {sum(p[0] for p in pairs):.2f} s "
                           f"against {sum(p[1] for p in pairs):.2f} s over {len(pairs)} cases.")
    for ours, peer in [(o, p) for o in ("kelvane m1 q0.5", "kelvane m2 q0.5") for p in (GMIC_MATCHPATCH, GMIC_PATCH)]:
        rows = []
        for info in cases:
            a, b = info["runs"].get(ours), info["runs"].get(peer)
            if (info.get("nominal_mp") or info["megapixels"]) < 2 or not a or not b:
                continue
            if b.get("note", "").startswith("stopped"):
                rows.append(f"{info['case']}: > {b['wall_s'] / a['wall_s']:.1f}× (peer stopped)")
            elif "hole_psnr" in b:
                rows.append(f"{info['case']}: {b['wall_s'] / a['wall_s']:.1f}×")
        out.append(f"- Speed, {ours} against {peer} (process wall time, photos of 2 MP and more; goal ≥ 5×): "
                   + ("; ".join(rows) if rows else "no case"))
        pairs = [(info["runs"][ours]["hole_psnr"], info["runs"][peer]["hole_psnr"]) for info in cases
                 if "hole_psnr" in info["runs"].get(ours, {}) and "hole_psnr" in info["runs"].get(peer, {})]
        if pairs:
            out.append(f"  - Hole PSNR, median over the {len(pairs)} cases both finished: "
                       f"{statistics.median(p[0] for p in pairs):.2f} dB against "
                       f"{statistics.median(p[1] for p in pairs):.2f} dB (goal: no worse); "
                       f"median of the per-case differences {statistics.median(p[0] - p[1] for p in pairs):+.2f} dB.")
    by_key = {}
    for info in cases:
        photo, size, kind = info["case"].split("-")
        by_key.setdefault((photo, kind), []).append(info)
    scaling = []
    for (photo, kind), infos in by_key.items():
        infos = sorted(infos, key=lambda i: i["megapixels"])
        for small, large in zip(infos, infos[1:]):
            if small["megapixels"] < 5:
                continue
            ratio_px = large["megapixels"] / small["megapixels"]
            for label, _, _ in KELVANE:
                a, b = small["runs"].get(label), large["runs"].get(label)
                if a and b and a.get("core_s") and b.get("core_s"):
                    scaling.append(f"{label} {photo}/{kind} {small['megapixels']:.0f}→{large['megapixels']:.0f} MP "
                                   f"(×{ratio_px:.2f} pixels): time ×{b['core_s'] / a['core_s']:.2f} (core), "
                                   f"×{b['wall_s'] / a['wall_s']:.2f} (wall)")
    out.append("- Scaling (goal: doubling the pixels at the same hole fraction at most doubles the time):")
    out += [f"  - {s}" for s in scaling] or ["  - no pair"]
    if memory:
        peaks = ", ".join(f"{tool} {run['peak_mb'] / 1024:.2f} GB" if "note" not in run else f"{tool} –"
                          for tool, run in memory["runs"].items())
        out.append(f"- Peak memory at {memory['megapixels']:.0f} MP (goal < 3 GB): {peaks}")
    out.append("")
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--worker", nargs=4, metavar=("TOOL", "PHOTO", "MASK", "OUT"), help=argparse.SUPPRESS)
    parser.add_argument("--tool", help="the kelvane-erase executable")
    parser.add_argument("--baseline", help="a second kelvane-erase (an earlier build) run as 'before' rows, "
                        "interleaved with the others so that both see the same load")
    parser.add_argument("--configs", default="", help="comma-separated substrings of the kelvane configurations "
                        "to run (e.g. 'm1 q0.5')")
    parser.add_argument("--hole", choices=("object", "original"), default="object",
                        help="what the tools see in the hole: a magenta object (default) or the untouched photo")
    parser.add_argument("--out", default=os.path.join(HERE, "out"), help="work folder: photos, masks, results and results.json")
    parser.add_argument("--results", default=os.path.join(HERE, "RESULTS.md"),
                        help="the Markdown table; contact sheets go to sheets/ beside it")
    parser.add_argument("--cases", default="", help="comma-separated substrings of case names to run")
    parser.add_argument("--peers", default=",".join(PEERS), help="comma-separated peers to run")
    parser.add_argument("--timeout", type=float, default=900.0, help="seconds per kelvane run")
    parser.add_argument("--peer-timeout", type=float, default=300.0,
                        help="seconds per peer run on photos under 5 MP")
    parser.add_argument("--peer-timeout-large", type=float, default=180.0,
                        help="seconds per peer run on photos of 5 MP and more")
    parser.add_argument("--no-memory", action="store_true", help="skip the 40 MP memory case")
    parser.add_argument("--no-metrics", dest="metrics", action="store_false")
    parser.add_argument("--no-sheets", dest="sheets", action="store_false")
    parser.add_argument("--report-only", action="store_true",
                        help="rewrite the results file from the last session's results.json")
    args = parser.parse_args()
    if args.worker:
        worker(*args.worker)
        return
    if args.report_only:
        with open(os.path.join(args.out, "results.json")) as f:
            saved = json.load(f)
        args.passthrough = saved.get("arguments", [])
        args.peer_timeout_large = saved.get("peer_timeout_large", args.peer_timeout_large)
        args.peer_timeout = saved.get("peer_timeout", args.peer_timeout)
        args.baseline = any(t.startswith("before") for c in saved["cases"] for t in c["runs"])
        args.hole = saved.get("hole", "object")
        write_results(args.results, saved["cases"], saved["memory"], args, saved["started"], saved["ended"],
                      saved.get("load"))
        return
    if not args.tool or not os.access(args.tool, os.X_OK):
        parser.error("--tool must name the kelvane-erase executable")
    if args.baseline and not os.access(args.baseline, os.X_OK):
        parser.error("--baseline must name a kelvane-erase executable")
    args.passthrough = [a for a in sys.argv[1:] if not a.startswith("--tool")
                        and a != args.tool]
    # Next to the results file: small palette PNGs, kept with the figures they illustrate.
    args.sheets_dir = os.path.join(os.path.dirname(os.path.abspath(args.results)), "sheets")
    os.makedirs(args.sheets_dir, exist_ok=True)

    def log(text):
        print(text, flush=True)

    peers = [p for p in args.peers.split(",") if p]
    configs = [label for label, _, _ in KELVANE
               if not args.configs or any(c in label for c in args.configs.split(","))]
    tools = []
    for label in configs:
        tools += [label] + ([baseline_label(label)] if args.baseline else [])
    tools += peers
    wanted = [c for c in CASES if not args.cases or any(s in case_name(*c) for s in args.cases.split(","))]
    started = time.time()
    load_start = os.getloadavg()[0]
    cases = [run_case(c, tools, args, log) for c in wanted]
    memory = None
    if not args.no_memory:
        saved, args.metrics, args.sheets = (args.metrics, args.sheets), False, False
        memory_tools = []
        for label, _, _ in MEMORY_CONFIGS:
            memory_tools += [label] + ([baseline_label(label)] if args.baseline else [])
        memory = run_case(MEMORY_CASE, memory_tools, args, log)
        args.metrics, args.sheets = saved
    ended = time.time()
    load = (load_start, os.getloadavg()[0])
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump({"cases": cases, "memory": memory, "started": started, "ended": ended, "load": load,
                   "hole": args.hole, "arguments": args.passthrough,
                   "peer_timeout": args.peer_timeout, "peer_timeout_large": args.peer_timeout_large}, f, indent=1)
    write_results(args.results, cases, memory, args, started, ended, load)
    log(f"Results written to {args.results}")


if __name__ == "__main__":
    main()
