"""What fresh memory costs at its first touch on this machine, in small
(4 KiB) pages and in huge (2 MiB) pages, after the machine has rested and
straight after another touch.

Usage: /usr/bin/python3 bench/fresh_pages.py [MIB] [--rest SECONDS] [--rounds N]

Each round maps MIB MiB (256 unless given) of fresh anonymous memory, asks
for small or for huge pages (madvise), writes one byte in every 4 KiB page
and prints the milliseconds per MiB; the kinds alternate, each measured
once after a rest (20 s unless given) and once right after the other kind.
Standard library only.
"""

import argparse
import mmap
import time


def touch(mib, huge):
    size = mib << 20
    m = mmap.mmap(-1, size + (2 << 20), flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
    try:
        m.madvise(mmap.MADV_HUGEPAGE if huge else mmap.MADV_NOHUGEPAGE)
        start = time.perf_counter()
        for at in range(0, size, 4096):
            m[at] = 1
        return (time.perf_counter() - start) * 1000 / mib
    finally:
        m.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mib", nargs="?", type=int, default=256)
    parser.add_argument("--rest", type=float, default=20)
    parser.add_argument("--rounds", type=int, default=2)
    args = parser.parse_args()
    print("| pages | after a rest of %g s, ms per MiB | right after, ms per MiB |" % args.rest)
    print("|---|---:|---:|")
    rows = {False: ([], []), True: ([], [])}
    for _ in range(args.rounds):
        for huge in (False, True):
            time.sleep(args.rest)
            rows[huge][0].append(touch(args.mib, huge))
            rows[huge][1].append(touch(args.mib, huge))
    for huge in (False, True):
        rested, warm = rows[huge]
        print("| %s | %s | %s |" % ("huge (2 MiB)" if huge else "small (4 KiB)",
                                   ", ".join("%.2f" % v for v in rested), ", ".join("%.2f" % v for v in warm)))


if __name__ == "__main__":
    main()
