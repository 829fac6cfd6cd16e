#!/usr/bin/python3
"""Makes the guide's pictures of the two labs from the samples, with vantorel-batch.

docs/lab-compression.png: samples/scene.bmp, and the picture that three
levels give back when only the largest 5 % of their details are kept.
docs/lab-denoising.png: samples/scene-noisy.bmp, and the picture that three
levels give back after a soft threshold of 20.
docs/difference-keep5.png: the difference picture (`diff=`) of the first,
at full size, stored 8 bits a pixel since its pixels are all gray.

Each half is what `show=` writes after undoing the levels, shrunk to half
size (an average of each 2 x 2 block) so that the guide stays light.

Usage: tools/make-lab-pictures.py VANTOREL-BATCH
"""

import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SAMPLES = os.path.join(ROOT, "samples")
GAP = 8


def shown(batch, folder, picture, ops, name):
    out = os.path.join(folder, name)
    subprocess.run([batch, "--stdout", os.path.join(SAMPLES, picture), *ops, "show=" + out],
                   check=True, stdout=subprocess.DEVNULL)
    a = np.asarray(Image.open(out).convert("L"), dtype=np.float64)
    h, w = a.shape
    half = a[:h // 2 * 2, :w // 2 * 2].reshape(h // 2, 2, w // 2, 2).mean(axis=(1, 3))
    return np.floor(half + 0.5).astype(np.uint8)


def side_by_side(left, right, path):
    h = max(left.shape[0], right.shape[0])
    both = np.full((h, left.shape[1] + GAP + right.shape[1]), 255, np.uint8)
    both[:left.shape[0], :left.shape[1]] = left
    both[:right.shape[0], left.shape[1] + GAP:] = right
    Image.fromarray(both, "L").save(path, optimize=True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    batch = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        side_by_side(shown(batch, folder, "scene.bmp", [], "a.png"),
                     shown(batch, folder, "scene.bmp",
                           ["haar", "haar", "haar", "keep=5", "unhaar", "unhaar", "unhaar"], "b.png"),
                     os.path.join(ROOT, "docs", "lab-compression.png"))
        side_by_side(shown(batch, folder, "scene-noisy.bmp", [], "c.png"),
                     shown(batch, folder, "scene-noisy.bmp",
                           ["haar", "haar", "haar", "soft=20", "unhaar", "unhaar", "unhaar"], "d.png"),
                     os.path.join(ROOT, "docs", "lab-denoising.png"))
        difference = os.path.join(ROOT, "docs", "difference-keep5.png")
        subprocess.run([batch, "--stdout", os.path.join(SAMPLES, "scene.bmp"), "haar", "haar", "haar", "keep=5",
                        "diff=" + difference], check=True, stdout=subprocess.DEVNULL)
        Image.open(difference).convert("L").save(difference, optimize=True)


if __name__ == "__main__":
    main()
