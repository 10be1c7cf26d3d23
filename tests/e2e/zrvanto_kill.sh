#!/usr/bin/env bash
# Saves killed at random moments, as a player's machine may stop: the game is closed and then
# killed with SIGKILL at a random moment of its shutdown save, 50 times (in five folders at once);
# after each kill ZRVANTO.INI holds every key, each as the old or the new file had it, the player's
# language and volume among them, and at most one temporary file is left; a clean start after the
# kills keeps them. Then the hi-score table's own save is killed 50 times, and each time the next
# load reads the old or the new table, never the defaults.
#   zrvanto_kill.sh PROGRAM DATATREE_BUILDER HISCORE_SAVER   (run under a virtual X display)
. "$(dirname "$0")/game_processes.sh" "$1" "$2"
saver=$(realpath "$3")
lanes=5
runs=10  # per lane
ini=ZRVANTO.INI
"$builder" "$work/tree" >/dev/null || fail "the data tree could not be built"

# Checks the settings file of a folder against the keys of reference.ini: every key in its place,
# the player's language 2 and music volume 30, whole lines, at most `temps` temporary files and
# no backup. Prints "same" when the file equals old.ini, else "changed".
check_ini() {
  python3 - "$1" "$2" <<'PY'
import os, sys
folder, temps = sys.argv[1], int(sys.argv[2])
def keys(path):
    data = open(path, 'rb').read()
    if data and not data.endswith(b'\r\n'):
        sys.exit("FAIL: %s does not end with a line end: %r" % (path, data[-40:]))
    out, section = [], None
    for line in data.split(b'\r\n'):
        if line.startswith(b'['):
            section = line
        elif b'=' in line:
            k, v = line.split(b'=', 1)
            out.append((section, k, v))
    return data, out
path = os.path.join(folder, 'ZRVANTO.INI')
if not os.path.exists(path):
    sys.exit("FAIL: no ZRVANTO.INI: %s" % sorted(os.listdir(folder)))
data, got = keys(path)
_, ref = keys(os.path.join(folder, 'reference.ini'))
if [(s, k) for s, k, _ in got] != [(s, k) for s, k, _ in ref]:
    sys.exit("FAIL: the keys differ from the reference:\n%s" % data.decode('latin-1'))
values = {(s, k): v for s, k, v in got}
for s, k, v in got:
    if not v:
        sys.exit("FAIL: [%s] %s is empty" % (s, k))
if values[(b'[Application]', b'Language')] != b'2' or values[(b'[Sound]', b'MusicVolume')] != b'30':
    sys.exit("FAIL: the player's language or volume is lost:\n%s" % data.decode('latin-1'))
names = [n.upper() for n in os.listdir(folder)]
left = [n for n in names if n.startswith('ZRVANTO.INI.') and n.endswith('.TMP')]
if len(left) > temps or 'ZRVANTO.INI.BAK' in names:
    sys.exit("FAIL: left behind: %s" % sorted(os.listdir(folder)))
old = os.path.join(folder, 'old.ini')
print("same" if os.path.exists(old) and open(old, 'rb').read() == data else "changed")
PY
}

# Starts the game in a folder; sets $pid. It is up once the start has replaced the settings file
# (its first write) and the main loop runs.
start_game() {
  local dir=$1 before
  before=$(stat -c %i "$dir/$ini" 2>/dev/null || echo none)
  (cd "$dir" && SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$dir/run" exec "$program" >>"$dir/out.txt" 2>&1) &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 300); do
    [ "$(stat -c %i "$dir/$ini" 2>/dev/null || echo none)" != "$before" ] && break
    kill -0 "$pid" 2>/dev/null || fail "$dir: the game ended during its start: $(cat "$dir/out.txt")"
    sleep 0.02
  done
  sleep 0.3
}

# One lane: a clean run gives the reference file, then `runs` kills, then a clean run again.
lane() {
  local dir=$1 t status delay kind
  pid=""
  trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null' EXIT
  RANDOM=$BASHPID
  mkdir -p "$dir/run"
  cp -a "$work/tree/." "$dir/"
  printf '[Application]\r\nLanguage=2\r\n\r\n[Sound]\r\nMusicVolume=30\r\n' >"$dir/$ini"
  start_game "$dir"
  t=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  local took=$((($(date +%s%N) - t) / 1000000))
  [ "$took" -lt 1000 ] || took=999
  [ "$status" -eq 0 ] || fail "$dir: the first clean run ended with $status: $(cat "$dir/out.txt")"
  cp "$dir/$ini" "$dir/reference.ini"
  check_ini "$dir" 0 >/dev/null || exit 1
  echo "$took" >"$dir/shutdown_ms"
  for i in $(seq "$runs"); do
    start_game "$dir"
    cp "$dir/$ini" "$dir/old.ini"
    delay=$((RANDOM % (took + 1)))
    kill -TERM "$pid"
    sleep "$(printf '0.%03d' "$delay")"
    running "$pid" && echo killed >>"$dir/kills"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    kind=$(check_ini "$dir" 1) || { echo "$dir: run $i, killed $delay ms after the close"; exit 1; }
    echo "$kind" >>"$dir/kinds"
  done
  rm -f "$dir/old.ini"
  start_game "$dir"
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "$dir: the clean run after the kills ended with $status"
  check_ini "$dir" 0 >/dev/null || exit 1
  pid=""
}

lane_pids=()
for n in $(seq "$lanes"); do
  (lane "$work/lane$n") &
  lane_pids+=("$!")
done
status=0
for p in "${lane_pids[@]}"; do wait "$p" || status=1; done
[ "$status" -eq 0 ] || exit 1
kills=$(cat "$work"/lane*/kills 2>/dev/null | wc -l)
same=$(cat "$work"/lane*/kinds | grep -c same)
changed=$(cat "$work"/lane*/kinds | grep -c changed)
echo "settings: $((lanes * runs)) kills after the close ($kills while it ran; shutdown took" \
  "$(cat "$work"/lane*/shutdown_ms | tr '\n' ' ')ms): $same files as before, $changed written"

# The hi-score save, killed 2 to 40 ms after its program starts.
mkdir "$work/scores"
cd "$work/scores" || fail "no folder"
"$saver" init || fail "the hi-score table could not be written"
for i in $(seq 50); do
  "$saver" save &
  p=$!
  pids+=("$p")
  sleep "$(printf '0.%03d' $((2 + RANDOM % 39)))"
  kill -KILL "$p" 2>/dev/null
  wait "$p" 2>/dev/null
  "$saver" check || fail "hi-scores, kill $i: $(ls -a)"
done
"$saver" init && "$saver" check || fail "hi-scores: the save after the kills"
left=$(ls | grep -ci 'tmp$')
[ "$left" -eq 0 ] || fail "hi-scores: $left temporary files after a whole save"
echo "ok: hi-scores: 50 kills, each load the old or the new table"
