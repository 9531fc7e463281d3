#!/usr/bin/env bash
# The tray icon on Wayland, where a StatusNotifier host runs (played by
# fake_desktop): the icon registers as a StatusNotifierItem over D-Bus, and
# the host's calls map to the tray operations: Activate to 1 (show or hide
# the window), ContextMenu to 3 and a middle click to nothing (no tray
# menu, no action). The icon comes to a watcher that starts after the
# player, again to one that restarts, and to one whose host comes late.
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
stop_started

# A watcher that comes after the player gets the icon; one that restarts
# gets it again, and its clicks work; one whose host registers late gets it
# once the host is there. Before any watcher, the player makes no icon,
# so Qt has nothing to warn about.
start_player_probe
sleep 1
[ ! -s "$work/pp.err" ] || fail "the player said, without a tray: $(cat "$work/pp.err")"
start_fake --tray
wait_for "$work/fake" '^item ' 10 || fail "a watcher started after the player got no item"
pass "a watcher started after the player gets the icon: $(lines "$work/fake" item)"
kill "$fake_pid"
wait "$fake_pid" 2>/dev/null
start_fake --tray
wait_for "$work/fake" '^item ' 10 || fail "a restarted watcher got no item: $(cat "$work/pp.err")"
desk ItemActivate
wait_state "sel=-1 song= visible=0 winstate=0"
pass "a restarted watcher gets the icon again, and its Activate hides the window"
kill "$fake_pid"
wait "$fake_pid" 2>/dev/null
start_fake --tray --host-after 1500
sleep 1
[ -z "$(lines "$work/fake" item)" ] || fail "an item was registered before the host: $(cat "$work/fake")"
wait_for "$work/fake" '^item ' 10 || fail "no item once the host registered: $(cat "$work/fake")"
[ "$(grep -E '^(host|item)' "$work/fake" | cut -d' ' -f1 | tr '\n' ' ')" = "host item " ] ||
  fail "the item came before the host: $(cat "$work/fake")"
pass "a watcher whose host comes later gets the icon once the host is there"
[ ! -s "$work/pp.err" ] || fail "the player said: $(cat "$work/pp.err")"
pass "nothing said on stderr through it all"
