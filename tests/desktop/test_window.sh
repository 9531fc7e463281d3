#!/usr/bin/env bash
# The real window under a window manager: outer size 292 x 264 with the
# frame, centred on the screen, not resizable, no maximising, and a font for
# its Chinese texts.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
fc-list :lang=zh family | grep -qi 'WenQuanYi Micro Hei' || fail "no Chinese font (fonts-wqy-microhei) is installed"

start_player "$player" bare
sleep 1 # the client size is fitted once the frame is known

# The window manager sets the frame's extents once it has framed the window.
fb=""
for _ in $(seq 50); do
  read -r fl fr ft fb < <(xprop -id "$player_window" _NET_FRAME_EXTENTS 2>/dev/null | grep '=' | sed 's/.*= //; s/,//g')
  [ -n "${fb:-}" ] && break
  sleep 0.1
done
[ -n "${fb:-}" ] || fail "the window manager reports no frame extents"
eval "$(xdotool getwindowgeometry --shell "$player_window")"
outer_w=$((WIDTH + fl + fr))
outer_h=$((HEIGHT + ft + fb))
[ "$outer_w" -eq 292 ] && [ "$outer_h" -eq 264 ] || fail "outer size ${outer_w}x${outer_h}, not 292x264"
pass "outer size 292x264 (client ${WIDTH}x${HEIGHT})"

read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
left=$(xwininfo -id "$player_window" | awk '/Absolute upper-left X/ { print $4 }')
top=$(xwininfo -id "$player_window" | awk '/Absolute upper-left Y/ { print $4 }')
[ $((left - fl)) -eq $(((sw - 292) / 2)) ] && [ $((top - ft)) -eq $(((sh - 264) / 2)) ] ||
  fail "frame at $((left - fl)),$((top - ft)), not centred on ${sw}x${sh}"
pass "centred on the screen"

hints=$(xprop -id "$player_window" WM_NORMAL_HINTS)
min=$(echo "$hints" | awk '/minimum size/ { print $5 "x" $7 }')
max=$(echo "$hints" | awk '/maximum size/ { print $5 "x" $7 }')
[ -n "$min" ] && [ "$min" = "$max" ] || fail "the window can be resized (min $min, max $max)"
actions=$(xprop -id "$player_window" _NET_WM_ALLOWED_ACTIONS)
case "$actions" in *MAXIMIZE*) fail "maximising is offered: $actions" ;; esac
case "$actions" in *MINIMIZE*) ;; *) fail "minimising is not offered: $actions" ;; esac
pass "fixed size, minimise but no maximise"
