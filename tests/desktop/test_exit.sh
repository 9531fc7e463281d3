#!/usr/bin/env bash
# Every way out of the player ends the process with code 0 and takes the
# tray icon with it: Esc, the exit button, the menu's exit command and the
# close request of the window manager.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"

# start_bare: the program in a folder of its own with no settings file, its
# window focused.
start_bare() {
  start_player "$player" bare
  give_focus "$player_window"
}

# ends_with_zero WHAT: the player process ends within 10 s with code 0 and
# its tray icon goes with it.
ends_with_zero() {
  wait_exit "$player_pid" "$1"
  [ -z "$(tray_window qingyou-player)" ] || fail "$1: the tray icon stayed"
  pass "$1 ends the player with code 0"
}

start_bare
xdotool key Escape
ends_with_zero "Esc"

start_bare
xdotool key alt+F4
ends_with_zero "the window manager's close request"

start_bare
top=$(menu_height "$player_window")
[ -n "$top" ] || fail "cannot find the menu bar's height"
# The exit button: 249,100 in the picture box's client area, 2 px inside its
# edge; its middle is solid.
xdotool mousemove --window "$player_window" $((2 + 249 + 9)) $((top + 2 + 100 + 9)) click 1
ends_with_zero "the exit button"

start_bare
# The last title of the menu bar, then its one command.
xdotool mousemove --window "$player_window" 240 $((top / 2)) click 1
sleep 0.5
xdotool key Down Return
ends_with_zero "the menu's exit command"
