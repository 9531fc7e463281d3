#!/usr/bin/env bash
# The tray icon: a left click is operation 1, a double click reports both
# its clicks and the double-click notice (1, 2, 1), a right click is 3 and
# opens no menu; without a tray host the program runs on.
set -uo pipefail
. "$(dirname "$0")/desktop-lib.sh"
need_probe

# A desktop without a tray host (this script again, in a desktop session of
# its own started below): the program is told so, keeps running, and its
# hotkeys still work.
if [ -n "${QY_NO_TRAY:-}" ]; then
  focus_holder
  out=$work/notray
  start_probe notray --tray --keys C
  [ "$(lines "$out" tray-available)" = "tray-available 0" ] || fail "no tray host, yet: $(cat "$out")"
  xdotool key alt+c
  wait_lines "$out" feedback 1 || fail "Alt+C not delivered without a tray host"
  kill -0 "$probe_pid" 2>/dev/null || fail "the probe ended without a tray host"
  pass "without a tray host: told so, running, hotkeys work"
  exit 0
fi

# Clicks that follow each other closer than this would make a double click.
apart() { sleep 0.6; }
# shown_windows PID: the ids of the process's viewable windows, on one line.
shown_windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort | tr '\n' ' '; }

out=$work/tray
start_probe tray --tray --keys C
pid=$probe_pid
[ "$(lines "$out" tray-available)" = "tray-available 1" ] || fail "trayer is running but no tray was seen: $(cat "$out")"
wait_tray_window hotkey_probe
pass "icon docked in the tray ($icon)"

xdotool mousemove --window "$icon" 8 8
apart
xdotool click 1
wait_lines "$out" tray 1 || fail "a left click reported nothing"
[ "$(lines "$out" tray)" = "tray 1" ] || fail "a left click: $(lines "$out" tray)"
pass "a left click is operation 1"

# The click counts when the button comes up over the icon, not when it goes
# down; one released away from the icon counts for nothing.
apart
xdotool mousedown 1
sleep 0.5
[ "$(lines "$out" tray | wc -l)" = 1 ] || fail "pressing the button reported: $(lines "$out" tray | tail -n +2)"
xdotool mouseup 1
wait_lines "$out" tray 2 || fail "releasing the button over the icon reported nothing"
[ "$(lines "$out" tray | tail -n +2)" = "tray 1" ] || fail "a release: $(lines "$out" tray | tail -n +2)"
apart
xdotool mousedown 1
xdotool mousemove 300 300
sleep 0.2
xdotool mouseup 1
sleep 0.5
[ "$(lines "$out" tray | wc -l)" = 2 ] || fail "a press on the icon released elsewhere reported: $(lines "$out" tray | tail -n +3)"
xdotool mousemove --window "$icon" 8 8
pass "operation 1 comes with the release over the icon, and not for a release elsewhere"

apart
xdotool click --repeat 2 --delay 80 1
wait_lines "$out" tray 5 || fail "a double click: $(lines "$out" tray | tail -n +3)"
[ "$(lines "$out" tray | tail -n +3)" = "$(printf 'tray 1\ntray 2\ntray 1')" ] ||
  fail "a double click should be 1, 2, 1: $(lines "$out" tray | tail -n +3)"
pass "a double click is reported as 1, 2, 1"

visible_before=$(shown_windows "$pid")
apart
# The middle button reports nothing: only the right click after it may
# appear.
xdotool click 2
apart
xdotool click 3
wait_lines "$out" tray 6 || fail "a right click reported nothing"
sleep 0.5
[ "$(lines "$out" tray | tail -n +6)" = "tray 3" ] || fail "middle then right click: $(lines "$out" tray | tail -n +6)"
visible_after=$(shown_windows "$pid")
[ "$visible_after" = "$visible_before" ] || fail "a window (a menu?) appeared on the right click: $visible_before -> $visible_after"
pass "a right click is operation 3 and opens no menu; the middle button reports nothing"
stop_started

# The player's window in the player probe: a click hides it and the next
# shows it, a double click toggles twice and leaves it shown, a right click
# changes nothing and opens no menu.
start_player_probe
wait_state "sel=-1 song= visible=1 winstate=0"
wait_tray_window qingyou-player
pid=${started[-1]}
xdotool mousemove --window "$icon" 8 8
apart
xdotool click 1
wait_state "sel=-1 song= visible=0 winstate=0"
apart
xdotool click 1
wait_state "sel=-1 song= visible=1 winstate=0"
pass "tray clicks hide and show the player's window"
count=$(lines "$work/pp" state | wc -l)
apart
xdotool click --repeat 2 --delay 80 1
wait_lines "$work/pp" state $((count + 2)) || fail "a double click did not toggle twice: $(lines "$work/pp" state | tail -n +$((count + 1)))"
sleep 0.5
[ "$(lines "$work/pp" state | tail -n +$((count + 1)) | cut -d' ' -f4)" = "$(printf 'visible=0\nvisible=1')" ] ||
  fail "a double click should hide and show once: $(lines "$work/pp" state | tail -n +$((count + 1)))"
pass "a double click toggles twice and leaves the window shown"
count=$(lines "$work/pp" state | wc -l)
visible_before=$(shown_windows "$pid")
apart
xdotool click 3
sleep 1
[ "$(lines "$work/pp" state | wc -l)" = "$count" ] || fail "a right click changed the window: $(lines "$work/pp" state | tail -n1)"
visible_after=$(shown_windows "$pid")
[ "$visible_after" = "$visible_before" ] || fail "a window (a menu?) appeared on the right click: $visible_before -> $visible_after"
pass "a right click on the player's icon does nothing and opens no menu"
stop_started

# The program itself: a click hides its window without minimising it, the
# next brings it back centred wherever it had been moved.
start_player "$1"
wait_tray_window qingyou-player
xdotool windowmove "$player_window" 20 30
sleep 0.5
xdotool mousemove --window "$icon" 8 8 click 1
wait_mapped "$player_window" 0 || fail "a tray click did not hide the program's window"
[ "$(wm_state "$player_window")" != Iconic ] || fail "a tray click minimised the window instead of hiding it"
apart
xdotool click 1
wait_mapped "$player_window" 1 || fail "a second tray click did not show the window"
wait_centred "$player_window" || fail "the window came back off centre: $(frame "$player_window")"
apart
xdotool click --repeat 2 --delay 80 1
sleep 1
mapped "$player_window" || fail "a double click left the program's window hidden"
pass "the program's tray icon hides and shows its window centred; a double click leaves it shown"
stop_started

QY_NO_TRAY=1 "$QY_SOURCE_DIR/scripts/desktop-session" "$0" "$@"
