#!/usr/bin/python3
"""Makes docs/bands-two-levels.png: what "show" paints after two Haar levels
of a photograph-like picture, the stored bytes (left) beside the bands for
the eye (right).

The picture is made here, 512 x 512 gray levels: a sky that darkens upwards
with a sun, hills with soft edges, a house with a roof, a door and windows,
and a field of grass-like texture with a little noise: smooth parts, sharp
edges in every direction, and fine detail, which is what the bands tell
apart. vantorel-batch paints both pictures (show= and bands=); PIL puts them
side by side.

Usage: tools/make-band-pictures.py VANTOREL_BATCH [output.png]
(default output: docs/bands-two-levels.png beside this folder).
"""

import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

import runpy
import types

# The sample's maker, a script beside this one, read as a module.
make_sample = types.SimpleNamespace(
    **runpy.run_path(os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-sample.py")))

SIZE = 512


def scene(size=SIZE):
    """Gray levels, uint8, size x size, row 0 at the top."""
    rng = np.random.default_rng(20261215)
    y, x = np.mgrid[0:size, 0:size].astype(np.float64)
    # Sky: lighter towards the horizon.
    img = 120.0 + 90.0 * (y / size)
    # The sun, a soft disc.
    d = np.hypot(x - 400, y - 90)
    img = np.where(d < 38, 250.0, img + 60.0 * np.exp(-((d - 38).clip(0) / 25.0) ** 2))
    # Two hills, their edges a few pixels soft.
    for centre, height, width, level in ((150, 300, 260, 95.0), (390, 330, 220, 70.0)):
        ridge = height + (size - height) * ((x - centre) / width) ** 2 * 0.35
        inside = 1 / (1 + np.exp((ridge - y) / 1.5))
        img = img * (1 - inside) + (level + 10 * np.sin(x / 17.0)) * inside
    # A field of grass at the bottom: fine texture growing towards the viewer.
    field = y > 400
    grass = 60 + 25 * np.sin(x * 1.9 + 3 * np.sin(y / 3.0)) * ((y - 400) / 112.0)
    img = np.where(field, grass + 30, img)
    # A house: walls, a roof of two slopes, a door and four windows.
    walls = (x >= 200) & (x < 320) & (y >= 300) & (y < 420)
    img = np.where(walls, 205.0 - 0.2 * (x - 200), img)
    roof = (y >= 240) & (y < 300) & (np.abs(x - 260) < (y - 240) * 1.25)
    img = np.where(roof, 45.0 + 8 * ((x.astype(int) // 6 + y.astype(int) // 6) % 2), img)
    door = (x >= 248) & (x < 272) & (y >= 360) & (y < 420)
    img = np.where(door, 30.0, img)
    for wx, wy in ((212, 320), (290, 320), (212, 380), (290, 380)):
        window = (x >= wx) & (x < wx + 18) & (y >= wy) & (y < wy + 18)
        bars = (np.abs(x - (wx + 8.5)) < 1) | (np.abs(y - (wy + 8.5)) < 1)
        img = np.where(window, np.where(bars, 200.0, 25.0), img)
    # A little sensor noise everywhere.
    img = img + rng.normal(0, 2.0, img.shape)
    return np.clip(np.rint(img), 0, 255).astype(np.uint8)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    batch = argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    out = argv[2] if len(argv) > 2 else os.path.join(here, os.pardir, "docs", "bands-two-levels.png")
    with tempfile.TemporaryDirectory() as tmp:
        picture = os.path.join(tmp, "scene.bmp")
        with open(picture, "wb") as f:
            f.write(make_sample.gray_bmp(scene()))
        subprocess.run([batch, "--stdout", picture, "haar", "haar", "show=" + os.path.join(tmp, "bytes.png"),
                        "bands=" + os.path.join(tmp, "eye.png")], check=True, stdout=subprocess.DEVNULL)
        left = Image.open(os.path.join(tmp, "bytes.png")).convert("RGB")
        right = Image.open(os.path.join(tmp, "eye.png")).convert("RGB")
        gap = 16
        both = Image.new("RGB", (left.width + gap + right.width, max(left.height, right.height)), (255, 255, 255))
        both.paste(left, (0, 0))
        both.paste(right, (left.width + gap, 0))
        both.save(out, optimize=True)
    print(os.path.normpath(out))


if __name__ == "__main__":
    main(sys.argv)
