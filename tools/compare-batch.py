#!/usr/bin/python3
"""Runs the same vantorel-batch command lines through two builds and compares
what they leave, byte for byte: standard output, standard error, the exit
status, and every file the run writes ("1.txt" beside the picture or under
--out, the pictures of show=).

    tools/compare-batch.py OLD-vantorel-batch NEW-vantorel-batch [--only TEXT] [--keep DIR]

The pictures are made here in code: 8-bit gray of several sizes (odd ones,
one row, one column, top-down), 24-bit colour, RLE8, 1- and 4-bit palettes;
beside them the failures (a missing file, a name that is not .bmp, a file
that is not a picture, a truncated one, a picture over the size limit, a
kind that is not read, a folder, bytes that are not UTF-8 in a name) and
wrong command lines. Every sequence runs in decimal and hexadecimal, with
1.txt beside the picture, under --out and on --stdout. A few runs have a
limit on their address space, so that the memory shortages speak too; as
where such a limit is met varies a little from run to run, a run under one
counts as different only when it differs three times.

Prints how many runs were compared and how many differed; exits 1 when any
differed. Standard library only.
"""

import argparse
import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import tempfile

# --- Pictures made in code ---------------------------------------------------


def bmp(width, height, bits, rows, palette=b"", compression=0, image=None, top_down=False):
    """A BMP with a 40-byte header. `rows` are the rows top first, each
    already packed to `bits` per pixel; they are padded to 4 bytes and
    stored bottom-up unless `top_down`. `image` replaces the pixel bytes."""
    if image is None:
        stride = (width * bits + 31) // 32 * 4
        ordered = rows if top_down else list(reversed(rows))
        image = b"".join(r + b"\0" * (stride - len(r)) for r in ordered)
    offset = 14 + 40 + len(palette)
    colours = len(palette) // 4
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, compression,
                       len(image), 2835, 2835, colours, 0)
    head = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    return head + info + palette + image


GRAY_PALETTE = b"".join(bytes((v, v, v, 0)) for v in range(256))


def gray8(width, height, levels, top_down=False):
    rows = [bytes(levels[y * width:(y + 1) * width]) for y in range(height)]
    return bmp(width, height, 8, rows, GRAY_PALETTE, top_down=top_down)


def random_levels(width, height, seed):
    rng = random.Random(seed)
    return [rng.randrange(256) for _ in range(width * height)]


def colour24(width, height, seed):
    rng = random.Random(seed)
    # Pure red, green and blue, white and black among random colours.
    fixed = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0), (128, 128, 128)]
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            i = y * width + x
            r, g, b = fixed[i] if i < len(fixed) else (rng.randrange(256), rng.randrange(256), rng.randrange(256))
            row += bytes((b, g, r))
        rows.append(bytes(row))
    return bmp(width, height, 24, rows)


def rle8(width, height, levels):
    """RLE8: runs of equal levels encoded, other stretches in absolute mode."""
    out = bytearray()
    for y in reversed(range(height)):
        row = levels[y * width:(y + 1) * width]
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 255 and row[x + run] == row[x]:
                run += 1
            if run >= 2:
                out += bytes((run, row[x]))
                x += run
                continue
            # Absolute: up to the next run of two, at least three bytes.
            end = x
            while end < width and end - x < 255 and not (end + 1 < width and row[end + 1] == row[end]):
                end += 1
            if end - x >= 3:
                out += bytes((0, end - x)) + bytes(row[x:end]) + (b"\0" if (end - x) % 2 else b"")
                x = end
            else:
                out += bytes((1, row[x]))
                x += 1
        out += b"\0\0"
    out += b"\0\1"
    return bmp(width, height, 8, None, GRAY_PALETTE, compression=1, image=bytes(out))


def palette_bits(width, height, bits, seed):
    rng = random.Random(seed)
    count = 1 << bits
    palette = b"".join(bytes((rng.randrange(256), rng.randrange(256), rng.randrange(256), 0)) for _ in range(count))
    rows = []
    for _ in range(height):
        value, filled, row = 0, 0, bytearray()
        for _ in range(width):
            value = (value << bits) | rng.randrange(count)
            filled += bits
            if filled == 8:
                row.append(value)
                value, filled = 0, 0
        if filled:
            row.append(value << (8 - filled))
        rows.append(bytes(row))
    return bmp(width, height, bits, rows, palette)


def header_only(width, height, bits=1, compression=0):
    """The headers of a picture without its pixels."""
    return bmp(width, height, bits, None, b"\0\0\0\0\xff\xff\xff\0" if bits == 1 else b"",
               compression=compression, image=b"")


