# The game on a virtual X display with a window manager, as a player sees it; sourced by the
# scripts that drive it. Builds the data tree in a fresh folder and starts openbox; start_game
# starts the program and finds its main window, and shots of that window are read by
# xwd_check.py.
#   source xvfb_session.sh PROGRAM DATATREE_BUILDER
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/game_processes.sh" "$@"
game=""
win=""
cd "$work"
export XDG_RUNTIME_DIR=$work  # a single-instance lock of its own

skip() { echo "skipped: $*"; exit 0; }

# Starts the program (with the environment given as NAME=VALUE words) and sets `win` to its main
# window, focused, once the splash has gone.
start_game() {
  rm -f status.txt
  (env "$@" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$program" >out.txt 2>err.txt
   echo $? >status.txt) &
  local shell=$!
  game=""
  win=""
  for _ in $(seq 300); do
    [ -n "$game" ] || game=$(pgrep -P "$shell" | head -1)
    [ -n "$game" ] && win=$(xdotool search --onlyvisible --pid "$game" --name Zrvanto 2>/dev/null | tail -1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || fail "no window after 30 s: $(cat err.txt)"
  sleep 3  # past the splash, into the attract demo: the main window is the one left
  win=$(xdotool search --onlyvisible --pid "$game" --name Zrvanto 2>/dev/null | tail -1)
  [ -n "$win" ] || fail "no main window"
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win" 2>/dev/null
  sleep 0.5
}

# Closes the program as its close button does and waits for it to end.
stop_game() {
  [ -n "$game" ] || return 0
  xdotool windowclose "$win" 2>/dev/null || kill -TERM "$game" 2>/dev/null
  for _ in $(seq 100); do [ -s status.txt ] && break; sleep 0.1; done
  [ -s status.txt ] || kill -KILL "$game" 2>/dev/null
  game=""
}

shot() { xwd -silent -id "$win" >"$1" || fail "no shot of the window"; }

# Two shots a fifth of a second apart show different pictures: the game is running.
moving() {
  shot a.xwd
  sleep 0.2
  shot b.xwd
  python3 "$here/xwd_check.py" moved a.xwd b.xwd
}

trap 'stop_game; cleanup' EXIT
for tool in xdotool openbox xwd python3; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
"$builder" . >/dev/null || fail "the data tree could not be built"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
pids+=("$wm")
sleep 1
kill -0 "$wm" 2>/dev/null || fail "openbox did not start"
