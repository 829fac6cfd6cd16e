#!/usr/bin/python3
"""Turns the JSON of the benchmark programs into the tables of
docs/performance.md. Usage: table.py RESULTS_FOLDER (written by bench/run.sh)."""
import json
import os
import platform
import re
import sys

SIZES = [512, 1024, 2048, 4096]
CLICKS = [("open", "BM_Open"), ("HAAR", "BM_Haar"), ("-HAAR", "BM_InverseHaar"),
          ("reset", "BM_Reset"), ("show", "BM_Show")]


def load(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None, []
    with open(path) as f:
        data = json.load(f)
    return data.get("context", {}), data.get("benchmarks", [])


def index(benchmarks):
    """{(family, size): run} with the median when there are repetitions."""
    out = {}
    for b in benchmarks:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred"):
            continue
        parts = b["run_name"].split("/")
        size = next((int(p) for p in parts if p.isdigit()), None)
        family = "/".join(p for p in parts[:parts.index(str(size))]) if size else parts[0]
        key = (family, size)
        if b.get("run_type") == "aggregate" or key not in out:
            out[key] = b
    return out


def ms(run, field="real_time"):
    if run is None:
        return None
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run.get("time_unit", "ns")]
    return run[field] * scale


def fmt_ms(v):
    if v is None:
        return "–"
    if v >= 100:
        return f"{v:.0f}"
    if v >= 10:
        return f"{v:.1f}"
    return f"{v:.2f}"


def machine(context):
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = ""
    try:
        with open("/proc/meminfo") as f:
            kb = int(re.search(r"MemTotal:\s+(\d+)", f.read()).group(1))
            mem = f", {kb / 1024 / 1024:.0f} GiB RAM"
    except (OSError, AttributeError):
        pass
    load = context.get("load_avg", [])
    load_text = f"; load average at the start {load[0]:.1f}" if load else ""
    return (f"{cpu}, {context.get('num_cpus', '?')} cores at {context.get('mhz_per_cpu', '?')} MHz{mem}, "
            f"Linux {platform.release()}, {context.get('date', '')}{load_text}")


