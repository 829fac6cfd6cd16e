#!/usr/bin/python3
"""vantorel-batch's explain-json= against PyWavelets: for random pictures
whose sides are divisible by 2^levels, each explained cell's orthonormal
value is wavedec2(x, "haar")'s coefficient under the name and index the
explanation gives, its value that coefficient / 2^level, and its source
block the pixels a coefficient of that level depends on. --shift against
numpy's own roll. A cell outside the plane and a shift larger than the
picture are refused with one line and no file written.

Usage: explain_pywt.py VANTOREL_BATCH"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
import pywt
from PIL import Image

BATCH = os.path.abspath(sys.argv[1])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def close(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(b))


def run(folder, *args):
    return subprocess.run([BATCH, *args], cwd=folder, capture_output=True, text=True)


def coefficient(coeffs, name, index):
    if name.startswith("cA"):
        return coeffs[index[0]][index[1], index[2]]
    return coeffs[index[0]][index[1]][index[2], index[3]]


def explained(folder, picture, ops, cells, extra=()):
    args = [*extra, picture, *ops]
    for k, (r, c) in enumerate(cells):
        args.append(f"explain-json={r},{c}:e{k}.json")
    done = run(folder, *args)
    check(done.returncode == 0, f"{args}: {done.stderr}")
    out = []
    for k in range(len(cells)):
        with open(os.path.join(folder, f"e{k}.json"), encoding="utf-8") as f:
            out.append(json.load(f))
    return out


def pywt_cases(folder, rng):
    for h, w, levels in [(4, 4, 2), (8, 8, 1), (16, 32, 3), (16, 16, 4), (24, 8, 3)]:
        x = rng.integers(0, 256, (h, w)).astype(np.uint8)
        Image.fromarray(x, "L").save(os.path.join(folder, "p.bmp"))
        coeffs = pywt.wavedec2(x.astype(float), "haar", level=levels)
        cells = [(r, c) for r in range(h) for c in range(w)]
        if len(cells) > 64:
            cells = [cells[i] for i in rng.choice(len(cells), 64, replace=False)]
        for (r, c), e in zip(cells, explained(folder, "p.bmp", ["haar"] * levels, cells)):
            where = f"{h}x{w} L{levels} cell {r},{c}"
            check(e["row"] == r and e["column"] == c, where + ": row and column")
            p = e["pywt"]
            check(p is not None and p["same_number"], where + ": no PyWavelets band")
            want = coefficient(coeffs, p["name"], p["index"])
            # PyWavelets multiplies by 1/sqrt(2) in double: the same number
            # to its last bits. Ours is exact (multiples of 2^-8 here).
            check(close(e["orthonormal"], want), f"{where}: orthonormal {e['orthonormal']} vs pywt {want}")
            j = e["level"]
            check(e["value"] * 2.0 ** j == e["orthonormal"], f"{where}: value {e['value']} x 2^{j}")
            check(e["band"][-1] == str(j) and p["name"][-1] == str(j), where + ": level in the names")
            kind = {"LL": "cA", "HL": "cV", "LH": "cH", "HH": "cD"}[e["band"][:2]]
            check(p["band"] == kind, f"{where}: {e['band']} named {p['band']}")
            side = 2 ** j
            s = e["source"]
            check((s["rows"], s["columns"]) == (side, side), where + ": source size")
            check(s["top"] % side == 0 and s["left"] % side == 0, where + ": source aligned")
            check(np.array_equal(np.array(s["pixels"]), x[s["top"]:s["top"] + side, s["left"]:s["left"] + side]),
                  where + ": source pixels")
            check(len(e["steps"]) == j and e["agrees"], where + ": steps and check")
            check(e["byte"] == int(np.trunc(e["value"])) % 256, where + ": byte")


def odd_case(folder, rng):
    x = rng.integers(0, 256, (7, 5)).astype(np.uint8)
    Image.fromarray(x, "L").save(os.path.join(folder, "odd.bmp"))
    e = explained(folder, "odd.bmp", ["haar"], [(0, 0), (6, 0)])
    check(not e[0]["pywt"]["same_number"], "odd sizes: PyWavelets pads, not the same number")
    check(e[1]["zeroed"] and e[1]["source"]["rows"] == 0 and e[1]["level"] == 1, "odd sizes: a zeroed row")


def shift_case(folder, rng):
    x = rng.integers(0, 256, (8, 8)).astype(np.uint8)
    Image.fromarray(x, "L").save(os.path.join(folder, "s.bmp"))
    for option, want in [("1,0", np.roll(x, 1, axis=1)), ("0,1:wrap", np.roll(x, 1, axis=0)),
                         ("1,0:edge", np.concatenate([x[:, :1], x[:, :-1]], axis=1))]:
        e = explained(folder, "s.bmp", [], [(0, 0), (3, 5)], extra=["--shift", option])
        check(e[0]["value"] == want[0, 0] and e[1]["value"] == want[3, 5], f"--shift {option}")
        # The error compares with the unshifted picture.
        done = run(folder, "--shift", option, "s.bmp", "error=err.csv")
        with open(os.path.join(folder, "err.csv"), encoding="utf-8") as f:
            mse = float(f.read().splitlines()[1].split(",")[0])
        check(done.returncode == 0 and mse == np.mean((want.astype(float) - x) ** 2), f"--shift {option}: error")
    coeffs = pywt.wavedec2(np.roll(x, 1, axis=1).astype(float), "haar", level=1)
    e = explained(folder, "s.bmp", ["haar"], [(0, 4)], extra=["--shift", "1,0"])
    check(close(e[0]["orthonormal"], coeffs[1][1][0, 0]), "--shift 1,0: HL1 against PyWavelets")


def refusals(folder):
    for args, words in [(["s.bmp", "haar", "explain-json=8,0:bad.json"], "outside the plane"),
                        (["s.bmp", "explain=0,8:bad.txt"], "outside the plane"),
                        (["--shift", "8,0", "s.bmp", "explain=0,0:bad.txt"], "too large"),
                        (["--shift", "0,-9:edge", "s.bmp"], "too large")]:
        sub = os.path.join(folder, "refused")
        os.makedirs(sub, exist_ok=True)
        for name in os.listdir(sub):
            os.remove(os.path.join(sub, name))
        Image.open(os.path.join(folder, "s.bmp")).save(os.path.join(sub, "s.bmp"))
        done = run(sub, *args)
        check(done.returncode == 1 and words in done.stderr and done.stderr.count("\n") == 1,
              f"{args}: {done.returncode} {done.stderr!r}")
        check(not os.path.exists(os.path.join(sub, "bad.json")) and not os.path.exists(os.path.join(sub, "bad.txt")),
              f"{args}: a file was written")
        if "--shift" in args:
            check(not os.path.exists(os.path.join(sub, "1.txt")), f"{args}: 1.txt written")


def usage_errors(folder):
    for args in (["--stdout", "s.bmp", "explain=0,0"], ["s.bmp", "explain=1"], ["s.bmp", "explain=-1,0"],
                 ["s.bmp", "explain=0,0:"], ["s.bmp", "explain-json=0,0"], ["--shift", "1", "s.bmp"],
                 ["--shift", "1,0:mirror", "s.bmp"], ["--shift", "1,0", "--shift", "0,1", "s.bmp"]):
        done = run(folder, *args)
        check(done.returncode == 2 and done.stderr.count("\n") == 1 and "--help" in done.stderr,
              f"{args}: {done.returncode} {done.stderr!r}")
    # With a file, --stdout keeps standard output for the listing alone.
    done = run(folder, "--stdout", "s.bmp", "haar", "explain=0,0:e.txt")
    check(done.returncode == 0 and done.stdout.count("\n") == 8 and "Cell (row 0, column 0)" in
          open(os.path.join(folder, "e.txt"), encoding="utf-8").read(), "--stdout with explain=R,C:FILE")


def main():
    rng = np.random.default_rng(37)
    with tempfile.TemporaryDirectory() as folder:
        pywt_cases(folder, rng)
        odd_case(folder, rng)
        shift_case(folder, rng)
        refusals(folder)
        usage_errors(folder)
    for f in failures[:20]:
        print("FAIL:", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
