#!/usr/bin/env bash
# Installs the peer libraries of the thinning benchmark (peer_thinning_bench): Leptonica and
# OpenCV with its contributed modules (ximgproc). Nothing else in the project needs them; the
# benchmark is built only when CMake finds them.
set -euo pipefail
packages=(libleptonica-dev libopencv-contrib-dev pkg-config)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${packages[@]}"
