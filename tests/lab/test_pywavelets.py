#!/usr/bin/python3
"""The lab's transforms and rates against PyWavelets and numpy.

The 9/7 against bior4.4 and the linear 5/3 against bior2.2, one level along
a line and over a plane: the coefficients at least 6 samples from every edge,
where neither side's edge handling reaches (PyWavelets extends and pads the
signal otherwise than JPEG 2000's whole-sample symmetry and keeps more
coefficients), must be PyWavelets' times a constant per band: 1/sqrt(2) per
direction for the low-pass (JPEG 2000's low-pass has gain 1 where
PyWavelets' has sqrt(2)), sqrt(2) in magnitude for the high-pass (gain 2).
The reversible 5/3's integers lie within 1 of bior2.2's values so scaled
(the floors move a high-pass value by less than 1/2 and a low-pass one by
less than 1).

Then vantorel-batch's rate= after two Haar levels against numpy's own
quantizer and entropy of pywt.wavedec2(x, "haar") band by band, and its
compare=: the 5/3 at step 1 is lossless, below the picture's own entropy.
Last, the messages of the steps, transforms and levels vantorel-batch
refuses, before it writes the file asked for.

    test_pywavelets.py LAB-COEFFICIENTS VANTOREL-BATCH
"""

import csv
import math
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
import pywt

TOOL, BATCH = sys.argv[1], sys.argv[2]
EDGE = 6
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def lab(transform, x, levels=1):
    h, w = x.shape
    text = " ".join(str(int(v)) for v in x.flatten())
    out = subprocess.run([TOOL, transform, str(levels), str(h), str(w)], input=text.encode(), capture_output=True,
                         check=True).stdout.decode()
    return np.array([[float(v) for v in line.split()] for line in out.splitlines()])


def matched(ours, theirs, ratio, tolerance):
    """Whether ours[k] = ratio * theirs[k + o] for one offset o at every
    interior k; the offset is found, the ratio is not."""
    best = None
    for o in range(-8, 9):
        ks = [k for k in range(EDGE, len(ours) - EDGE) if 0 <= k + o < len(theirs)]
        if len(ks) < 4:
            continue
        error = max(abs(ours[k] - ratio * theirs[k + o]) for k in ks)
        if best is None or error < best:
            best = error
    return best is not None and best <= tolerance


def line_checks(wavelet, transform, x, tolerance):
    ours = lab(transform, x.reshape(1, -1))[0]
    low, high = len(x) - len(x) // 2, len(x) // 2
    ca, cd = pywt.dwt(x.astype(float), wavelet, mode="symmetric")
    check(matched(ours[:low], ca, 1 / math.sqrt(2), tolerance), f"{transform} low-pass of a line against {wavelet}")
    check(matched(ours[low:], cd, math.sqrt(2), tolerance) or matched(ours[low:], cd, -math.sqrt(2), tolerance),
          f"{transform} high-pass of a line against {wavelet}")
    del high


def plane_checks(wavelet, transform, x, tolerance):
    ours = lab(transform, x)
    h, w = x.shape
    lh, lw = h - h // 2, w - w // 2
    ca, (ch, cv, cd) = pywt.dwt2(x.astype(float), wavelet, mode="symmetric")
    # PyWavelets: cH is high-pass down the columns (our LH), cV along the rows (our HL).
    bands = {"LL1": (ours[:lh, :lw], ca, [0.5]), "HL1": (ours[:lh, lw:], cv, [1, -1]),
             "LH1": (ours[lh:, :lw], ch, [1, -1]), "HH1": (ours[lh:, lw:], cd, [2])}
    for name, (mine, theirs, ratios) in bands.items():
        ok = False
        for ratio in ratios:
            for oy in range(-8, 9):
                for ox in range(-8, 9):
                    ys = range(EDGE, mine.shape[0] - EDGE)
                    xs = range(EDGE, mine.shape[1] - EDGE)
                    if not all(0 <= y + oy < theirs.shape[0] for y in ys) or not all(
                            0 <= v + ox < theirs.shape[1] for v in xs):
                        continue
                    a = mine[EDGE:mine.shape[0] - EDGE, EDGE:mine.shape[1] - EDGE]
                    b = theirs[EDGE + oy:mine.shape[0] - EDGE + oy, EDGE + ox:mine.shape[1] - EDGE + ox]
                    if np.max(np.abs(a - ratio * b)) <= tolerance:
                        ok = True
        check(ok, f"{transform} {name} of a {h} x {w} plane against {wavelet}")


rng = np.random.default_rng(5)
for n in (40, 41):
    line = rng.integers(0, 256, n)
    line_checks("bior4.4", "cdf97", line, 1e-9)
    line_checks("bior2.2", "cdf53-linear", line, 1e-9)
    line_checks("bior2.2", "cdf53", line, 1.0)
