#!/usr/bin/env bash
# Minimising the program's window hides it at once and takes it off the
# taskbar, where a tray can bring it back; the tray icon or Alt+C shows it
# again, restored and centred. On a desktop without a tray host it stays
# minimised on the taskbar.
set -uo pipefail
. "$(dirname "$0")/desktop-lib.sh"

# minimise_to_tray: minimises the player's window (moved away from the
# centre first) and checks that it is hidden, not just iconified.
minimise_to_tray() {
  xdotool windowmove "$player_window" 20 30
  sleep 0.5
  xdotool windowminimize "$player_window"
  wait_mapped "$player_window" 0 || fail "the minimised window is still on the screen"
  wait_off_taskbar "$player_window" || fail "the minimised window is still in the taskbar ($(wm_state "$player_window"))"
  [ "$(wm_state "$player_window")" != Iconic ] || fail "the window was left iconified instead of hidden"
}

# shown_centred: the window is back, in its normal state, in the middle.
shown_centred() {
  wait_mapped "$player_window" 1 || fail "the window did not come back ($1)"
  wait_centred "$player_window" || fail "the window came back off centre ($1): $(frame "$player_window")"
  [ "$(wm_state "$player_window")" = Normal ] || fail "the window came back $(wm_state "$player_window") ($1)"
  in_taskbar "$player_window" || fail "the shown window is not in the taskbar ($1)"
}

if [ -n "${QY_NO_TRAY:-}" ]; then
  start_player "$1"
  xdotool windowminimize "$player_window"
  wait_mapped "$player_window" 0 || fail "the window did not minimise"
  sleep 1
  [ "$(wm_state "$player_window")" = Iconic ] || fail "without a tray host the window is $(wm_state "$player_window"), not minimised"
  in_taskbar "$player_window" || fail "without a tray host the minimised window left the taskbar"
  kill -0 "$player_pid" 2>/dev/null || fail "the player ended"
  pass "without a tray host a minimised window stays minimised on the taskbar"
  # The minimised window counts as shown: the first Alt+C hides it, the
  # second brings it back.
  focus_holder
  xdotool key alt+c
  wait_off_taskbar "$player_window" || fail "Alt+C did not hide the minimised window"
  xdotool key alt+c
  shown_centred "Alt+C without a tray host"
  pass "without a tray host Alt+C hides the minimised window and brings it back"
  exit 0
fi

start_player "$1"
wait_tray_window qingyou-player

minimise_to_tray
pass "minimising hides the window and takes it off the taskbar"
xdotool mousemove --window "$icon" 8 8 click 1
shown_centred "tray click"
pass "a tray click brings it back restored and centred"

focus_holder
minimise_to_tray
xdotool key alt+c
shown_centred "Alt+C"
pass "Alt+C brings it back restored and centred"
stop_started

QY_NO_TRAY=1 "$QY_SOURCE_DIR/scripts/desktop-session" "$0" "$@"
