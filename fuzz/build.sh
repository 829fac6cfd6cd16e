#!/usr/bin/env bash
# Builds the libFuzzer program build-fuzz/vantorel_fuzz_open with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer (FUZZ_BUILD_DIR: another
# build folder). Qt comes from Debian's gcc build; libFuzzer links with it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
