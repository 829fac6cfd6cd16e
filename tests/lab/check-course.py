#!/usr/bin/python3
"""The wavelet course's rules in vantorel-batch against PyWavelets and
scikit-image, on pictures made here (Debian's /usr/bin/python3, which has
numpy, pywt, PIL and skimage).

- keep=P, the best N-term keep: its PSNR is PyWavelets' own best N-term
  reconstruction's (wavedec2 "haar", the K = ceil(P N / 100) largest detail
  magnitudes kept, waverec2) to 1e-6 dB, on even sizes without a tie at the
  threshold; the curve= rows the same.
- noise=FILE: sigma, the universal and BayesShrink thresholds are
  scikit-image's own (its _sigma_est_dwt, _universal_thresh and
  _bayes_thresh on pywt.wavedecn's coefficients, as denoise_wavelet calls
  them), sigma given and estimated; universal= and bayes=, hard and soft,
  give denoise_wavelet's picture (wavelet "haar", the same levels,
  VisuShrink or BayesShrink) to single precision. The picture is handed to
  scikit-image as float64 gray levels, so that it neither rescales it to
  0..1 nor clips its output; the one difference of rule, a band without
  signal, is told in lab/Noise.h (scikit-image's T is sigma^2 / sqrt(eps)).
- sweep=FILE: each row's hard and soft error is PyWavelets' thresholded
  reconstruction's.
- recon=FILE and error='s 8-bit columns: floor(x + 1/2) clipped to 0..255.
- stats= on an odd size: the rows, "zeroed by level k" among them, add up to
  the picture's sum of squares.
- The bad inputs' messages.

Usage: check-course.py VANTOREL_BATCH
"""

import csv
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
import pywt
from PIL import Image
from skimage.restoration import denoise_wavelet
from skimage.restoration import _denoise as skd

BATCH = sys.argv[1]
FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL:", what)


def save(folder, name, levels):
    Image.fromarray(np.asarray(levels, dtype=np.uint8), "L").save(os.path.join(folder, name))


def run(folder, *args):
    return subprocess.run([BATCH, *args], cwd=folder, capture_output=True, text=True)


def rows(folder, name):
    with open(os.path.join(folder, name), newline="") as f:
        return list(csv.DictReader(f))


def psnr(x, reference):
    mse = np.mean((np.asarray(x, float) - np.asarray(reference, float)) ** 2)
    return math.inf if mse == 0 else 10 * math.log10(255.0 ** 2 / mse), mse


def scene(h, w, seed, sigma=0.0):
    rng = np.random.default_rng(seed)
    r, c = np.mgrid[0:h, 0:w]
    x = 110 + 60 * np.sin(r / 9.0) * np.cos(c / 13.0) + 40 * (c > w / 2) + rng.normal(0, 6, (h, w))
    clean = np.clip(np.floor(x + 0.5), 0, 255)
    noisy = np.clip(np.floor(clean + rng.normal(0, sigma, (h, w)) + 0.5), 0, 255) if sigma else clean
    return clean.astype(np.uint8), noisy.astype(np.uint8)


def best_n_term(x, levels, percent):
    """PyWavelets' best N-term reconstruction and whether the K-th
    magnitude ties with the next."""
    coeffs = pywt.wavedec2(np.asarray(x, float), "haar", level=levels)
    arr, slices = pywt.coeffs_to_array(coeffs)
    detail = np.ones(arr.shape, bool)
    detail[slices[0]] = False
    magnitudes = np.sort(np.abs(arr[detail]))[::-1]
    k = math.ceil(percent * magnitudes.size / 100 - 1e-12)
    t = magnitudes[k - 1] if k > 0 else math.inf
    # PyWavelets' values carry the rounding of 1/sqrt(2): equal magnitudes
    # come out a few ulps apart, and a tie has no best N terms to compare.
    tie = 0 < k < magnitudes.size and abs(magnitudes[k] - t) <= 1e-9 * t
    kept = np.where(detail & (np.abs(arr) < t), 0.0, arr)
    back = pywt.waverec2(pywt.array_to_coeffs(kept, slices, output_format="wavedec2"), "haar")
    return back, tie


