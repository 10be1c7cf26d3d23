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
# The game's program once it exists, else the display demonstration.
known=$(cmake --build "$bin" --target help 2>/dev/null | sed -n 's/^\([A-Za-z0-9_]*\): .*/\1/p')
targets=()
for t in zr_datatree zrvanto zr_dspdemo; do
  if grep -qx "$t" <<<"$known"; then targets+=("$t"); fi
done
if ((${#targets[@]})); then
  cmake --build "$bin" -j "$(nproc)" --target "${targets[@]}"
fi
mkdir -p run
if [ -x "$bin/tools/datatree/zr_datatree" ]; then
  "$bin/tools/datatree/zr_datatree" run  # rewrites the tree only when the builder changed
fi
cd run
if [ -x "../$bin/game/zrvanto" ]; then
  exec "../$bin/game/zrvanto" "$@"
elif [ -x "../$bin/tools/dspdemo/zr_dspdemo" ]; then
  exec "../$bin/tools/dspdemo/zr_dspdemo" "$@"
else
  echo "Built. The game itself is not there yet; the tests show what exists: ./test.sh"
fi
