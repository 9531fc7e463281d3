#!/usr/bin/env bash
# Hotkeys on KDE Plasma 5.27 with the real portal and kwin's kglobalaccel:
# at the first start and at the next, Alt+C, Alt+X and Alt+Z are bound in
# one component, qingyou_player, without the shortcut settings opening and
# without a word on stderr, and real key presses reach the running player;
# after the portal restarts, they reach it again.
set -u
. "$(dirname "$0")/kde-lib.sh"

# start_and_check WHICH: the player probe, its ids all given, its keys in
# kglobalaccel's component, nothing said.
start_and_check() {
  start_player_probe
  wait_for "$work/pp" '^ids ' 15 || fail "$1: the player gave no ids: $(cat "$work/pp.err")"
  [ "$(grep '^ids ' "$work/pp")" = "ids 33001 33002 33003" ] || fail "$1: $(grep '^ids ' "$work/pp"); $(cat "$work/pp.err")"
  wait_state "sel=-1 song= visible=1 winstate=0"
  for _ in $(seq 100); do components | grep -qx qingyou_player && break; sleep 0.1; done
  # The portal answers the player a moment after kglobalaccel has the keys.
  sleep 1
  ! grep -q hotkeys "$work/pp.err" || fail "$1: the player said: $(cat "$work/pp.err")"
}

start_and_check "first start"
[ "$(components | grep -c qingyou)" = 1 ] && components | grep -qx qingyou_player ||
  fail "kglobalaccel's components: $(components | tr '\n' ' ')"
keys alt+x
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0"
keys alt+x
wait_state "sel=1 song=song2.mp3 visible=1 winstate=0"
keys alt+z
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0"
keys alt+c
wait_state "sel=0 song=song1.mp3 visible=0 winstate=0"
keys alt+x
wait_state "sel=1 song=song2.mp3 visible=0 winstate=0"
keys alt+c
wait_state "sel=1 song=song2.mp3 visible=1 winstate=0"
pass "first start: component qingyou_player; real Alt+X, Alt+Z and Alt+C step the songs and hide and show the window"

stop_started
start_and_check "second start"
[ "$(components | grep -c qingyou)" = 1 ] || fail "a second component: $(components | tr '\n' ' ')"
keys alt+x
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0"
keys alt+c
wait_state "sel=0 song=song1.mp3 visible=0 winstate=0"
pass "second start: the same single component, real Alt+X and Alt+C reach the new player"

[ -z "$(settings_opened)" ] || fail "the shortcut settings were opened: $(settings_opened)"
pass "the shortcut settings never opened"

# The portal restarted under the running player (a crash, an update): one
# line when it goes, and the keys are bound again, without the settings,
# so a real Alt+X reaches the player once more.
restart=${QY_SESSION_DIR:-}/portal-restart
[ -x "$restart" ] || fail "the session offers no portal restart ($restart)"
"$restart" || fail "the portal did not restart: $(tail -5 "$QY_SESSION_DIR/portal.log")"
wait_for "$work/pp.err" 'portal went away' 5 || fail "the portal's end was not noticed: $(cat "$work/pp.err")"
for _ in $(seq 20); do
  keys alt+x
  sleep 0.5
  [ "$(lines "$work/pp" state | tail -n1)" != "state sel=0 song=song1.mp3 visible=0 winstate=0" ] && break
done
[ "$(lines "$work/pp" state | tail -n1 | cut -d' ' -f2-3)" = "sel=1 song=song2.mp3" ] ||
  fail "Alt+X after the portal's restart: $(lines "$work/pp" state | tail -n1); $(cat "$work/pp.err")"
[ "$(grep -c hotkeys "$work/pp.err")" = 1 ] || fail "the player said: $(cat "$work/pp.err")"
[ -z "$(settings_opened)" ] || fail "the shortcut settings were opened after the restart: $(settings_opened)"
pass "the portal restarted: one line, the keys bound again without the settings, a real Alt+X steps to song2"