def main():
    folder = sys.argv[1]
    ctx_clicks, clicks = load(folder, "clicks.json")
    _, core = load(folder, "core.json")
    _, memo = load(folder, "memo.json")
    memo += load(folder, "memo-qt.json")[1]
    _, viewer = load(folder, "viewer.json")
    clicks, core, memo, viewer = index(clicks), index(core), index(memo), index(viewer)
    print(f"Machine: {machine(ctx_clicks or {})}.")
    print()

    print("### Each click end to end (median wall-clock ms; CPU ms in brackets)")
    print()
    print("| click | " + " | ".join(f"{n} × {n}" for n in SIZES) + " | 4096 / 512 | worst 4× step |")
    print("|---|" + "---:|" * len(SIZES) + "---:|---:|")
    for label, family in CLICKS:
        cells, times = [], []
        for n in SIZES:
            run = clicks.get((family, n))
            times.append(ms(run))
            cells.append(f"{fmt_ms(ms(run))} ({fmt_ms(ms(run, 'cpu_time'))})" if run else "–")
        ratio = f"{times[-1] / times[0]:.0f}×" if times[0] and times[-1] else "–"
        steps = [b / a for a, b in zip(times, times[1:]) if a and b]
        worst = f"{max(steps):.1f}×" if steps else "–"
        print(f"| {label} | " + " | ".join(cells) + f" | {ratio} | {worst} |")
    print()

    print("### The core alone (median ms)")
    print()
    print("| step | " + " | ".join(f"{n} × {n}" for n in SIZES) + " |")
    print("|---|" + "---:|" * len(SIZES))
    for label, family in [("one Haar level (HAAR)", "BM_HaarForwardLevel"),
                          ("one inverse level (-HAAR)", "BM_HaarInverseLevel"),
                          ("coefficients to gray levels", "BM_CoefPlaneToGray"),
                          ("coefficient listing, decimal, whole text", "BM_CoefListing/dec"),
                          ("writing \"1.txt\" (coefficients, text made before)", "BM_WriteListingFile"),
                          ("coefficient listing made and written as a click does", "BM_FormatAndWriteListing")]:
        print(f"| {label} | " + " | ".join(fmt_ms(ms(core.get((family, n)))) for n in SIZES) + " |")
    print()

    print("### Listing speed (MB/s of text, median)")
    print()
    print("| listing | 512 × 512 | 2048 × 2048 |")
    print("|---|---:|---:|")
    for label, family in [("gray, decimal", "BM_GrayListing/dec"), ("gray, hexadecimal", "BM_GrayListing/hex"),
                          ("coefficients, decimal", "BM_CoefListing/dec"),
                          ("coefficients, hexadecimal", "BM_CoefListing/hex")]:
        cells = []
        for n in (512, 2048):
            run = core.get((family, n))
            cells.append(f"{run['bytes_per_second'] / 1e6:.0f}" if run and "bytes_per_second" in run else "–")
        print(f"| {label} | " + " | ".join(cells) + " |")
    print()

    rows = [(label, core.get((family, 2048))) for label, family in
            [("decimal", "BM_CoefRows/dec"), ("hexadecimal", "BM_CoefRows/hex")]]
    if any(run for _, run in rows):
        print("### Formatting coefficient rows on one thread, 2048 × 2048 (median)")
        print()
        print("| base | ms | MB/s |")
        print("|---|---:|---:|")
        for label, run in rows:
            if run:
                print(f"| {label} | {fmt_ms(ms(run))} | {run.get('bytes_per_second', 0) / 1e6:.0f} |")
        print()

    print("### One Haar level against PyWavelets' dwt2 (same plane, same run)")
    print()
    print("| plane | ours (ms) | pywt.dwt2 (ms) | pywt / ours |")
    print("|---|---:|---:|---:|")
    for n in (512, 2048):
        run = core.get(("BM_VersusPyWavelets", n))
        if run:
            print(f"| {n} × {n} | {run['ours_ms']:.3f} | {run['pywt_ms']:.3f} | {run['pywt_over_ours']:.1f}× |")
    print()

    print("### The memo against QPlainTextEdit (coefficient listing; median ms)")
    print()
    print("| | " + " | ".join(f"{n} × {n}" for n in (512, 2048, 4096)) + " |")
    print("|---|---:|---:|---:|")
    for label, family in [("memo: fill from \"1.txt\" and paint", "BM_MemoFill"),
                          ("QPlainTextEdit: fill and paint", "BM_PlainTextEditFill"),
                          ("memo: jump both scroll bars and repaint", "BM_MemoScroll"),
                          ("QPlainTextEdit: jump and repaint", "BM_PlainTextEditScroll"),
                          ("memo: Ctrl+A, Ctrl+C, the clipboard's text read", "BM_MemoSelectAllCopy"),
                          ("memo: Ctrl+Z after Ctrl+A, Delete, and paint", "BM_MemoUndoDeleteAll")]:
        print(f"| {label} | " + " | ".join(fmt_ms(ms(memo.get((family, n)))) for n in (512, 2048, 4096)) + " |")
    # Each process has the three windows; its peak grows with each size.
    for label, family in [("memo: peak resident MiB of its process", "BM_MemoFill"),
                          ("QPlainTextEdit: peak resident MiB of its process", "BM_PlainTextEditFill")]:
        cells = []
        for n in (512, 2048, 4096):
            run = memo.get((family, n))
            cells.append(f"{run['peak_mib']:.0f}" if run and "peak_mib" in run else "–")
        print(f"| {label} | " + " | ".join(cells) + " |")
    print()

    outside = os.path.join(folder, "outside.txt")
    if os.path.exists(outside):
        print("### Each click of the real program, timed from outside (bench/outside.py; median wall-clock ms, "
              "the program's CPU ms in brackets)")
        print()
        with open(outside) as f:
            print(f.read().rstrip())
        print()

    if viewer:
        print("### The viewers: jump both scroll bars and repaint (median ms)")
        print()
        print("| viewer | 2048 × 2048 | 4096 × 4096 |")
        print("|---|---:|---:|")
        for label, family in [("source, 1/8", "BM_SourceViewerScroll/eighth"),
                              ("source, 1:1", "BM_SourceViewerScroll/one"),
                              ("source, 16:1", "BM_SourceViewerScroll/sixteen"), ("result, 1:1", "BM_ResultViewerScroll")]:
            print(f"| {label} | " + " | ".join(fmt_ms(ms(viewer.get((family, n)))) for n in (2048, 4096)) + " |")
        print()

    peak = os.path.join(folder, "peak.txt")
    if os.path.exists(peak):
        print("### Peak resident memory of the whole program")
        print()
        print("```")
        with open(peak) as f:
            print(f.read().rstrip())
        print("```")


if __name__ == "__main__":
    main()
