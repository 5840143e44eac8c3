#!/usr/bin/env bash
# Rewrites tests/data/golden from the current code. Run it only when a change is meant to change
# the processing results, and review the diff of the golden files before committing it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build-golden" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFCP_BUILD_GUI=OFF \
  -DFCP_BUILD_FUZZ=OFF >/dev/null
cmake --build "$root/build-golden" --target regenerate_golden
rm -f "$root"/tests/data/golden/*
"$root/build-golden/tests/golden/regenerate_golden" "$root"