def same_psnr(got, want):
    # PyWavelets' own reconstruction is off by its rounding: 300 dB is none.
    return got == want or abs(got - want) < 1e-6 or (math.isinf(got) and want > 250)


def check_best_n_term(folder):
    clean, _ = scene(128, 96, 1)
    save(folder, "keep.bmp", clean)
    compared = 0
    for levels in (1, 3, 5):
        for percent in ("0.5", "2", "10", "37.5", "100"):
            back, tie = best_n_term(clean, levels, float(percent))
            if tie:
                continue
            want, _ = psnr(back, clean)
            r = run(folder, "keep.bmp", *["haar"] * levels, "keep=" + percent, "error=e.csv")
            check(r.returncode == 0, f"keep={percent}: {r.stderr}")
            got = float(rows(folder, "e.csv")[0]["psnr_db"])
            check(same_psnr(got, want), f"keep={percent}, {levels} levels: {got} dB, pywt {want} dB")
            compared += 1
        r = run(folder, "keep.bmp", *["haar"] * levels, "curve=c.csv")
        for row in rows(folder, "c.csv"):
            back, tie = best_n_term(clean, levels, float(row["keep_percent"]))
            if not tie:
                want, _ = psnr(back, clean)
                got = float(row["psnr_db"])
                check(same_psnr(got, want), f"curve, {levels} levels, keep {row['keep_percent']}: {got} dB, pywt {want} dB")
                compared += 1
    check(compared >= 10, f"best N-term: only {compared} keeps without a tie")


def skimage_thresholds(x, levels, sigma):
    coeffs = pywt.wavedecn(np.asarray(x, float), wavelet="haar", level=levels)
    dcoeffs = coeffs[1:]
    if sigma is None:
        sigma = skd._sigma_est_dwt(dcoeffs[-1]["d" * 2], distribution="Gaussian")
    universal = skd._universal_thresh(np.asarray(x, float), sigma)
    bayes = {}
    for i, level in enumerate(dcoeffs):
        j = levels - i
        # wavedecn's keys name the filter per axis, rows' axis first: "ad" is
        # high along the columns of a row (HL, left minus right), "da" LH.
        for key, name in (("ad", "HL"), ("da", "LH"), ("dd", "HH")):
            bayes[f"{name}{j}"] = skd._bayes_thresh(level[key], sigma ** 2)
    return sigma, universal, bayes


def listing_values(text):
    return np.array([[float(line[i:i + 10]) for i in range(0, len(line), 10)] for line in text.splitlines() if line])


def check_noise(folder):
    clean, noisy = scene(128, 128, 2, sigma=15)
    save(folder, "clean.bmp", clean)
    save(folder, "noisy.bmp", noisy)
    for levels in (1, 3, 4):
        for given in (None, 12.5):
            sigma, universal, bayes = skimage_thresholds(noisy, levels, given)
            extra = [] if given is None else ["--sigma", str(given)]
            r = run(folder, *extra, "noisy.bmp", *["haar"] * levels, "noise=n.csv")
            check(r.returncode == 0, f"noise=: {r.stderr}")
            table = rows(folder, "n.csv")
            check(len(table) == 3 * levels, f"noise=: {len(table)} rows")
            for row in table:
                close = lambda a, b: a == b or abs(a - b) <= 1e-12 * abs(b)
                check(close(float(row["sigma"]), sigma), f"sigma {row['sigma']}, skimage {sigma}")
                check(close(float(row["universal"]), universal), f"universal {row['universal']}, skimage {universal}")
                b = bayes[row["band"]]
                check(close(float(row["bayes"]), b) or (row["bayes"] == "inf" and b > 1e6),
                      f"{row['band']}: bayes {row['bayes']}, skimage {b}")
            for rule, method in (("universal", "VisuShrink"), ("bayes", "BayesShrink")):
                for mode in ("hard", "soft"):
                    want = denoise_wavelet(noisy.astype(float), sigma=given, wavelet="haar", mode=mode,
                                           wavelet_levels=levels, method=method, rescale_sigma=False)
                    r = run(folder, *extra, "--ref", "clean.bmp", "--stdout", "noisy.bmp", *["haar"] * levels,
                            f"{rule}={mode}", "error=e.csv", "reconstruct")
                    check(r.returncode == 0, f"{rule}={mode}: {r.stderr}")
                    got = listing_values(r.stdout)
                    check(got.shape == want.shape and np.max(np.abs(got - want)) <= 0.0051,
                          f"{rule}={mode}, {levels} levels, sigma {given}: largest difference "
                          f"{np.max(np.abs(got - want)) if got.shape == want.shape else got.shape}")
                    _, mse = psnr(want, clean)
                    e = float(rows(folder, "e.csv")[0]["mse"])
                    check(abs(e - mse) <= 1e-5 * mse, f"{rule}={mode}: mse {e}, skimage {mse}")


