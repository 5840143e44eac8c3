#!/usr/bin/env bash
# Installs the peer libraries that bench/crossing_peers.py compares against (scikit-image and
# OpenCV from Debian's archive). Only the crossing benchmark needs them.
set -euo pipefail

packages=(python3-numpy python3-skimage python3-opencv)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
