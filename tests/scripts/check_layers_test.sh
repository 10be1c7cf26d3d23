#!/usr/bin/env bash
# The layer check on small trees: each case writes one file with one include and expects the check
# to pass or to name the file, the line and the include.
set -uo pipefail
check=${1:?usage: check_layers_test.sh path/to/check_layers.sh}
failures=0

# case FILE INCLUDE-LINE pass|fail
case_() {
    local file=$1 include=$2 want=$3 dir out rc
    dir=$(mktemp -d)
    mkdir -p "$dir/$(dirname "$file")" "$dir/platform"
    printf '// a\n%s\n' "$include" >"$dir/$file"
    echo 'int p;' >"$dir/platform/p.cpp"
    out=$("$check" "$dir" 2>&1)
    rc=$?
    rm -rf "$dir"
    if [ "$want" = pass ] && [ $rc -ne 0 ]; then
        echo "FAIL: $file with $include should pass: $out"
        failures=$((failures + 1))
    elif [ "$want" = fail ] && { [ $rc -eq 0 ] || [[ "$out" != *"$file:2: $include"* ]]; }; then
        echo "FAIL: $file with $include should fail naming it: $out"
        failures=$((failures + 1))
    fi
}

case_ game/a.cpp '#include "level/render/render3d.h"' pass
case_ game/a.cpp '#include "sound/tracker/zr_trk.h"' pass
case_ game/a.cpp '#include "input/zr_inp.h"' pass
case_ level/a.cpp '#include "foundation/zr_io.h"' pass
case_ level/render/a.cpp '#include "level/level.h"' pass
case_ level/a.cpp '#include "display/zr_dsp.h"' fail
case_ level/a.cpp '#include "sound/zr_snd.h"' fail
case_ level/a.cpp '#include "game/sim/sim.h"' fail
case_ sound/tracker/a.cpp '#include "display/zr_dsp.h"' pass
case_ sound/tracker/a.cpp '#include "level/level.h"' fail
case_ sound/a.cpp '#include "input/zr_inp.h"' fail
# sound/ in three layers: the module above the tracker and the MP3 decoder, which stay apart.
case_ sound/module/a.cpp '#include "sound/tracker/mod_player.h"' pass
case_ sound/module/a.h '#include "sound/mp3/mp3.h"' pass
case_ sound/module/a.cpp '#include "sound/module/snd_internal.h"' pass
case_ sound/module/a.cpp '#include "display/zr_dsp.h"' pass
case_ sound/module/a.cpp '#include "level/level.h"' fail
case_ sound/tracker/a.cpp '#include "sound/tracker/mod_internal.h"' pass
case_ sound/tracker/a.cpp '#include "sound/module/zr_snd.h"' fail
case_ sound/tracker/a.cpp '#include "sound/mp3/mp3.h"' fail
case_ sound/mp3/a.h '#include "sound/module/zr_snd.h"' fail
case_ sound/mp3/a.cpp '#include "sound/tracker/mod_player.h"' fail
case_ sound/mp3/a.cpp '#include "foundation/zr_io.h"' pass
# A sub-folder without a rule follows the nearest folder above it that has one: a folder under the
# tracker is the tracker, one beside the three layers is plain sound and sees none of them.
case_ sound/tracker/simd/a.cpp '#include "sound/tracker/mod_internal.h"' pass
case_ sound/tracker/simd/a.cpp '#include "sound/module/zr_snd.h"' fail
case_ sound/opl/a.cpp '#include "sound/module/zr_snd.h"' fail
case_ sound/opl/a.cpp '#include "foundation/zr_io.h"' pass
# game/ in three layers: the shell over the front end over the simulation, each over the engine.
case_ game/sim/a.cpp '#include "game/sim/sim.h"' pass
case_ game/sim/a.cpp '#include "level/render/render3d.h"' pass
case_ game/sim/a.cpp '#include "sound/module/zr_snd.h"' pass
case_ game/sim/a.cpp '#include "game/front/front.h"' fail
case_ game/sim/a.h '#include "game/shell/shell.h"' fail
case_ game/front/a.cpp '#include "game/sim/sim.h"' pass
case_ game/front/a.cpp '#include "input/zr_play.h"' pass
case_ game/front/a.cpp '#include "game/shell/shell.h"' fail
case_ game/shell/a.cpp '#include "game/front/front.h"' pass
case_ game/shell/a.cpp '#include "game/sim/sim.h"' pass
case_ game/shell/a.cpp '#include "platform/pl_window.h"' pass
case_ game/shell/a.cpp '#include "tools/datatree/datatree.h"' fail
case_ game/sim/a.cpp '#include <SDL.h>' fail
case_ display/a.cpp '#include "game/front/front.h"' fail
# From outside, a folder stands for all its sub-folders.
case_ game/a.cpp '#include "sound/module/zr_snd.h"' pass
case_ game/a.cpp '#include "sound/mp3/mp3.h"' pass
case_ input/a.cpp '#include "sound/module/zr_snd.h"' fail
case_ input/a.cpp '#include "display/zr_dsp.h"' pass
case_ input/a.cpp '#include "sound/zr_snd.h"' fail
case_ input/a.cpp '#include "level/level.h"' fail
case_ display/picture/a.cpp '#include "platform/pl.h"' pass
case_ display/a.cpp '#include "display/picture/zr_bit.h"' pass
case_ display/a.h '#include "level/level.h"' fail
case_ display/a.cpp '#include "tools/writers/pcx.h"' fail
case_ foundation/a.cpp '#include "platform/pl.h"' pass
case_ foundation/a.cpp '#include "display/zr_dsp.h"' fail
case_ platform/a.cpp '#include "foundation/zr_io.h"' fail
case_ platform/sdl/a.cpp '#include <SDL.h>' pass
case_ platform/a.cpp '#include <SDL.h>' fail
case_ display/a.cpp '#include <SDL_ttf.h>' fail
case_ resources/a.cpp '#include "platform/cp1252.h"' pass
case_ platform/a.cpp '#include "resources/a.h"' fail
case_ resources/a.cpp '#include "foundation/zr_io.h"' fail
case_ tests/level/a.cpp '#include "game/sim/sim.h"' pass
case_ tools/datatree/a.cpp '#include "game/front/front.h"' pass
case_ level/a.cpp '#include "tests/support/test_files.h"' fail

# A folder with code and no rule fails.
dir=$(mktemp -d)
mkdir -p "$dir/gadgets" && echo 'int g;' >"$dir/gadgets/g.cpp"
if out=$("$check" "$dir" 2>&1) || [[ "$out" != *"gadgets/"* ]]; then
    echo "FAIL: a folder without a rule should fail: $out"
    failures=$((failures + 1))
fi
rm -rf "$dir"

[ $failures -eq 0 ] && echo "layer check cases: all passed"
exit $((failures > 0))
