#!/usr/bin/env bash
# Installs, with apt-get and only when missing, every Debian package that the build,
# the tests, the demo and the benchmarks need. Idempotent; run as root on Debian 12.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev libglu1-mesa-dev
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-visualization-dev libocct-ocaf-dev libocct-data-exchange-dev occt-misc
  libtbb-dev libfreeimage-dev libfreetype-dev libxmu-dev libxi-dev
  xvfb xauth libgl1-mesa-dri mesa-utils x11-utils fonts-dejavu-core
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 python3-dev pyqt6-dev python3-pyqt6 sip-tools python3-sipbuild python3-pytest
  doxygen
  imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "setup: installing ${#missing[@]} missing packages: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine may have empty package lists; refresh them once before installing.
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
