#!/usr/bin/env bash
# Installs the peer libraries of the benchmarks, which nothing else in the project needs:
# - scikit-image and OpenCV for Python, which bench/crossing_peers.py compares against;
# - Leptonica and OpenCV with its contributed modules (ximgproc) for peer_thinning_bench, which
#   CMake builds only when it finds them.
set -euo pipefail

packages=(python3-numpy python3-skimage python3-opencv libleptonica-dev libopencv-contrib-dev
          pkg-config)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
