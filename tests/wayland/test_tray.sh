#!/usr/bin/env bash
# The tray icon on Wayland, where a StatusNotifier host runs (played by
# fake_desktop): the icon registers as a StatusNotifierItem over D-Bus, and
# the host's calls map to the tray operations: Activate to 1 (show or hide
# the window), ContextMenu to 3 and a middle click to nothing (no tray
# menu, no action).
set -u
. "$(dirname "$0")/wayland-lib.sh"

start_fake --tray
start_player_probe
wait_for "$work/fake" '^item ' 10 || fail "the player registered no StatusNotifierItem: $(cat "$work/fake" "$work/pp.err")"
pass "the tray icon is a StatusNotifierItem: $(lines "$work/fake" item)"

wait_state "sel=-1 song= visible=1 winstate=0"
desk ItemActivate
wait_state "sel=-1 song= visible=0 winstate=0"
desk ItemActivate
wait_state "sel=-1 song= visible=1 winstate=0"
pass "Activate hides the window and shows it again"

# ContextMenu and SecondaryActivate come before a marker Activate; only the
# marker's change may appear.
count=$(lines "$work/pp" state | wc -l)
desk ItemContextMenu
desk ItemSecondaryActivate
desk ItemActivate
wait_state "sel=-1 song= visible=0 winstate=0"
[ "$(lines "$work/pp" state | wc -l)" = $((count + 1)) ] ||
  fail "ContextMenu or a middle click changed the player: $(lines "$work/pp" state | tail -n +$((count + 1)))"
pass "ContextMenu (operation 3) and a middle click do nothing"
