#!/usr/bin/env bash
# The game as a player starts it, under a virtual X display: it presents, F9 writes a screenshot
# that is not one colour, a close ends it with status 0, the settings file is written and the
# music reached the (disk) audio device.
#   zrvanto_xvfb.sh PROGRAM DATATREE_BUILDER
set -uo pipefail
program=$1
builder=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_RUNTIME_DIR=$work  # a single-instance lock of its own
fail() { echo "FAIL: $*"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 0; }
command -v xdotool >/dev/null || { echo "no xdotool: skipped"; exit 0; }
"$builder" . >/dev/null || fail "the data tree could not be built"

(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/audio.raw SDL_DISKAUDIODELAY=5 "$program" >out.txt 2>&1
 echo $? >status.txt) &
shell=$!
win=""
for _ in $(seq 300); do
  pid=$(pgrep -P "$shell" | head -1)
  [ -n "$pid" ] && win=$(xdotool search --pid "$pid" --name Zrvanto 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window after 30 s: $(cat out.txt)"
sleep 3  # past the splash, into the attract demo: the main window is the one left
win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1)
[ -n "$win" ] || fail "no main window"
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key F9
for _ in $(seq 50); do [ -s Snap0000.pcx ] && break; sleep 0.1; done
[ -s Snap0000.pcx ] || fail "F9 wrote no Snap0000.pcx: $(ls)"
xdotool windowclose "$win" 2>/dev/null || kill -TERM "$pid"
for _ in $(seq 300); do [ -s status.txt ] && break; sleep 0.1; done
[ -s status.txt ] || { kill -KILL "$pid"; fail "still running 30 s after the close"; }
wait "$shell"
status=$(cat status.txt)
[ "$status" -eq 0 ] || fail "exit status $status: $(cat out.txt)"
ini=$(ls | grep -i '^zrvanto.ini$' | head -1)
[ -n "$ini" ] || fail "no settings file"
grep -q "WindowPosition=" "$ini" || fail "no display settings: $(cat "$ini")"
grep -q "MusicVolume=" "$ini" || fail "no sound settings: $(cat "$ini")"

python3 - Snap0000.pcx audio.raw <<'PY' || exit 1
import sys, array
pcx = open(sys.argv[1], 'rb').read()
w = int.from_bytes(pcx[8:10], 'little') - int.from_bytes(pcx[4:6], 'little') + 1
h = int.from_bytes(pcx[10:12], 'little') - int.from_bytes(pcx[6:8], 'little') + 1
pixels, i = bytearray(), 128
while len(pixels) < w * h * pcx[65] and i < len(pcx):
    b = pcx[i]; i += 1
    if b >= 0xC0:
        pixels += bytes([pcx[i]]) * (b & 0x3F); i += 1
    else:
        pixels.append(b)
colours = len(set(pixels))
if colours < 2:
    sys.exit("FAIL: the screenshot (%dx%d) is one colour" % (w, h))
a = array.array('h'); a.frombytes(open(sys.argv[2], 'rb').read()[:8000000] or b'\0\0')
peak = max(abs(x) for x in a)
if peak < 500:
    sys.exit("FAIL: the disk audio is silent (peak %d of %d samples)" % (peak, len(a)))
print("ok: screenshot %dx%d with %d colours; audio peak %d over %d samples" % (w, h, colours, peak, len(a)))
PY