def check_sweep(folder):
    clean, noisy = scene(64, 64, 3, sigma=20)
    save(folder, "clean.bmp", clean)
    save(folder, "noisy.bmp", noisy)
    r = run(folder, "--ref", "clean.bmp", "noisy.bmp", "haar", "haar", "haar", "sweep=s.csv", "noise=n.csv")
    check(r.returncode == 0, f"sweep=: {r.stderr}")
    table = rows(folder, "s.csv")
    sigma = float(rows(folder, "n.csv")[0]["sigma"])
    check(len(table) >= 21 and float(table[-1]["threshold"]) >= 4 * sigma * (1 - 1e-12), "sweep: 0 to 4 sigma")
    # An 8-bit picture's orthonormal coefficients of three levels are
    # multiples of 1/8; PyWavelets' carry the rounding of 1/sqrt(2), and the
    # sweep's T are round numbers, so a detail exactly at T would fall on
    # either side: they are put back on their grid first.
    coeffs = pywt.wavedec2(noisy.astype(float), "haar", level=3)
    coeffs = [np.round(coeffs[0] * 8) / 8] + [tuple(np.round(d * 8) / 8 for d in level) for level in coeffs[1:]]
    for row in table:
        t = float(row["threshold"])
        for mode in ("hard", "soft"):
            # pywt's soft threshold of 0 divides 0 by 0 on a zero coefficient.
            kept = [coeffs[0]] + [tuple(pywt.threshold(d, t, mode=mode) if t > 0 else d for d in level)
                                  for level in coeffs[1:]]
            _, mse = psnr(pywt.waverec2(kept, "haar"), clean)
            got = float(row[f"{mode}_mse"])
            check(abs(got - mse) <= 1e-6 * mse, f"sweep T={t} {mode}: mse {got}, pywt {mse}")


def check_eight_bit(folder):
    # Gray levels of every value: a listed threshold of 40 takes level 2's
    # details below 40 (160 orthonormal) and leaves level 1's above 40 (80),
    # so the picture overshoots both ends.
    clean = np.random.default_rng(4).integers(0, 256, (64, 64)).astype(np.uint8)
    noisy = clean
    save(folder, "clean.bmp", clean)
    save(folder, "noisy.bmp", noisy)
    r = run(folder, "--ref", "clean.bmp", "--stdout", "noisy.bmp", "haar", "haar", "threshold=40",
            "recon=r.png", "error=e.csv", "reconstruct")
    check(r.returncode == 0, f"recon=: {r.stderr}")
    coeffs = pywt.wavedec2(noisy.astype(float), "haar", level=2)
    # coeffs[1] is level 2, coeffs[2] level 1: T = 40 * 2^j on their scale.
    x = pywt.waverec2([coeffs[0]] + [tuple(pywt.threshold(d, 40 * 2 ** (2 - i), "hard") for d in l)
                                     for i, l in enumerate(coeffs[1:])], "haar")
    want = np.clip(np.floor(x + 0.5), 0, 255)
    got = np.asarray(Image.open(os.path.join(folder, "r.png")).convert("L"), float)
    near_half = np.abs(x - np.floor(x) - 0.5) < 1e-3
    check(np.array_equal(got[~near_half], want[~near_half]), "recon=: floor(x + 1/2) clipped")
    check((x < -0.5).any() and (x > 255.5).any(), "recon=: the picture reaches past both ends")
    exact = listing_values(r.stdout)
    row = rows(folder, "e.csv")[0]
    mse8 = np.mean((got - clean.astype(float)) ** 2)
    check(abs(float(row["mse_8bit"]) - mse8) <= 1e-12 * mse8, f"mse_8bit {row['mse_8bit']}, {mse8}")
    check(list(row)[:3] == ["mse", "psnr_db", "max_abs_error"], "error=: the first three columns stay")
    check(np.max(np.abs(exact - x)) < 0.0051, "reconstruct: the exact picture")


