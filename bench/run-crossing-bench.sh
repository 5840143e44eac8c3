#!/usr/bin/env bash
# Runs the crossing benchmark: installs the peers, writes the generated cases with the results of
# the integer and refined control points, then adds scikit-image and OpenCV and prints the summary.
# Usage: bench/run-crossing-bench.sh BUILD_DIR OUTDIR [crossing_bench options, e.g. --noisy]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
out="$2"
shift 2
"$here/install-peers.sh"
"$build/bench/crossing_bench" "$out" "$@"
/usr/bin/python3 "$here/crossing_peers.py" "$out"
