#!/usr/bin/env bash
# Help asked for (F1) where no viewer can show the help page: an opener that fails after its
# complaints, and no opener on the path at all. Each time the error box comes up, nothing of the
# opener reaches the program's output, and once the box is closed the attract mode runs again.
#   zrvanto_help_xvfb.sh PROGRAM DATATREE_BUILDER   (run under a virtual X display)
source "$(dirname "$0")/xvfb_session.sh" "$@"

mkdir -p failing empty
{ echo '#!/bin/sh'
  for i in $(seq 20); do echo "echo 'xdg-open: no method available, try $i' >&2"; done
  echo 'exit 3'; } >failing/xdg-open
chmod +x failing/xdg-open
for path in "$work/failing:$PATH" "$work/empty"; do
  what=$([ "$path" = "$work/empty" ] && echo "no opener" || echo "a failing opener")
  start_game PATH="$path"
  moving || fail "$what: the attract mode does not run before the help is asked for"
  xdotool key F1
  box=""
  for _ in $(seq 50); do
    active=$(xdotool getactivewindow 2>/dev/null)
    [ -n "$active" ] && [ "$active" != "$win" ] && [ "$(xdotool getwindowname "$active")" = Error ] && box=$active
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "$what: no error box 5 s after F1"
  xdotool key --window "$box" Return 2>/dev/null || xdotool key Return
  for _ in $(seq 50); do [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ] && break; sleep 0.1; done
  sleep 0.5
  moving || fail "$what: the attract mode stands still after the box was closed"
  stop_game
  [ "$(cat status.txt)" = 0 ] || fail "$what: exit status $(cat status.txt): $(cat err.txt)"
  ! grep -q "no method available" out.txt err.txt || fail "$what: the opener's output reached the terminal"
done
echo "ok: the error box, then the game ran again, with a failing opener and with none"
