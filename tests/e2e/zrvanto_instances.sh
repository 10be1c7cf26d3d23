#!/usr/bin/env bash
# One copy of the game per screen and per folder: with one copy running on DISPLAY :N, a copy
# started on :N.0 (the same screen spelled otherwise) from another folder ends at once with status
# 0, and so does a copy started in the first one's folder on a second X display, which leaves the
# settings file as it was; a copy in another folder on the second display runs.
#   zrvanto_instances.sh PROGRAM DATATREE_BUILDER   (run under a virtual X display :N)
. "$(dirname "$0")/game_processes.sh" "$1" "$2"
command -v Xvfb >/dev/null || { echo "no Xvfb for a second display: skipped"; exit 0; }
export XDG_RUNTIME_DIR=$work/run  # one session's runtime folder, shared by every copy here
mkdir -p "$XDG_RUNTIME_DIR"
"$builder" "$work/a" >/dev/null || fail "the data tree could not be built"
cp -a "$work/a" "$work/b"
ini=ZRVANTO.INI

# A second X server on a free display of its own.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display2" >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 100); do [ -s "$work/display2" ] && break; sleep 0.1; done
[ -s "$work/display2" ] || fail "the second X server did not start"
second=":$(cat "$work/display2")"
main=${DISPLAY%%.*}

# Starts a copy in folder $1 on display $2; sets $pid.
start() {
  (cd "$work/$1" && DISPLAY=$2 SDL_AUDIODRIVER=dummy exec "$program" >>"$work/$1.out" 2>&1) &
  pid=$!
  pids+=("$pid")
}
# Waits until the copy $pid in folder $1 has its window (its start has written the settings file).
wait_up() {
  for _ in $(seq 300); do
    grep -qs "Fullscreen=1" "$work/$1/$ini" && return 0
    kill -0 "$pid" 2>/dev/null || fail "$1: the copy ended during its start: $(cat "$work/$1.out")"
    sleep 0.1
  done
  fail "$1: no start after 30 s"
}
# The copy $pid must end by itself within 15 s with status 0.
ends_at_once() {
  for _ in $(seq 150); do
    running "$pid" || break
    sleep 0.1
  done
  running "$pid" && fail "$1: a second copy still runs"
  wait "$pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "$1: the second copy ended with status $status: $(cat "$work/$2.out")"
}
closes() {
  kill -TERM "$pid"
  wait "$pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "$1: the close ended with status $status"
}

start a "$main"
first=$pid
wait_up a
sleep 0.5
cp "$work/a/$ini" "$work/before.ini"

# The same screen spelled otherwise, from another folder.
start b "$main.0"
ends_at_once "$main.0 beside $main" b
kill -0 "$first" || fail "the first copy ended"
[ -e "$work/b/$ini" ] && fail "the refused copy wrote its settings: $(cat "$work/b/$ini")"

# The first copy's folder on the second display.
start a "$second"
ends_at_once "the same folder on $second" a
kill -0 "$first" || fail "the first copy ended"
cmp -s "$work/before.ini" "$work/a/$ini" || fail "the refused copy changed the settings file"

# Another folder on the second display runs.
start b "$second"
wait_up b
closes "the copy on $second"
pid=$first
closes "the first copy"
grep -q "Fullscreen=0" "$work/a/$ini" || fail "the first copy did not save its settings"
echo "ok: $main.0 beside $main and the same folder on $second refused; another folder on $second ran"
