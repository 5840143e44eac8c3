#!/usr/bin/env bash
# Installs, builds and runs every test:
#  1. the g++ release build and its tests (the desktop tests run headless, offscreen), with each
#     fuzz target replayed over its corpus;
#  2. the clang build with the address and undefined-behaviour sanitizers, whole test suite;
#  3. a short real libFuzzer run of each fuzz target (FCP_FUZZ_SECONDS each, default 30).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
jobs="$(nproc)"
fuzz_seconds="${FCP_FUZZ_SECONDS:-30}"

echo "== g++ release build and tests"
cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build "$root/build-test" -j "$jobs"
ctest --test-dir "$root/build-test" --output-on-failure -j "$jobs"

echo "== clang build with address and undefined-behaviour sanitizers"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DFCP_SANITIZE=ON >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

echo "== libFuzzer runs, ${fuzz_seconds}s each"
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DFCP_LIBFUZZER=ON -DFCP_BUILD_GUI=OFF -DFCP_BUILD_TESTS=OFF \
  >/dev/null
cmake --build "$root/build-fuzz" -j "$jobs"
"$root/scripts/fuzz.sh" "$root/build-fuzz" "$fuzz_seconds"
