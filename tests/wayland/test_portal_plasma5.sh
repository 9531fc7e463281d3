#!/usr/bin/env bash
# Hotkeys through a portal that behaves as Plasma 5.27's (fake_desktop
# --shortcuts plasma5): it registers only the shortcuts named when the
# session is created, in a component named after the session, and answers
# BindShortcuts by opening its shortcut settings. The player's keys are
# bound at the first start and at the next, in the same component, without
# the settings opening; a key press reaches the running player. A key that
# another program holds stays with it: that hotkey is 0, one line says so,
# and the settings do not open either.
set -u
. "$(dirname "$0")/wayland-lib.sh"

# start_probe_against: the player probe, and its ids.
start_probe_against() {
  start_player_probe
  wait_for "$work/pp" '^ids ' || fail "the player gave no ids: $(cat "$work/pp.err")"
  ids=$(grep '^ids ' "$work/pp")
}

start_fake --shortcuts plasma5
start_probe_against
[ "$ids" = "ids 33001 33002 33003" ] || fail "first start: $ids; $(cat "$work/fake")"
[ "$(lines "$work/fake" component)" = "component qingyou_player toggle-window=Alt+C next=Alt+X previous=Alt+Z" ] ||
  fail "the component: $(lines "$work/fake" component)"
wait_state "sel=-1 song= visible=1 winstate=0"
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
desk Press string:Alt+X
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0"
pass "second start: the same component, Alt+X reaches the new player"

[ -z "$(lines "$work/fake" BindShortcuts)$(lines "$work/fake" systemsettings)" ] ||
  fail "the settings were opened: $(lines "$work/fake" BindShortcuts) $(lines "$work/fake" systemsettings)"
[ ! -s "$work/pp.err" ] || fail "the player said: $(cat "$work/pp.err")"
pass "no BindShortcuts, no shortcut settings, nothing said at either start"
stop_started

# Alt+X held by another program: next is 0, the others work, one line, and
# the key press goes to that program, not to the player.
start_fake --shortcuts plasma5 --held ALT+x
start_probe_against
[ "$ids" = "ids 33001 0 33003" ] || fail "Alt+X held elsewhere: $ids"
[ "$(grep -c hotkeys "$work/pp.err")" = 1 ] &&
  grep -q 'the desktop bound 2 of the 3 hotkeys; off: Alt+X (下一首)$' "$work/pp.err" ||
  fail "Alt+X held elsewhere, said: $(cat "$work/pp.err")"
[ -z "$(lines "$work/fake" systemsettings)" ] || fail "the settings were opened: $(lines "$work/fake" systemsettings)"
wait_state "sel=-1 song= visible=1 winstate=0"
# The program that holds it has no session here, so the fake answers an error.
dbus-send --session --print-reply --dest=cn.qingyou.Test.FakeDesktop / cn.qingyou.Test.FakeDesktop.Press string:Alt+X \
  >/dev/null 2>&1
[ "$(lines "$work/fake" press)" = "press Alt+X other-program held" ] || fail "Alt+X went to: $(lines "$work/fake" press)"
desk Press string:Alt+C
wait_state "sel=-1 song= visible=0 winstate=0"
[ "$(lines "$work/pp" state | wc -l)" = 2 ] || fail "Alt+X held elsewhere changed the player: $(lines "$work/pp" state)"
pass "Alt+X held by another program: ids 33001 0 33003, one line, Alt+C works, no settings: $(cat "$work/pp.err")"
