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

out=$work/tray
start_probe tray --tray --keys C
pid=$probe_pid
[ "$(lines "$out" tray-available)" = "tray-available 1" ] || fail "trayer is running but no tray was seen: $(cat "$out")"
icon=""
for _ in $(seq 50); do
  icon=$(tray_window hotkey_probe)
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || fail "the icon did not dock in trayer: $(xwininfo -root -tree | grep -i -e trayer -e probe)"
pass "icon docked in the tray ($icon)"

xdotool mousemove --window "$icon" 8 8
apart
xdotool click 1
wait_lines "$out" tray 1 || fail "a left click reported nothing"
[ "$(lines "$out" tray)" = "tray 1" ] || fail "a left click: $(lines "$out" tray)"
pass "a left click is operation 1"

apart
xdotool click --repeat 2 --delay 80 1
wait_lines "$out" tray 4 || fail "a double click: $(lines "$out" tray | tail -n +2)"
[ "$(lines "$out" tray | tail -n +2)" = "$(printf 'tray 1\ntray 2\ntray 1')" ] ||
  fail "a double click should be 1, 2, 1: $(lines "$out" tray | tail -n +2)"
pass "a double click is reported as 1, 2, 1"

visible_before=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort | tr '\n' ' ')
apart
# The middle button reports nothing: only the right click after it may
# appear.
xdotool click 2
apart
xdotool click 3
wait_lines "$out" tray 5 || fail "a right click reported nothing"
sleep 0.5
[ "$(lines "$out" tray | tail -n +5)" = "tray 3" ] || fail "middle then right click: $(lines "$out" tray | tail -n +5)"
visible_after=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort | tr '\n' ' ')
[ "$visible_after" = "$visible_before" ] || fail "a window (a menu?) appeared on the right click: $visible_before -> $visible_after"
pass "a right click is operation 3 and opens no menu; the middle button reports nothing"
stop_started

QY_NO_TRAY=1 "$QY_SOURCE_DIR/scripts/desktop-session" "$0" "$@"
