#!/usr/bin/env bash
# Hotkeys on KDE Plasma 5.27 with the real portal and kwin's kglobalaccel:
# at the first start and at the next, Alt+C, Alt+X and Alt+Z are bound in
# one component, qingyou_player, without the shortcut settings opening and
# without a word on stderr, and real key presses reach the running player.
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