def check_odd_energy(folder):
    clean, _ = scene(303 // 3, 384 // 3 + 1, 5)
    save(folder, "odd.bmp", clean)
    r = run(folder, "odd.bmp", "haar", "haar", "haar", "stats=s.csv")
    check(r.returncode == 0, f"stats=: {r.stderr}")
    table = rows(folder, "s.csv")
    total = sum(float(row["energy"]) for row in table)
    picture = float(np.sum(clean.astype(float) ** 2))
    check(abs(total - picture) <= 1e-9 * picture, f"stats= odd: {total} against {picture}")
    check(any(row["band"].startswith("zeroed by level") for row in table), "stats= odd: zeroed rows")
    check(abs(sum(float(row["energy_percent"]) for row in table) - 100) < 1e-9, "stats= odd: 100 %")


def check_refusals(folder):
    folder = os.path.join(folder, "refusals")
    os.mkdir(folder)
    save(folder, "p.bmp", scene(16, 16, 6)[0])
    save(folder, "row.bmp", scene(1, 16, 6)[0])
    cases = [
        (["--sigma", "0", "p.bmp", "haar", "universal=soft"],
         "vantorel-batch: \"p.bmp\", --sigma: The noise's sigma must be a positive decimal number of gray levels, "
         "such as 10 or 2.5: \"0\" is not one.\n"),
        (["--sigma", "-2", "p.bmp", "haar", "bayes=hard"], "\"-2\" is not one.\n"),
        (["--sigma", "abc", "p.bmp", "haar", "noise=n.csv"], "\"abc\" is not one.\n"),
        (["row.bmp", "haar", "universal=soft"], "The noise is estimated from the level-1 HH band"),
        (["row.bmp", "haar", "bayes=hard"], "The noise is estimated from the level-1 HH band"),
        (["p.bmp", "reconstruct"], "There is no level to undo"),
        (["p.bmp", "haar", "reset", "reconstruct"], "There is no level to undo"),
        (["p.bmp", "universal=soft"], "the plane holds no Haar level"),
    ]
    for args, words in cases:
        r = run(folder, *args)
        check(r.returncode == 1 and words in r.stderr, f"{args}: status {r.returncode}, {r.stderr!r}")
        check(not os.path.exists(os.path.join(folder, "n.csv")), f"{args}: no file written")
    r = run(folder, "p.bmp", "haar", "universal=medium")
    check(r.returncode == 2 and "takes hard or soft" in r.stderr, f"universal=medium: {r.stderr!r}")
    r = run(folder, "--sigma", "3", "p.bmp", "haar")
    check(r.returncode == 2 and "--sigma gives the noise" in r.stderr, f"--sigma alone: {r.stderr!r}")


def main():
    with tempfile.TemporaryDirectory() as folder:
        for step in (check_best_n_term, check_noise, check_sweep, check_eight_bit, check_odd_energy, check_refusals):
            step(folder)
    print(f"{len(FAILURES)} failures")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
