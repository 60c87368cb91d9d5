#!/bin/sh
# Builds VELOR and runs the whole test suite twice: a normal build, and a
# build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELOR_SANITIZE=ON -DVELOR_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
# Fuzzing: every target for a short while from its seed corpus (any finding
# fails), and proof that the reader target finds a fault of the whole
# program within seconds.  Needs clang; setup.sh installs it.
if command -v clang++ >/dev/null 2>&1; then
  ./scripts/fuzz.sh 20
  ./scripts/fuzz.sh --canary 120
else
  echo "test: clang++ missing, fuzzing skipped" >&2
fi