for shape in ((32, 36), (33, 29)):
    plane = rng.integers(0, 256, shape)
    plane_checks("bior4.4", "cdf97", plane, 1e-9)
    plane_checks("bior2.2", "cdf53-linear", plane, 1e-9)


# --- vantorel-batch's rate= and compare= against numpy -------------------------


def gray_bmp(levels):
    h, w = levels.shape
    stride = (w + 3) // 4 * 4
    rows = b"".join(bytes(levels[y].astype(np.uint8).tolist()) + b"\0" * (stride - w) for y in reversed(range(h)))
    palette = b"".join(bytes((v, v, v, 0)) for v in range(256))
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    return struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset) + info + palette + rows


def entropy(symbols):
    _, counts = np.unique(symbols, return_counts=True)
    p = counts / counts.sum()
    return float(-(p * np.log2(p)).sum())


yy, xx = np.mgrid[0:64, 0:48]
picture = np.clip(128 + 90 * np.sin(yy / 7.0) * np.cos(xx / 5.0) + rng.integers(-6, 7, yy.shape), 0, 255).astype(int)
step = 8.0
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "p.bmp"), "wb") as f:
        f.write(gray_bmp(picture))
    subprocess.run([BATCH, "--out", folder, "--step", "8", os.path.join(folder, "p.bmp"), "haar", "haar",
                    "rate=" + os.path.join(folder, "rate.csv"), "compare=" + os.path.join(folder, "compare.csv")],
                   check=True)
    with open(os.path.join(folder, "rate.csv")) as f:
        rate = {row["band"]: row for row in csv.DictReader(f)}
    with open(os.path.join(folder, "compare.csv")) as f:
        compare = list(csv.DictReader(f))

coefficients = pywt.wavedec2(picture.astype(float), "haar", level=2)
expected = {"LL2": (coefficients[0], 2)}
for level, (ch, cv, cd) in zip((2, 1), coefficients[1:]):
    expected.update({f"HL{level}": (cv, level), f"LH{level}": (ch, level), f"HH{level}": (cd, level)})
bits = 0.0
for name, (values, level) in expected.items():
    # A band of level j holds sums of pixels over 2^j: PyWavelets' products
    # by 1/sqrt(2) miss them by 1e-13 or so, enough to fall on the wrong
    # side of a cell's edge (7.9999... for 8), so they are put back on that grid.
    values = np.round(values * 2 ** level) / 2 ** level
    symbols = np.sign(values) * np.floor(np.abs(values) / step)
    h = entropy(symbols)
    bits += values.size * h
    check(int(rate[name]["count"]) == values.size, f"rate= count of {name}")
    check(abs(float(rate[name]["entropy_bits"]) - h) < 1e-9, f"rate= entropy of {name}: {rate[name]['entropy_bits']} against {h}")
check(abs(float(rate["total"]["entropy_bits"]) - bits / picture.size) < 1e-9, "rate= bits per pixel")
check(abs(float(rate["picture"]["entropy_bits"]) - entropy(picture)) < 1e-12, "rate= the picture's entropy")
lossless = [row for row in compare if row["transform"] == "cdf53" and float(row["step"]) == 1][0]
check(lossless["mse"] == "0" and lossless["psnr_db"] == "inf", "compare= 5/3 at step 1 is lossless")
check(float(lossless["bpp"]) < entropy(picture), "compare= 5/3 lossless below the picture's entropy")
for transform in ("haar", "cdf53", "cdf97", "dct8"):
    rows = [row for row in compare if row["transform"] == transform]
    check(len(rows) >= 12 and float(rows[-1]["bpp"]) < 0.1, f"compare= {transform}: 12 steps or more, down below 0.1 bpp")

# --- vantorel-batch refuses bad input before it writes the file ----------------

refused = [
    (["p.bmp", "haar", "quantize=0", "rate=out.csv"],
     'operation 2 (quantize=0): The quantizer\'s step must be above 0'),
    (["--step", "2,5", "p.bmp", "rate=out.csv"], "--step 2,5: The quantizer's step must be a positive decimal"),
    (["--transforms", "haar,jpeg", "p.bmp", "compare=out.csv"], '"jpeg" is not a transform the lab compares'),
    (["--levels", "7", "p.bmp", "compare=out.csv"], "haar takes at most 5 levels on this 48 × 64 picture: 7 were"),
    (["--levels", "7", "--transforms", "cdf97", "p.bmp", "compare=out.csv"],
     "cdf97 takes at most 6 levels on this 48 × 64 picture: 7 were"),
]
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "p.bmp"), "wb") as f:
        f.write(gray_bmp(picture))
    for args, message in refused:
        run = subprocess.run([BATCH, "--stdout"] + args, cwd=folder, capture_output=True)
        check(run.returncode == 1 and message in run.stderr.decode(), f"{args}: {run.stderr.decode().strip()}")
        check(not os.path.exists(os.path.join(folder, "out.csv")), f"{args} wrote its file")

print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
