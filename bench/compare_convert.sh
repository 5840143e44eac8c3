#!/usr/bin/env bash
# Whole-process comparison: `findcp convert` of the 8000 by 8000 baseline JPEG to a 24-bit BMP
# against `djpeg -bmp` of the same file (package libjpeg-turbo-progs).
# Usage: bench/compare_convert.sh BUILD_DIR [RUNS]
set -euo pipefail
build="$1"
runs="${2:-3}"
images="${FCP_BENCH_IMAGES:-/tmp/fcp-bench}"
mkdir -p "$images"
[ -f "$images/picture8000.jpg" ] || "$build/bench/make_bench_images" "$images"
command -v djpeg >/dev/null || { echo "djpeg not found (apt-get install libjpeg-turbo-progs)"; exit 2; }

seconds() { /usr/bin/env TIMEFORMAT=%R bash -c "time $*" 2>&1 >/dev/null | tail -n1; }
for i in $(seq "$runs"); do
  ours=$(seconds "'$build/cli/findcp' convert '$images/picture8000.jpg' '$images/out-findcp.bmp'")
  theirs=$(seconds "djpeg -bmp -outfile '$images/out-djpeg.bmp' '$images/picture8000.jpg'")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
  echo "run $i: findcp ${ours}s  djpeg ${theirs}s  ratio $ratio"
done
