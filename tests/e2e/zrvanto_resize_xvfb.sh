#!/usr/bin/env bash
# The window manager moves and resizes the game's window, as a player would: after each change the
# attract mode runs again by itself within half a second, no click needed, and the window shows
# the picture at its top-left corner with nothing but black beside it. The picture cannot grow
# past the saved 640 x 480 resolution, so the wider sizes leave a strip beside it, and the move
# before them puts that strip where the picture was shown before.
#   zrvanto_resize_xvfb.sh PROGRAM DATATREE_BUILDER   (run under a virtual X display)
source "$(dirname "$0")/xvfb_session.sh" "$@"

printf '[Display]\nFullscreen=0\nResolution=640x480x32\nWindowPosition=600,100,320,200\n' >ZRVANTO.INI
start_game
bar=20  # the menu bar strip above the client area
for step in "600 100 640 420" "100 100 900 400" "100 100 800 520"; do
  read -r x y w h <<<"$step"
  xdotool windowmove "$win" "$x" "$y" windowsize "$win" "$w" "$h" 2>/dev/null
  for _ in $(seq 50); do
    xdotool getwindowgeometry "$win" 2>/dev/null | grep -q "Geometry: ${w}x${h}" && break
    sleep 0.1
  done
  xdotool getwindowgeometry "$win" | grep -q "Geometry: ${w}x${h}" || fail "the window did not become ${w}x${h}"
  sleep 0.5
  moving || fail "${w}x${h}: the attract mode still stands 0.5 s after the change"
  pw=$((w < 640 ? w : 640))
  ph=$((h - bar < 480 ? h - bar : 480))
  python3 "$here/xwd_check.py" cleared b.xwd "$bar" "$pw" "$ph" || fail "${w}x${h}: pixels left from before"
done
stop_game
[ "$(cat status.txt)" = 0 ] || fail "exit status $(cat status.txt): $(cat err.txt)"
echo "ok: the game ran again after each move and size, with nothing left beside the picture"
