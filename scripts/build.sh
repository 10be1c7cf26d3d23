#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh default|asan
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-default}
jobs=$(nproc)
case "$kind" in
  default) cmake -S . -B build/default -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZR_WERROR=ON >/dev/null ;;
  asan)    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZR_SANITIZE=ON -DZR_WERROR=ON \
                 -DZR_BUILD_BENCH=OFF >/dev/null ;;
  *) echo "usage: scripts/build.sh default|asan" >&2; exit 2 ;;
esac
cmake --build "build/$kind" -j "$jobs"