def pictures():
    """Name (bytes) -> content; a content of None makes a folder."""
    worked = [10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 161]
    good = {
        b"g4x4.bmp": gray8(4, 4, worked),
        b"g1x1.bmp": gray8(1, 1, [77]),
        b"row9.bmp": gray8(9, 1, random_levels(9, 1, 1)),
        b"col9.bmp": gray8(1, 9, random_levels(1, 9, 2)),
        b"g5x3.bmp": gray8(5, 3, random_levels(5, 3, 3)),
        b"g7x5.bmp": gray8(7, 5, random_levels(7, 5, 4)),
        b"g33x17.bmp": gray8(33, 17, random_levels(33, 17, 5)),
        b"g64x48.bmp": gray8(64, 48, random_levels(64, 48, 6)),
        b"g200x300.bmp": gray8(200, 300, random_levels(200, 300, 7)),
        b"topdown6x4.bmp": gray8(6, 4, random_levels(6, 4, 8), top_down=True),
        b"c13x9.bmp": colour24(13, 9, 9),
        b"c8x8.bmp": colour24(8, 8, 10),
        b"rle16x8.bmp": rle8(16, 8, [v // 40 * 40 for v in random_levels(16, 8, 11)]),
        b"rle13x5.bmp": rle8(13, 5, random_levels(13, 5, 12)),
        b"p1_10x3.bmp": palette_bits(10, 3, 1, 13),
        b"p4_9x4.bmp": palette_bits(9, 4, 4, 14),
        b"UPPER.BMP": gray8(3, 2, [0, 128, 255, 1, 2, 3]),
        b"a.b.bmp": gray8(2, 3, [1, 2, 3, 4, 5, 6]),
    }
    large = {b"g512x512.bmp": gray8(512, 512, random_levels(512, 512, 15))}
    rle24 = bytearray(header_only(6, 4))
    rle24[28] = 24
    rle24[30] = 4
    failing = {
        b"big.bmp": header_only(4097, 4096),
        b"junk.bmp": b"not a picture at all",
        b"photo.jpg": gray8(2, 2, [1, 2, 3, 4]),
        b"x.bmpx": gray8(2, 2, [1, 2, 3, 4]),
        b"bmpfile": gray8(2, 2, [1, 2, 3, 4]),
        b"noext": gray8(2, 2, [1, 2, 3, 4]),
        b"cut.bmp": gray8(5, 3, random_levels(5, 3, 3))[:-5],
        b"rle24.bmp": bytes(rle24),
        b"bad\xff.bmp": gray8(5, 3, random_levels(5, 3, 16)),
        b"sub.bmp": None,
        b"file": b"a file, not a folder",
    }
    return good, large, failing


# --- The runs ----------------------------------------------------------------

SEQUENCES = [
    [],
    ["haar"],
    ["haar", "haar"],
    ["haar", "haar", "unhaar"],
    ["haar", "reset"],
    ["unhaar"],
    ["unhaar", "unhaar"],
    ["haar", "show=s.png"],
    ["haar", "haar", "show=s.bmp", "unhaar", "show=t.png"],
    ["haar"] * 10 + ["unhaar"] * 3,
    ["reset", "show=r.bmp"],
    ["haar", "unhaar", "unhaar", "haar", "reset", "unhaar"],
]
MODES = [[], ["--out", "out"], ["--stdout"]]
BASES = [[], ["--hex"]]


class Run:
    def __init__(self, args, files, stdout_device=None, address_space=None):
        self.args = [a if isinstance(a, bytes) else a.encode() for a in args]
        self.files = files  # names (bytes) of the pictures it needs
        self.stdout_device = stdout_device
        self.address_space = address_space

    def title(self):
        text = b" ".join(self.args).decode("utf-8", "backslashreplace")
        if self.address_space:
            text += " (address space %d MiB)" % (self.address_space >> 20)
        if self.stdout_device:
            text += " (standard output %s)" % self.stdout_device
        return text


def runs(good, large, failing):
    out = []
    for name in good:
        for seq in SEQUENCES:
            for mode in MODES:
                for base in BASES:
                    out.append(Run(base + mode + [name] + seq, [name]))
    for name in large:
        for seq in (SEQUENCES[1], SEQUENCES[3], SEQUENCES[8], SEQUENCES[9]):
            for base in BASES:
                out.append(Run(base + [name] + seq, [name]))
                out.append(Run(base + ["--stdout", name] + seq, [name]))
    for name in failing:
        for seq in ([], ["haar"]):
            out.append(Run([name] + seq, [name]))
            out.append(Run(["--stdout", "--hex", name] + seq, [name]))
    out.append(Run(["missing.bmp"], []))
    out.append(Run(["--out", "out", "missing.bmp", "haar"], []))
    g = b"g4x4.bmp"
    wrong = [
        [],
        ["--bogus", g],
        [g, "--out"],
        ["--out", "out", "--out", "out", g],
        ["--out=", g],
        [g, "haar", "blur"],
        [g, "show="],
        [g, "show=r.jpg"],
        [g, "show=R.PNG"],
        ["--stdout", "--out", "out", g],
        ["", "haar"],
        ["--help"],
        ["-h", g],
        ["--version"],
        ["--", "-h"],
        ["-"],
        [g, "--hex", "haar"],
        ["--out=out", g, "haar"],
        [g, "haar", "show=g4x4.bmp"],
        [g, "show=./g4x4.bmp"],
        [g, "haar", "show=nowhere/r.png"],
        ["--out", "nowhere", g],
        ["--out", "file", g],
        ["--out", "sub.bmp", g, "haar"],
        [g, "haar", "show=s\xff.bmp".encode("latin-1")],
        ["--stdout", g, "haar", "show=s.png", "show=s.bmp"],
    ]
    for args in wrong:
        out.append(Run(args, [g, b"file", b"sub.bmp"]))
    out.append(Run(["--stdout", g, "haar"], [g], stdout_device="/dev/full"))
    # Memory shortages of the largest picture: while reading it, for its
    # planes, for a level, for a listing in the file or in memory (which of
    # them a limit meets depends on the build; both builds meet the same).
    for mib in (100, 150, 200, 440, 450, 480, 600):
        for args in ([], ["haar", "unhaar"]):
            out.append(Run([b"g4096.bmp"] + args, [b"g4096.bmp"], address_space=mib << 20))
            out.append(Run(["--stdout", b"g4096.bmp"] + args, [b"g4096.bmp"], address_space=mib << 20))
    return out


def limit_address_space(limit):
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return apply


def files_under(top):
    """Relative path (bytes) -> content, or None for a folder."""
    found = {}
    for root, dirs, files in os.walk(os.fsencode(top)):
        for d in dirs:
            found[os.path.relpath(os.path.join(root, d), os.fsencode(top))] = None
        for f in files:
            with open(os.path.join(root, f), "rb") as fh:
                found[os.path.relpath(os.path.join(root, f), os.fsencode(top))] = fh.read()
    return found


def execute(binary, run, source, folder):
    os.makedirs(folder)
    os.mkdir(os.path.join(folder, "out"))
    for name in run.files:
        src = os.path.join(os.fsencode(source), name)
        dst = os.path.join(os.fsencode(folder), name)
        if os.path.isdir(src):
            os.mkdir(dst)
        else:
            shutil.copyfile(src, dst)
    env = dict(os.environ, LC_ALL="C.UTF-8", QT_QPA_PLATFORM="offscreen")
    stdout = open(run.stdout_device, "wb") if run.stdout_device else subprocess.PIPE
    try:
        done = subprocess.run([binary] + run.args, cwd=folder, stdout=stdout, stderr=subprocess.PIPE, env=env,
                              preexec_fn=limit_address_space(run.address_space) if run.address_space else None,
                              timeout=300)
    finally:
        if run.stdout_device:
            stdout.close()
    result = {"exit status": done.returncode, "standard output": done.stdout or b"",
              "standard error": done.stderr}
    result.update({b"file " + k: v for k, v in files_under(folder).items()})
    shutil.rmtree(folder)
    return result


def describe(key):
    return key.decode("utf-8", "backslashreplace") if isinstance(key, bytes) else key


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--only", help="only the runs whose command line contains TEXT")
    parser.add_argument("--keep", help="a folder for the work, kept afterwards (default: a temporary one)")
    options = parser.parse_args()
    binaries = [os.path.abspath(options.old), os.path.abspath(options.new)]
    for b in binaries:
        if not os.access(b, os.X_OK):
            sys.exit("not a program: " + b)

    work = options.keep or tempfile.mkdtemp(prefix="compare-batch-")
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "pictures")
    os.makedirs(source, exist_ok=True)
    good, large, failing = pictures()
    made = dict(good)
    made.update(large)
    made.update(failing)
    # The largest picture that opens, for the memory shortages.
    made[b"g4096.bmp"] = bmp(4096, 4096, 8, [bytes((x * 7) & 255 for x in range(4096))] * 4096, GRAY_PALETTE)
    for name, content in made.items():
        path = os.path.join(os.fsencode(source), name)
        if content is None:
            os.makedirs(path, exist_ok=True)
        else:
            with open(path, "wb") as fh:
                fh.write(content)

    all_runs = [r for r in runs(good, large, failing) if not options.only or options.only in r.title()]
    differed = retried = 0
    for run in all_runs:
        # A run under a limit of address space meets it where the threads'
        # stacks happen to fall: it counts as different only when it differs
        # on each of three tries.
        for attempt in range(3 if run.address_space else 1):
            # Both in the same folder, one after the other: messages may name it.
            results = [execute(b, run, source, os.path.join(work, "run")) for b in binaries]
            keys = sorted(set(results[0]) | set(results[1]), key=str)
            different = [k for k in keys if results[0].get(k, "absent") != results[1].get(k, "absent")]
            if not different:
                break
            retried += 1
        if different:
            differed += 1
            print("DIFFERENT: %s: %s" % (run.title(), ", ".join(describe(k) for k in different)))
            for k in different[:3]:
                for side, r in zip(("old", "new"), results):
                    v = r.get(k, "absent")
                    print("   %s %s: %r" % (side, describe(k), v[:300] if isinstance(v, bytes) else v))
    if not options.keep:
        shutil.rmtree(work)
    print("%d runs compared, %d differed" % (len(all_runs), differed)
          + (" (%d tries under a memory limit were repeated)" % retried if retried else ""))
    return 1 if differed else 0


if __name__ == "__main__":
    sys.exit(main())
