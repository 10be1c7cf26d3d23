#!/usr/bin/env bash
# What the running game costs the machine: the real program under a virtual X display of its own
# (1280 x 1024 x 24, with openbox when it is installed), in attract mode and in play, in its window
# at the design size and in fullscreen, each for SECONDS (20 unless --seconds says otherwise). From
# /proc: CPU percent of one core, wake-ups a second (the context switches of all its threads, and
# of the window thread alone), threads and resident memory. Given a second build (an older one),
# the same figures for it, measured in the same run, beside them.
#
#   bench/game/idle_cost.sh [--seconds N] BUILD [OLD_BUILD]
#
# A build is a build folder holding game/zrvanto and tools/datatree/zr_datatree; each program runs
# from a data tree that its own builder writes, with SDL's disk audio driver writing to /dev/null.
# In play the player is made invulnerable (Ctrl+Shift+I) and holds Fire, so that the play lasts.
set -uo pipefail

seconds=20
if [ "${1:-}" = "--seconds" ]; then
  seconds=$2
  shift 2
fi
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
for build in "$@"; do
  if [ ! -x "$build/game/zrvanto" ] || [ ! -x "$build/tools/datatree/zr_datatree" ]; then
    echo "$build: no game/zrvanto or tools/datatree/zr_datatree" >&2
    exit 2
  fi
done

if [ -z "${IDLE_COST_DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run is needed" >&2; exit 2; }
  command -v xdotool >/dev/null || { echo "xdotool is needed" >&2; exit 2; }
  builds=()
  for build in "$@"; do builds+=("$(cd "$build" && pwd)"); done
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" env IDLE_COST_DISPLAY=1 bash "$0" --seconds "$seconds" \
    "${builds[@]}"
fi

work=$(mktemp -d)
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
fi
hz=$(getconf CLK_TCK)

# CPU clock ticks of the whole process, context switches of all its threads and of the window
# thread (the first one).
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n}'; }
main_switches() { awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n}' "/proc/$1/task/$1/status"; }
now() { date +%s.%N; }

# sample LABEL SCENARIO PID: one line of figures into the results.
sample() {
  local label=$1 scenario=$2 pid=$3
  local c0 s0 m0 t0 c1 s1 m1 t1
  c0=$(cpu_ticks "$pid"); s0=$(switches "$pid"); m0=$(main_switches "$pid"); t0=$(now)
  sleep "$seconds"
  c1=$(cpu_ticks "$pid"); s1=$(switches "$pid"); m1=$(main_switches "$pid"); t1=$(now)
  local threads rss
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status")
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  awk -v l="$label" -v s="$scenario" -v c="$((c1 - c0))" -v hz="$hz" -v sw="$((s1 - s0))" -v m="$((m1 - m0))" \
    -v t0="$t0" -v t1="$t1" -v th="$threads" -v rss="$rss" \
    'BEGIN {dt = t1 - t0; printf "%s|%s|%.1f|%.0f|%.0f|%d|%.0f\n", s, l, 100 * c / hz / dt, sw / dt, m / dt, th, rss / 1024}' \
    >>"$work/results"
}

key() { xdotool key --window "$2" "$1" 2>/dev/null; }

# measure LABEL BUILD: starts the build's program and goes through the scenarios.
measure() {
  local label=$1 build=$2
  local dir="$work/$label"
  mkdir -p "$dir/runtime"
  (cd "$dir" && "$build/tools/datatree/zr_datatree" . >/dev/null) || { echo "$label: no data tree" >&2; return 1; }
  (cd "$dir" && XDG_RUNTIME_DIR="$dir/runtime" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    exec "$build/game/zrvanto" >"$dir/out.txt" 2>&1) &
  local pid=$! win=""
  for _ in $(seq 300); do
    win=$(xdotool search --onlyvisible --pid "$pid" --name Zrvanto 2>/dev/null | tail -1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "$label: no window: $(cat "$dir/out.txt")" >&2; kill "$pid"; return 1; }
  sleep 5  # past the splash, into the attract mode: the main window is the one left
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1)
  xdotool windowfocus --sync "$win" 2>/dev/null
  sleep 1
  sample "$label" "attract, window" "$pid"
  key F4 "$win"
  sleep 3
  sample "$label" "attract, fullscreen" "$pid"
  key F4 "$win"
  sleep 3
  key space "$win"  # the menu, on NEW GAME
  sleep 1
  key Return "$win"
  sleep 2
  key ctrl+shift+i "$win"
  xdotool keydown --window "$win" space 2>/dev/null
  sleep 1
  sample "$label" "play, window" "$pid"
  key F4 "$win"
  sleep 3
  sample "$label" "play, fullscreen" "$pid"
  xdotool keyup --window "$win" space 2>/dev/null
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null
}

measure new "$1" || exit 1
[ $# -eq 2 ] && { measure old "$2" || exit 1; }

echo "The game for $seconds s a scenario (Xvfb 1280 x 1024 x 24; load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-20s %-5s %12s %14s %13s %8s %12s\n' scenario build "CPU % core" "wake-ups/s" "window thr/s" threads "resident MB"
sort -s -t'|' -k1,1 "$work/results" | awk -F'|' -v order="attract, window|attract, fullscreen|play, window|play, fullscreen" '
  BEGIN {n = split(order, o, "|"); for (i = 1; i <= n; i++) rank[o[i]] = i}
  {line[rank[$1], $2] = $0}
  END {
    for (i = 1; i <= n; i++)
      for (b = 1; b <= 2; b++) {
        name = b == 1 ? "new" : "old"
        if (!((i, name) in line)) continue
        split(line[i, name], f, "|")
        printf "%-20s %-5s %12s %14s %13s %8s %12s\n", (b == 1 ? f[1] : ""), name, f[3], f[4], f[5], f[6], f[7]
      }
  }'
