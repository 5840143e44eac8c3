#!/usr/bin/env bash
# Installs what the build and the tests need from Debian 12's archive.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libjpeg62-turbo-dev libgif-dev libtiff-dev libpng-dev libeigen3-dev
  qt6-base-dev libgl-dev
  libgtest-dev libbenchmark-dev
  gdal-bin libtiff-tools
  libopenjp2-7-dev libopenjp2-tools
  xvfb openbox x11-utils
  pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-distributed mypy
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
