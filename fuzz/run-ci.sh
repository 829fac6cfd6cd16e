#!/usr/bin/env bash
# CI's short fuzzing run: builds the libFuzzer program, replays the saved
# regression inputs, then fuzzes for about a minute from the seed corpus.
# Any crash, sanitizer report or broken invariant fails the run; the input
# that caused it is left in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
fuzz/build.sh
build=${FUZZ_BUILD_DIR:-build-fuzz}
fuzzer=$build/vantorel_fuzz_open
artifacts=$build/artifacts
mkdir -p "$artifacts"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

shopt -s nullglob
regressions=(fuzz/regressions/*)
if [ ${#regressions[@]} -gt 0 ]; then
  "$fuzzer" -artifact_prefix="$artifacts/" "${regressions[@]}"
fi

# New inputs go to a scratch folder, never into the repository's corpus.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$fuzzer" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=30 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$work" fuzz/corpus 2>&1 | grep -v -E '^#[0-9]+ +(NEW|REDUCE)' || {
  echo "fuzz/run-ci.sh: the fuzzer failed; see the input in $artifacts" >&2
  exit 1
}
