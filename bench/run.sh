#!/usr/bin/env bash
# Builds the benchmarks, runs them all and prints the tables of
# docs/performance.md (markdown). Takes about a quarter of an hour.
#   bench/run.sh              everything
#   BUILD_DIR=dir bench/run.sh   another build folder (default build-bench)
# The raw results (Google Benchmark JSON) stay in <build>/bench/results.
# Timings are wall-clock on a machine that may be shared: compare ratios
# within one run, not figures across runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target bench_core bench_clicks bench_memo bench_peak_memory bench_viewer bench_lab bench_explain vantorel-batch \
    >/dev/null
out=$build/bench/results
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
run() {
    local name=$1
    shift
    echo "running $name..." >&2
    "$build/bench/$name" --benchmark_out="$out/${name#bench_}.json" --benchmark_out_format=json "$@" >&2
}
run bench_core --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_min_time=0.2
run bench_clicks
# The memo and QPlainTextEdit in processes of their own, so that each one's
# resident memory is its own.
run bench_memo --benchmark_filter=BM_Memo
"$build/bench/bench_memo" --benchmark_filter=PlainTextEdit --benchmark_out="$out/memo-qt.json" \
    --benchmark_out_format=json >&2
run bench_viewer
# The wavelet lab: its figures, its curve and the clicks made while it runs.
run bench_lab
# Explaining a cell at 4096 x 4096.
run bench_explain
# Peak memory needs a process of its own: VmHWM never goes down.
echo "running bench_peak_memory..." >&2
"$build/bench/bench_peak_memory" 4096 2>/dev/null | tee "$out/peak.txt" >&2
# The real program under Xvfb, timed from outside, where Xvfb and xdotool are there.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    echo "running bench/outside.py..." >&2
    cmake --build "$build" --target vantorel >/dev/null
    /usr/bin/python3 bench/outside.py "$build/vantorel" 512 1024 2048 4096 2>&1 >"$out/outside.txt" \
        | tee "$out/outside-runs.txt" >&2
fi
# vantorel-batch against the student's script, where Pillow and PyWavelets are there.
python=${VANTOREL_PYTHON:-/usr/bin/python3}
if "$python" -c "import numpy, pywt, PIL" 2>/dev/null; then
    echo "running bench/vs_python.py..." >&2
    "$python" bench/vs_python.py "$build/batch/vantorel-batch" >"$out/vs-python.txt"
fi
/usr/bin/python3 bench/table.py "$out"
if [ -f "$out/vs-python.txt" ]; then
    echo
    echo "### vantorel-batch against a student's Python script (bench/vs_python.py)"
    echo
    cat "$out/vs-python.txt"
fi
