#!/usr/bin/python3
"""Makes the pictures of the two labs: samples/scene.bmp and samples/scene-noisy.bmp.

scene.bmp is a 512 x 512 gray picture made to behave like a photograph under
the Haar transform: smooth shading (a sky that darkens upwards, a lit ball,
a soft shadow), sharp edges (a house with a roof, a window and a door, the
horizon, the ball's rim) and fine texture (grass and a brick wall). Most of
its energy is in the means, the edges light up the detail bands, and the
texture fills them with small values: what compression and de-noising work
on.

scene-noisy.bmp is the same picture with Gaussian noise of standard
deviation SIGMA = 20 gray levels added to every pixel, from a generator
seeded with NOISE_SEED, rounded to the nearest level and clipped to 0-255.

Both are 8-bit BMPs with a gray palette, written by make-sample.py's
gray_bmp(). Everything is computed from fixed numbers and seeds, so the
files come out the same on every run.

Usage: tools/make-lab-samples.py [FOLDER]   (default: samples/ beside this folder)
"""

import importlib.util
import os
import sys

import numpy as np

SIZE = 512
SIGMA = 20.0
TEXTURE_SEED = 2026
NOISE_SEED = 17


def _gray_bmp():
    here = os.path.dirname(os.path.abspath(__file__))
    found = importlib.util.spec_from_file_location("make_sample", os.path.join(here, "make-sample.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module.gray_bmp


def scene(size=SIZE):
    """Gray levels, float, size x size, row 0 at the top."""
    y, x = np.mgrid[0:size, 0:size].astype(np.float64)
    rng = np.random.default_rng(TEXTURE_SEED)
    horizon = int(size * 0.62)

    # Sky: brighter towards the horizon.
    img = 120.0 + 90.0 * (y / horizon)

    # Ground: grass, a darker green-gray with fine texture that fades with
    # distance (finer and weaker towards the horizon).
    ground = y >= horizon
    depth = np.clip((y - horizon) / (size - horizon), 0.0, 1.0)
    grass = rng.normal(0.0, 1.0, (size, size))
    # Blades: a little vertical smear of the noise.
    grass = (grass + np.roll(grass, 1, axis=0) + np.roll(grass, 2, axis=0)) / np.sqrt(3.0)
    img[ground] = (70.0 + 40.0 * depth + (6.0 + 18.0 * depth) * grass)[ground]

    # A house with sharp edges: a brick wall, a roof, a window and a door.
    left, right, top = int(size * 0.12), int(size * 0.48), int(size * 0.40)
    wall = (x >= left) & (x < right) & (y >= top) & (y < horizon + 20)
    brick_row = ((y - top) // 8).astype(int)
    mortar = ((y - top) % 8 < 1) | (((x - left + 8 * (brick_row % 2)) % 16) < 1)
    bricks = 150.0 + 12.0 * rng.normal(0.0, 1.0, (size, size)) * 0.4
    img[wall] = np.where(mortar, 200.0, bricks)[wall]
    roof = (y < top) & (y >= top - (right - left) // 2) & (np.abs(x - (left + right) / 2.0) <= (y - (top - (right - left) / 2.0)))
    img[roof] = 45.0
    window = (x >= left + 30) & (x < left + 80) & (y >= top + 30) & (y < top + 75)
    img[window] = 235.0
    img[window & ((np.abs(x - (left + 55)) < 2) | (np.abs(y - (top + 52)) < 2))] = 60.0
    door = (x >= right - 70) & (x < right - 35) & (y >= horizon - 40) & (y < horizon + 20)
    img[door] = 80.0

    # A lit ball on the grass: Lambertian shading from the upper left, a
    # sharp rim, and a soft shadow on the ground beside it.
    cx, cy, r = size * 0.74, size * 0.70, size * 0.12
    shadow = np.exp(-(((x - cx - 0.6 * r) / (1.4 * r)) ** 2 + ((y - cy - 0.9 * r) / (0.35 * r)) ** 2))
    img = np.where(ground, img * (1.0 - 0.45 * shadow), img)
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    ball = d2 <= r * r
    nz = np.sqrt(np.clip(1.0 - d2 / (r * r), 0.0, 1.0))
    nx, ny = (x - cx) / r, (y - cy) / r
    light = np.array([-0.5, -0.6, 0.62])
    light /= np.linalg.norm(light)
    lambert = np.clip(nx * light[0] + ny * light[1] + nz * light[2], 0.0, 1.0)
    img[ball] = (30.0 + 215.0 * lambert)[ball]

    return np.clip(np.rint(img), 0, 255)


def noisy(clean, sigma=SIGMA, seed=NOISE_SEED):
    rng = np.random.default_rng(seed)
    return np.clip(np.rint(clean + rng.normal(0.0, sigma, clean.shape)), 0, 255)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    folder = argv[1] if len(argv) > 1 else os.path.join(here, os.pardir, "samples")
    os.makedirs(folder, exist_ok=True)
    gray_bmp = _gray_bmp()
    clean = scene()
    for name, levels in (("scene.bmp", clean), ("scene-noisy.bmp", noisy(clean))):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(gray_bmp(levels.astype(np.uint8)))
        print(os.path.normpath(path))


if __name__ == "__main__":
    main(sys.argv)
