#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build, the game and the tests need, when missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config make
          zlib1g-dev libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core
          libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
          xvfb xauth valgrind
          lame)  # lame: only to encode the MP3 test fixtures again (tools/mp3fixtures/encode.sh)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
