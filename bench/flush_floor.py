"""The floor under a listing click: how long this machine takes to put the
bytes of a listing into a file and flush them to disk, with nothing else to
do. The bytes are in memory already; each round writes them to a new file in
FOLDER (the system's temporary folder unless given), times write() and then
fsync(), and removes the file.

Usage: /usr/bin/python3 bench/flush_floor.py [MEGABYTES] [FOLDER] [--repeat N]

MEGABYTES is 168 unless given: the coefficient listing of a 4096 x 4096
picture (4096 lines of 4096 fields of 10 characters and a CR LF). Prints the
median and the range of the rounds, in milliseconds.
"""

import argparse
import os
import statistics
import tempfile
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("megabytes", nargs="?", type=float, default=4096 * (4096 * 10 + 2) / 1e6)
    parser.add_argument("folder", nargs="?", default=tempfile.gettempdir())
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    data = bytearray(b"    123.45" * int(args.megabytes * 1e5))
    writes, flushes = [], []
    for _ in range(args.repeat):
        fd, path = tempfile.mkstemp(dir=args.folder, prefix="flush-floor-")
        try:
            t0 = time.monotonic()
            view = memoryview(data)
            while view:
                view = view[os.write(fd, view):]
            t1 = time.monotonic()
            os.fsync(fd)
            t2 = time.monotonic()
        finally:
            os.close(fd)
            os.unlink(path)
        writes.append((t1 - t0) * 1000)
        flushes.append((t2 - t1) * 1000)
    both = [w + f for w, f in zip(writes, flushes)]
    print(f"{len(data) / 1e6:.0f} MB into {args.folder}, {args.repeat} rounds, median ms (range):")
    for name, values in (("write", writes), ("fsync", flushes), ("both", both)):
        print(f"  {name:6} {statistics.median(values):7.0f}  ({min(values):.0f} to {max(values):.0f})")


if __name__ == "__main__":
    main()
