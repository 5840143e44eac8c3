#!/usr/bin/env bash
# Installs, builds, and opens the desktop tool on the bundled sample image. Without a display it
# says so and runs the command-line tool on the sample instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFCP_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build"

sample="$root/resources/sample.bmp"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$root/build/app/findcontrolpoint" "$sample"
fi
echo "No display found: running the command-line tool on the sample instead."
echo "\$ findcp find resources/sample.bmp --at 62,58"
"$root/build/cli/findcp" find "$sample" --at 62,58 --verbose
