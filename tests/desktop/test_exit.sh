#!/usr/bin/env bash
# Every way out of the player ends the process with code 0 and takes the
# tray icon with it: Esc, the exit button, the menu's exit command and the
# close request of the window manager.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"

# start_player: a copy of the program in a folder of its own, so it finds no
# settings file; its pid in player_pid and its window in wid.
start_player() {
  local dir
  dir=$(mktemp -d "$work/run.XXXXXX")
  cp "$player" "$dir/qingyou-player"
  "$dir/qingyou-player" >"$dir/out" 2>&1 &
  player_pid=$!
  started+=("$player_pid")
  wid=$(find_window '^欢迎使用青柚MP3播放器$') || fail "the player showed no window"
  give_focus "$wid"
}

# menu_height: rows of the client area above the picture box's edge, read
# from the window's pixels: the menu bar is the light band at the top.
menu_height() {
  import -window "$wid" "$work/win.png" 2>/dev/null || fail "cannot capture the window"
  # The first row from the top whose pixel at x=4 is darker than the bar;
  # lines read "0,Y: (R,G,B..." .
  convert "$work/win.png" -crop 1x80+4+0 +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,\([0-9]*\): *(\([0-9]*\),.*/\1 \2/p' | awk '$2 < 200 { print $1; exit }'
}

# ends_with_zero WHAT: the player process ends within 10 s with code 0.
ends_with_zero() {
  local end=$((SECONDS + 10))
  while kill -0 "$player_pid" 2>/dev/null && ((SECONDS <= end)); do sleep 0.1; done
  kill -0 "$player_pid" 2>/dev/null && fail "$1: the player is still running"
  wait "$player_pid"
  local code=$?
  [ "$code" -eq 0 ] || fail "$1: exit code $code"
  [ -z "$(tray_window qingyou-player)" ] || fail "$1: the tray icon stayed"
  pass "$1 ends the player with code 0"
}

start_player
xdotool key Escape
ends_with_zero "Esc"

start_player
xdotool key alt+F4
ends_with_zero "the window manager's close request"

start_player
top=$(menu_height)
[ -n "$top" ] || fail "cannot find the menu bar's height"
# The exit button: 249,100 in the picture box's client area, 2 px inside its
# edge; its middle is solid.
xdotool mousemove --window "$wid" $((2 + 249 + 9)) $((top + 2 + 100 + 9)) click 1
ends_with_zero "the exit button"

start_player
# The last title of the menu bar, then its one command.
xdotool mousemove --window "$wid" 240 $((top / 2)) click 1
sleep 0.5
xdotool key Down Return
ends_with_zero "the menu's exit command"
