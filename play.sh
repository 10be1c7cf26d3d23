#!/usr/bin/env bash
# Installs what is missing, builds the program and its data tree, and starts it. Only what playing
# needs is built (the program and the data-tree builder); ./test.sh builds and runs everything.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
bin=build/default
if [ ! -f "$bin/build.ninja" ]; then
  cmake -S . -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZR_WERROR=ON >/dev/null
fi
# Only what playing needs: the game and the data-tree builder.
cmake --build "$bin" -j "$(nproc)" --target zr_datatree zrvanto
mkdir -p run
"$bin/tools/datatree/zr_datatree" run  # rewrites the tree only when the builder changed
cd run
exec "../$bin/game/zrvanto" "$@"
