#!/usr/bin/env bash
# Hotkeys through a portal that behaves as Plasma 5.27's (fake_desktop
# --shortcuts plasma5): it registers only the shortcuts named when the
# session is created, in a component named after the session, and answers
# BindShortcuts by opening its shortcut settings. The player's keys are
# bound at the first start and at the next, in the same component, without
# the settings opening; a key press reaches the running player. (A key that
# another program holds is told by kglobalaccel, not by this portal: the
# kde tier tries it with the real parts.)
set -u
. "$(dirname "$0")/wayland-lib.sh"

# start_probe_against: the player probe, and its ids.
start_probe_against() {
  start_player_probe
  wait_for "$work/pp" '^ids ' || fail "the player gave no ids: $(cat "$work/pp.err")"
  ids=$(grep '^ids ' "$work/pp")
}

# answered N: waits until the portal has answered N requests in all. The
# player's ids come at once and its keys work once the portal's answer says
# the desktop holds them; a press sent after that answer reaches the player
# after it, as both come from the portal.
answered() {
  local _
  for _ in $(seq 100); do
    (($(grep -c '^responded ' "$work/fake") >= $1)) && return 0
    sleep 0.1
  done
  fail "the portal answered fewer than $1 requests: $(cat "$work/fake")"
}

start_fake --shortcuts plasma5
start_probe_against
[ "$ids" = "ids 33001 33002 33003" ] || fail "first start: $ids; $(cat "$work/fake")"
[ "$(lines "$work/fake" component)" = "component qingyou_player toggle-window=Alt+C next=Alt+X previous=Alt+Z" ] ||
  fail "the component: $(lines "$work/fake" component)"
wait_state "sel=-1 song= visible=1 winstate=0"
# Its answer to CreateSession names the shortcuts the desktop holds.
answered 1
desk Press string:Alt+X
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0"
desk Press string:Alt+C
wait_state "sel=0 song=song1.mp3 visible=0 winstate=0"
pass "first start: Alt+C, Alt+X, Alt+Z registered in component qingyou_player; Alt+X and Alt+C reach the player"

# The next start, with the first one ended: the same component, and the
# keys come to the new player.
kill "${started[-1]}"
wait "${started[-1]}" 2>/dev/null
unset 'started[-1]'
start_probe_against
[ "$ids" = "ids 33001 33002 33003" ] || fail "second start: $ids"
[ "$(lines "$work/fake" component | sort -u | wc -l)" = 1 ] || fail "components: $(lines "$work/fake" component)"
wait_state "sel=-1 song= visible=1 winstate=0"
answered 2
desk Press string:Alt+X
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0"
pass "second start: the same component, Alt+X reaches the new player"

[ -z "$(lines "$work/fake" BindShortcuts)$(lines "$work/fake" systemsettings)" ] ||
  fail "the settings were opened: $(lines "$work/fake" BindShortcuts) $(lines "$work/fake" systemsettings)"
[ ! -s "$work/pp.err" ] || fail "the player said: $(cat "$work/pp.err")"
pass "no BindShortcuts, no shortcut settings, nothing said at either start"
