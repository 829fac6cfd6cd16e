#!/usr/bin/env bash
# CI's short fuzzing run: builds the libFuzzer programs, then fuzzes from
# the seed corpora for about a minute and a half in all: the open path under
# AddressSanitizer and UndefinedBehaviorSanitizer, a short while looking for
# pixels the loader leaves unset, and the memo's document against its
# string model under both sanitizers. Any crash, sanitizer report, broken
# invariant or difference from the model fails the run; the input that
# caused it is left in build-fuzz/artifacts/. FUZZ_SECONDS,
# FUZZ_PERTURB_SECONDS and FUZZ_MEMO_SECONDS change the durations.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
fuzz/build.sh
build=${FUZZ_BUILD_DIR:-build-fuzz}
artifacts=$build/artifacts
mkdir -p "$artifacts"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

# New inputs go to a scratch folder, never into the repository's corpus.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The open path's two programs share what they find; the memo's has its own.
run() { # PROGRAM SECONDS [CORPUS]
  local fuzzer=$build/$1 corpus=${3:-fuzz/corpus}
  local found=$work/${corpus##*/}
  mkdir -p "$found"
  "$fuzzer" -max_total_time="$2" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$1-" "$found" "$corpus" 2>&1 | grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' || {
    echo "fuzz/run-ci.sh: $1 failed; the input is in $artifacts" >&2
    exit 1
  }
}
run vantorel_fuzz_open "${FUZZ_SECONDS:-60}"
run vantorel_fuzz_open_perturb "${FUZZ_PERTURB_SECONDS:-20}"
run vantorel_fuzz_memo "${FUZZ_MEMO_SECONDS:-10}" fuzz/memo-corpus
