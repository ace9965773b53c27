#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the system need.
# Only what is missing is installed; sudo is used when not running as root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  libmotif-dev libxt-dev libxext-dev libxmu-dev libxpm-dev libxft-dev libfontconfig-dev
  libgl-dev libglx-dev mesa-common-dev libglu1-mesa-dev libglw1-mesa-dev libgl1-mesa-dri
  libfreetype-dev libmagickcore-6.q16-dev libtiff-dev
  xvfb xauth x11-utils xdotool imagemagick
  libxfixes-dev
  gzip ncompress libjpeg-turbo-progs
  fonts-liberation
  libxtst-dev xfonts-base
  libceres-dev
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
