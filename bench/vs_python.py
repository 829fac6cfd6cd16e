"""vantorel-batch against a student's Python script (bench/student.py:
Pillow, PyWavelets' dwt2 and numpy.savetxt), one Haar level of the same
random gray picture, paired run by run.

Usage: /usr/bin/python3 bench/vs_python.py VANTOREL_BATCH [SIZE...] [--repeat N] [--before OLD_BATCH]

For each size (512, 2048 and 4096 unless given) and each of N rounds
(5 unless given) the three commands run one after the other, in an order
that turns from round to round:
  vantorel-batch --stdout PICTURE haar     standard output to /dev/null
  python3 bench/student.py PICTURE         standard output to /dev/null
  vantorel-batch --out DIR PICTURE haar    1.txt written and flushed to disk
  OLD_BATCH --stdout PICTURE haar           with --before: the build before a change
Each is timed as a whole process (wall clock from start to exit), and
os.wait4 gives its peak resident memory, its CPU time and its page faults.
Prints a markdown table of the medians: wall time of vantorel-batch over
the script's (the median of the rounds' ratios) and both peak memories. A
second table gives the medians behind it. The Python is the one running
this script: Debian's /usr/bin/python3, with python3-numpy, python3-pywt
and python3-pil.

A child's peak memory as wait4 reports it is never below what the runner
itself had resident when it started the child (the kernel carries the
forked copy's high-water mark across exec), so the runner stays small: it
imports nothing but the standard library and makes its pictures by hand.
Its own figure is printed with the table.
"""

import argparse
import os
import platform
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
STUDENT = os.path.join(HERE, "student.py")


def write_gray_bmp(path, size, seed):
    """A random size x size 8-bit BMP with a gray colour table, written a
    row at a time (size is a multiple of 4: rows need no padding)."""
    rng = random.Random(seed)
    offset = 14 + 40 + 256 * 4
    header = b"BM" + (offset + size * size).to_bytes(4, "little") + bytes(4) + offset.to_bytes(4, "little")
    info = b"".join(v.to_bytes(n, "little") for v, n in (
        (40, 4), (size, 4), (size, 4), (1, 2), (8, 2), (0, 4), (size * size, 4), (2835, 4), (2835, 4),
        (256, 4), (0, 4)))
    table = b"".join(bytes((v, v, v, 0)) for v in range(256))
    with open(path, "wb") as f:
        f.write(header + info + table)
        for _ in range(size):
            f.write(rng.randbytes(size))


def run(command, cwd=None):
    """Wall seconds, peak resident MiB, CPU seconds and minor page faults of
    one process; standard output goes to /dev/null."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=null, cwd=cwd)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{command[0]} exited with status {child.returncode}: {' '.join(command)}")
    return {"wall": wall, "peak": usage.ru_maxrss / 1024.0, "cpu": usage.ru_utime + usage.ru_stime,
            "faults": usage.ru_minflt}


def fmt_ms(seconds):
    ms = seconds * 1000
    return f"{ms:.0f}" if ms >= 100 else f"{ms:.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("batch", help="the vantorel-batch to run")
    parser.add_argument("sizes", nargs="*", type=int, default=[512, 2048, 4096], help="multiples of 4")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--before", help="an earlier vantorel-batch, timed in turn with the others")
    args = parser.parse_args()
    batch = os.path.abspath(args.batch)
    python = sys.executable

    rows = []
    with tempfile.TemporaryDirectory(prefix="vs-python-") as folder:
        out = os.path.join(folder, "out")
        os.mkdir(out)
        for size in args.sizes:
            picture = os.path.join(folder, f"gray{size}.bmp")
            write_gray_bmp(picture, size, size)
            commands = {
                "stdout": [batch, "--stdout", picture, "haar"],
                "python": [python, STUDENT, picture],
                "out": [batch, "--out", out, picture, "haar"],
            }
            if args.before:
                commands["before"] = [os.path.abspath(args.before), "--stdout", picture, "haar"]
            results = {name: [] for name in commands}
            order = list(commands)
            for r in range(args.repeat):
                for name in order[r % len(order):] + order[:r % len(order)]:
                    results[name].append(run(commands[name]))
                print(f"{size}: round {r + 1} of {args.repeat}", file=sys.stderr)

            def median(name, key):
                return statistics.median(x[key] for x in results[name])

            def ratio(name, against="python"):
                return statistics.median(a["wall"] / b["wall"] for a, b in zip(results[name], results[against]))

            rows.append((size, {name: {key: median(name, key) for key in ("wall", "peak", "cpu", "faults")}
                                for name in commands}, ratio("stdout"), ratio("out"),
                         (ratio("before"), ratio("stdout", "before")) if args.before else None))

    load = os.getloadavg()[0]
    floor = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(f"Machine: {platform.processor() or platform.machine()}, {os.cpu_count()} cores, "
          f"Linux {platform.release()}; load average at the end {load:.1f}; median of {args.repeat} rounds; "
          f"the runner's own peak {floor:.0f} MiB.")
    print()
    print("| picture | `--stdout` / Python, wall time | peak memory, `--stdout` vs Python "
          "| `--out DIR` / Python, wall time | peak memory, `--out DIR` |")
    print("|---|---|---|---|---|")
    for size, m, r_stdout, r_out, _ in rows:
        print(f"| {size} × {size} | {r_stdout:.3f} ({1 / r_stdout:.1f}× faster) "
              f"| {m['stdout']['peak']:.0f} vs {m['python']['peak']:.0f} MiB "
              f"| {r_out:.3f} ({1 / r_out:.1f}× faster) | {m['out']['peak']:.0f} MiB |")
    print()
    print("| picture | command | wall ms | CPU ms | page faults | peak MiB |")
    print("|---|---|---:|---:|---:|---:|")
    names = {"stdout": "`vantorel-batch --stdout`", "python": "`student.py`", "out": "`vantorel-batch --out DIR`",
             "before": "the build before, `--stdout`"}
    for size, m, _, _, _ in rows:
        for name in [n for n in names if n in m]:
            x = m[name]
            print(f"| {size} × {size} | {names[name]} | {fmt_ms(x['wall'])} | {fmt_ms(x['cpu'])} "
                  f"| {x['faults']:.0f} | {x['peak']:.0f} |")
    if args.before:
        print()
        print("| picture | the build before, `--stdout` / Python, wall time | `--stdout` / the build before "
              "| peak memory, `--stdout` vs the build before |")
        print("|---|---|---|---|")
        for size, m, _, _, (r_before, r_now) in rows:
            print(f"| {size} × {size} | {r_before:.3f} ({1 / r_before:.1f}× faster) | {r_now:.3f} "
                  f"| {m['stdout']['peak']:.0f} vs {m['before']['peak']:.0f} MiB |")


if __name__ == "__main__":
    main()
