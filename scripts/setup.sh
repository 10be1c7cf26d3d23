#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build, the game and the tests need, when missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config make
          zlib1g-dev libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core xdg-utils
          libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
          xvfb xauth valgrind libgl1-mesa-dri libglx-mesa0 xdotool openbox x11-apps python3
          procps)
# One look at the package database for all of them (this runs before every ./play.sh).
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
            sed -n 's/^\([^ ]*\) install ok installed$/\1/p' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
