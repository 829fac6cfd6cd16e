#!/usr/bin/env bash
# Builds the libFuzzer programs into build-fuzz/ with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer: the "fuzz" preset of CMakePresets.json
# (FUZZ_BUILD_DIR: another build folder). Qt comes from Debian's gcc build;
# libFuzzer links with it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
# A folder configured from fuzz/ alone, as this script once did, is made again.
if grep -qs '^CMAKE_HOME_DIRECTORY:INTERNAL=.*/fuzz$' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build"
