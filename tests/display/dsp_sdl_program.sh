#!/usr/bin/env bash
# The display program as a player starts it: without a display it says so and fails at once; with
# one, SIGTERM closes it like its close button (exit 0, settings written).
#   dsp_sdl_program.sh PROGRAM   (run under a virtual X display)
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

start=$(date +%s%N)
err=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$program" --frames 200 --shot 2>&1 >/dev/null)
status=$?
elapsed=$((($(date +%s%N) - start) / 1000000))
[ "$status" -ne 0 ] || fail "no display: exit status 0"
[ "$status" -ne 124 ] || fail "no display: still running after 10 s"
grep -q "^no display: " <<<"$err" || fail "no display: message missing in: $err"
[ "$elapsed" -lt 2000 ] || fail "no display: took $elapsed ms"
ls Snap* >/dev/null 2>&1 && fail "no display: a screenshot was written"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY for the second half: skipped"; exit 0; }

"$program" >out.txt 2>&1 &
pid=$!
for _ in $(seq 50); do  # the window is up once the start mark is written
  grep -qs "Fullscreen=1" dspdemo.ini && break
  sleep 0.1
done
sleep 0.5
kill -TERM "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "SIGTERM: still running after 5 s"; }
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "SIGTERM: exit status $status: $(cat out.txt)"
grep -q "Fullscreen=0" dspdemo.ini || fail "SIGTERM: settings not written: $(cat dspdemo.ini)"
grep -q "WindowPosition=" dspdemo.ini || fail "SIGTERM: no window position: $(cat dspdemo.ini)"
echo "ok: no display in $elapsed ms; SIGTERM closed cleanly"
