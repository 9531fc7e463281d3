#!/usr/bin/env bash
# Hotkeys on Wayland through the global shortcuts portal (played by
# fake_desktop): one session, the three shortcuts bound in one request with
# their descriptions and preferred triggers, ids 33001 to 33003, and each
# Activated signal doing what Alt+C, Alt+X and Alt+Z do on X11. A portal
# that refuses or never answers, one without the interface and no portal at
# all leave the ids 0 and the player running.
set -u
. "$(dirname "$0")/wayland-lib.sh"

player=$1
command -v playerctl >/dev/null || skip "playerctl is not installed"

# portal_lines FILE: the player's lines about the portal on stderr.
portal_lines() { grep -c 'hotkeys are off' "$1"; }

start_fake --shortcuts answer
start_player_probe
wait_for "$work/pp" '^ids ' || fail "the player gave no ids: $(cat "$work/pp.err")"
[ "$(grep '^ids ' "$work/pp")" = "ids 33001 33002 33003" ] || fail "ids through the portal: $(grep '^ids ' "$work/pp")"
[ "$(lines "$work/fake" CreateSession | wc -l)" = 1 ] || fail "sessions asked for: $(lines "$work/fake" CreateSession)"
[ "$(lines "$work/fake" BindShortcuts | wc -l)" = 1 ] || fail "bind requests: $(lines "$work/fake" BindShortcuts)"
lines "$work/fake" BindShortcuts | grep -q "session/" || fail "the binding names no session: $(lines "$work/fake" BindShortcuts)"
[ "$(lines "$work/fake" shortcut)" = "$(printf '%s\n' \
  'shortcut toggle-window description=最小化 preferred_trigger=ALT+c' \
  'shortcut next description=下一首 preferred_trigger=ALT+x' \
  'shortcut previous description=上一首 preferred_trigger=ALT+z')" ] ||
  fail "the shortcuts bound: $(lines "$work/fake" shortcut)"
[ "$(portal_lines "$work/pp.err")" = 0 ] || fail "a bound portal still logged: $(cat "$work/pp.err")"
pass "one session, Alt+C, Alt+X, Alt+Z bound in one request with the help's descriptions; ids 33001-33003"

wait_state "sel=-1 song= visible=1 winstate=0"
desk Activate string:next
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0"
desk Activate string:next
wait_state "sel=1 song=song2.mp3 visible=1 winstate=0"
desk Activate string:previous
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0"
pass "Activated next and previous change the song"
desk Activate string:toggle-window
wait_state "sel=0 song=song1.mp3 visible=0 winstate=0"
desk Activate string:next
wait_state "sel=1 song=song2.mp3 visible=0 winstate=0"
desk Activate string:toggle-window
wait_state "sel=1 song=song2.mp3 visible=1 winstate=0"
pass "Activated toggle-window hides and shows the window; next works while it is hidden"
# A shortcut the player did not bind comes before a marker; only the
# marker's change may appear.
count=$(lines "$work/pp" state | wc -l)
desk Activate string:volume-up
desk Activate string:previous
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0"
[ "$(lines "$work/pp" state | wc -l)" = $((count + 1)) ] ||
  fail "an unknown shortcut changed the player: $(lines "$work/pp" state | tail -n +$((count + 1)))"
pass "an unknown shortcut id does nothing"
stop_started

# The program itself: the next song plays (its media controls say so), and
# the window is given up and asked for anew.
start_fake --shortcuts answer
start_wl_player "$player"
wait_media_controls
desk Activate string:next
wait_title song1.mp3
wait_status Playing
desk Activate string:next
wait_title song2.mp3
desk Activate string:toggle-window
wait_toplevels "1 1" || fail "toggle-window did not hide the window: windows asked/given up $(toplevels)"
desk Activate string:toggle-window
wait_toplevels "2 1" || fail "toggle-window did not show the window again: $(toplevels)"
pass "the program: next plays song1 then song2; toggle-window hides and shows its window"
stop_started

# A desktop that binds only some: those get their ids, the other 0 and does
# nothing when its shortcut comes anyway; nothing is said.
start_fake --shortcuts partial
start_player_probe
wait_for "$work/pp" '^ids ' 5 || fail "with a partly binding portal the player did not start within 5 s"
[ "$(grep '^ids ' "$work/pp")" = "ids 33001 0 33003" ] || fail "ids with next not bound: $(grep '^ids ' "$work/pp")"
wait_state "sel=-1 song= visible=1 winstate=0"
desk Activate string:next
desk Activate string:toggle-window
wait_state "sel=-1 song= visible=0 winstate=0"
[ "$(lines "$work/pp" state | wc -l)" = 2 ] || fail "the unbound next changed the player: $(lines "$work/pp" state)"
[ "$(portal_lines "$work/pp.err")" = 0 ] || fail "a partial binding was logged: $(cat "$work/pp.err")"
pass "a partial binding: ids 33001 0 33003, the unbound shortcut does nothing"
stop_started

# A portal that refuses: ids 0 at once, one line said, the player runs.
start_fake --shortcuts refuse
start_player_probe
wait_for "$work/pp" '^ids ' 5 || fail "with a refusing portal the player did not start within 5 s"
[ "$(grep '^ids ' "$work/pp")" = "ids 0 0 0" ] || fail "ids after a refusal: $(grep '^ids ' "$work/pp")"
wait_state "sel=-1 song= visible=1 winstate=0"
[ "$(portal_lines "$work/pp.err")" = 1 ] || fail "the refusal was not said in one line: $(cat "$work/pp.err")"
pass "a refusing portal: ids 0 0 0, one line: $(grep 'hotkeys are off' "$work/pp.err")"
stop_started

# A portal that never answers: the player waits 5 s, then runs without keys.
start_fake --shortcuts silent
begin=$SECONDS
start_player_probe
wait_for "$work/pp" '^ids ' 15 || fail "with a silent portal the player did not start"
waited=$((SECONDS - begin))
[ "$(grep '^ids ' "$work/pp")" = "ids 0 0 0" ] || fail "ids without an answer: $(grep '^ids ' "$work/pp")"
((waited >= 4 && waited <= 9)) || fail "the player waited $waited s for the silent portal, not about 5"
wait_state "sel=-1 song= visible=1 winstate=0"
[ "$(portal_lines "$work/pp.err")" = 1 ] || fail "the silence was not said in one line: $(cat "$work/pp.err")"
pass "a silent portal: after about 5 s ($waited s) ids 0 0 0, one line, the window shows"
stop_started

# A portal without the interface, no portal at all, no session bus: ids 0,
# nothing said, the player runs.
for case in without none nobus; do
  case $case in
    without) start_fake --shortcuts without ;;
    none) start_fake ;;
  esac
  if [ "$case" = nobus ]; then
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" start_player_probe
  else
    start_player_probe
  fi
  wait_for "$work/pp" '^ids ' 5 || fail "$case: the player did not start within 5 s"
  [ "$(grep '^ids ' "$work/pp")" = "ids 0 0 0" ] || fail "$case: ids $(grep '^ids ' "$work/pp")"
  wait_state "sel=-1 song= visible=1 winstate=0"
  [ "$(portal_lines "$work/pp.err")" = 0 ] || fail "$case: the player logged: $(cat "$work/pp.err")"
  stop_started
done
pass "no GlobalShortcuts interface, no portal, no session bus: ids 0 0 0, nothing said, the player runs"
