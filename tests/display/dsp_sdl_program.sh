#!/usr/bin/env bash
# The display program as a player starts it: without a display it says so and fails at once; with
# one, SIGTERM, SIGINT and the window destroyed by another X client close it like its close button
# (exit 0, settings written).
#   dsp_sdl_program.sh PROGRAM   (run under a virtual X display)
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The program's single-instance lock lives in the runtime folder: one of its own, so that a game
# or another test running on the same machine never makes this start refuse.
export XDG_RUNTIME_DIR=$work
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

# Starts the program, ends it with the command given (run with the program's process id), and
# expects an orderly close: exit status 0 and the settings written.
closes_cleanly() {
  local what=$1
  shift
  rm -f dspdemo.ini status.txt
  # Started in a subshell of its own, as from a terminal: a program started straight into the
  # background would inherit an ignored SIGINT.
  ("$program" >out.txt 2>&1; echo $? >status.txt) &
  local shell=$! pid=""
  for _ in $(seq 300); do  # the window is up once the start mark is written (30 s on a loaded machine)
    [ -n "$pid" ] || pid=$(pgrep -P "$shell" | head -1)
    [ -n "$pid" ] && grep -qs "Fullscreen=1" dspdemo.ini && break
    sleep 0.1
  done
  [ -n "$pid" ] || fail "$what: the program did not start"
  sleep 1.5  # past the splash
  "$@" "$pid"
  for _ in $(seq 300); do [ -s status.txt ] && break; sleep 0.1; done
  [ -s status.txt ] || { kill -KILL "$pid"; fail "$what: still running after 30 s"; }
  wait "$shell"
  local status
  status=$(cat status.txt)
  [ "$status" -eq 0 ] || fail "$what: exit status $status: $(cat out.txt)"
  grep -q "Fullscreen=0" dspdemo.ini || fail "$what: settings not written: $(cat dspdemo.ini)"
  grep -q "WindowPosition=" dspdemo.ini || fail "$what: no window position: $(cat dspdemo.ini)"
}
destroy_window() {  # as another X client would: the window destroyed, not asked to close
  xdotool search --name "zrvanto display demo" windowclose
}

closes_cleanly SIGTERM kill -TERM
closes_cleanly SIGINT kill -INT
if command -v xdotool >/dev/null; then
  closes_cleanly "window destroyed" destroy_window
else
  echo "no xdotool: the outside destruction is not tried"
fi
echo "ok: no display in $elapsed ms; SIGTERM, SIGINT and an outside destruction closed cleanly"
