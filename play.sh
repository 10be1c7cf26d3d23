#!/usr/bin/env bash
# Installs what is missing, builds the program and its data tree, and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh default
bin=build/default
mkdir -p run
if [ -x "$bin/tools/datatree/zr_datatree" ]; then
  "$bin/tools/datatree/zr_datatree" run
fi
cd run
if [ -x "../$bin/game/zrvanto" ]; then
  exec "../$bin/game/zrvanto" "$@"
elif [ -x "../$bin/tools/dspdemo/zr_dspdemo" ]; then
  exec "../$bin/tools/dspdemo/zr_dspdemo" "$@"
else
  echo "Built. The game itself is not there yet; the tests show what exists: ./test.sh"
fi
