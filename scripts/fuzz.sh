#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time on a scratch copy of its corpus.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS [TARGET...]
# A crash, leak or timeout fails the run; libFuzzer leaves the input in the scratch folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
seconds="$2"
shift 2
declare -A corpus=([fuzz_load_bmp]=bmp [fuzz_load_jpeg]=jpeg [fuzz_load_gif]=gif
                   [fuzz_load_jp2]=jp2 [fuzz_process]=process [fuzz_copy_region]=copyregion
                   [fuzz_junctions]=process [fuzz_decode_tiff]=tiff [fuzz_decode_png]=png)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_load_bmp fuzz_load_jpeg fuzz_load_gif fuzz_load_jp2
                                     fuzz_process fuzz_copy_region fuzz_junctions fuzz_decode_tiff
                                     fuzz_decode_png)
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Runs one target; prints its figures, or on failure the end of its log and its findings.
run_target() {
  local target="$1" work="$scratch/$1"
  mkdir -p "$work/corpus" "$work/findings"
  cp "$root/fuzz/corpus/${corpus[$target]}/"* "$work/corpus/"
  [ "$target" = fuzz_load_bmp ] && cp "$root"/tests/data/bmpsuite/*/*.bmp "$work/corpus/"
  [ "$target" = fuzz_decode_tiff ] &&
    find "$root/tests/data/tiff" -name '*.tif*' -exec cp {} "$work/corpus/" \;
  [ "$target" = fuzz_decode_png ] && cp "$root"/tests/data/pngsuite/*.png "$work/corpus/"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=6144 \
      -malloc_limit_mb=3500 -timeout=30 -artifact_prefix="$work/findings/" \
      -print_final_stats=1 "$work/corpus" >"$work/log.txt" 2>&1; then
    { tail -n 60 "$work/log.txt"; ls -l "$work/findings"; echo "$target failed"; } >"$work/out.txt"
    cat "$work/out.txt"
    return 1
  fi
  { echo "-- $target: ${seconds}s"
    grep -E "^stat::number_of_executed_units|^Done" "$work/log.txt" || true; } >"$work/out.txt"
  cat "$work/out.txt"
}

# One target per core at a time: each libFuzzer run is a single process.
pids=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do sleep 1; done
  run_target "$target" &
  pids+=("$!")
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit "$failed"
