#!/usr/bin/env bash
# Hotkeys on Wayland through the global shortcuts portal (played by
# fake_desktop), the standard way: one session under the same name at every
# start, given the three shortcuts; the desktop is asked which it holds and
# then to bind them in one request with their descriptions and preferred
# triggers; ids 33001 to 33003 at once, and each Activated signal doing what
# Alt+C, Alt+X and Alt+Z do on X11. A desktop that binds only some, or other
# keys, leaves the others off and says so in one line; one that refuses,
# never answers, answers late or leaves the bus, one without the interface
# and no portal at all leave the keys off and the player running. Nothing
# waits for the portal: the window shows at once, also while a busy portal
# takes 3 s to answer. A portal that restarts binds the keys again.
set -u
. "$(dirname "$0")/wayland-lib.sh"

player=$1
command -v playerctl >/dev/null || skip "playerctl is not installed"

# portal_lines FILE: the player's lines about the hotkeys on stderr.
portal_lines() { grep -c 'hotkeys' "$1"; }

# wait_bound [SECONDS]: until the fake portal has answered the player's
# request to bind; its signals reach the player in the order sent, so an
# Activated sent after it finds the keys bound.
wait_bound() {
  wait_for "$work/fake" '^responded .*bind 0$' "${1:-10}" || fail "the portal bound nothing: $(cat "$work/fake")"
}

start_fake --shortcuts answer
start_player_probe
wait_for "$work/pp" '^ids ' || fail "the player gave no ids: $(cat "$work/pp.err")"
[ "$(grep '^ids ' "$work/pp")" = "ids 33001 33002 33003" ] || fail "ids through the portal: $(grep '^ids ' "$work/pp")"
wait_bound
[ "$(lines "$work/fake" CreateSession | wc -l)" = 1 ] || fail "sessions asked for: $(lines "$work/fake" CreateSession)"
lines "$work/fake" CreateSession | grep -q ' session_handle_token=qingyou_player ' ||
  fail "the session is not named qingyou_player: $(lines "$work/fake" CreateSession)"
lines "$work/fake" CreateSession | grep -q ' shortcuts=' ||
  fail "the shortcuts did not go with the session: $(lines "$work/fake" CreateSession)"
[ "$(lines "$work/fake" ListShortcuts | wc -l)" = 1 ] || fail "list requests: $(lines "$work/fake" ListShortcuts)"
[ "$(lines "$work/fake" BindShortcuts | wc -l)" = 1 ] || fail "bind requests: $(lines "$work/fake" BindShortcuts)"
lines "$work/fake" BindShortcuts | grep -q "session/" || fail "the binding names no session: $(lines "$work/fake" BindShortcuts)"
[ "$(lines "$work/fake" shortcut)" = "$(printf '%s\n' \
  'shortcut toggle-window description=最小化 preferred_trigger=ALT+c' \
  'shortcut next description=下一首 preferred_trigger=ALT+x' \
  'shortcut previous description=上一首 preferred_trigger=ALT+z')" ] ||
  fail "the shortcuts bound: $(lines "$work/fake" shortcut)"
[ "$(portal_lines "$work/pp.err")" = 0 ] || fail "a bound portal still logged: $(cat "$work/pp.err")"
pass "one session named qingyou_player, listed, then Alt+C, Alt+X, Alt+Z bound in one request with the help's descriptions; ids 33001-33003"

wait_state "sel=-1 song= visible=1 winstate=0"
wait_bound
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
expect qingyou_player players
wait_bound
desk Activate string:next
expect song1.mp3 song_title
expect Playing song_status
desk Activate string:next
expect song2.mp3 song_title
desk Activate string:toggle-window
expect "1 1" toplevels
desk Activate string:toggle-window
expect "2 1" toplevels
pass "the program: next plays song1 then song2; toggle-window hides and shows its window"
stop_started

# answered_with CASE IDS LOGGED SECONDS: the player probe started against
# the desktop of CASE (a fake_desktop --shortcuts mode, "none" for no
# portal, "nobus" for no session bus) gives IDS and shows its window at
# once, and says LOGGED lines about the portal, the first about SECONDS
# after it started: within 3 s more, and when SECONDS is the portal's
# time-out (5) no less than 3. A short case that waited for the time-out
# takes too long. The probe is left running.
answered_with() {
  local case=$1 ids=$2 logged=$3 most=$4 begin waited
  case $case in
    none | nobus) start_fake ;;
    *) start_fake --shortcuts "$case" ;;
  esac
  begin=$SECONDS
  if [ "$case" = nobus ]; then
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" start_player_probe
  else
    start_player_probe
  fi
  ((SECONDS - begin <= 2)) || fail "$case: the window was shown only after $((SECONDS - begin)) s"
  [ "$(grep '^ids ' "$work/pp")" = "ids $ids" ] || fail "$case: $(grep '^ids ' "$work/pp"), not ids $ids"
  wait_state "sel=-1 song= visible=1 winstate=0" 2
  if ((logged > 0)); then
    wait_for "$work/pp.err" hotkeys $((most + 3)) || fail "$case: nothing said about the portal: $(cat "$work/pp.err")"
    waited=$((SECONDS - begin))
    ((waited <= most + 3 && (most < 5 || waited >= most - 2))) ||
      fail "$case: the player said after $waited s, not about $most: $(cat "$work/pp.err")"
  else
    sleep "$most"
  fi
  [ "$(portal_lines "$work/pp.err")" = "$logged" ] ||
    fail "$case: $logged lines about the portal expected: $(cat "$work/pp.err")"
}

# A desktop that binds only some: those work, the other does nothing when
# its shortcut comes anyway; one line names it.
answered_with partial "33001 33002 33003" 1 1
grep -q 'the desktop bound 2 of the 3 hotkeys; off: Alt+X (下一首)$' "$work/pp.err" ||
  fail "partial: the line does not name Alt+X: $(cat "$work/pp.err")"
desk Activate string:next
desk Activate string:toggle-window
wait_state "sel=-1 song= visible=0 winstate=0"
[ "$(lines "$work/pp" state | wc -l)" = 2 ] || fail "the unbound next changed the player: $(lines "$work/pp" state)"
pass "a partial binding: the unbound shortcut does nothing, one line: $(cat "$work/pp.err")"
stop_started

# A desktop that binds next on other keys, leaves out previous and adds a
# shortcut nobody asked for: next works on its keys, previous is 0, the
# extra one does nothing; one line says both.
answered_with other "33001 33002 33003" 1 1
grep -q 'the desktop bound 2 of the 3 hotkeys; off: Alt+Z (上一首); Alt+X (下一首) is on CTRL+n$' "$work/pp.err" ||
  fail "other: the line: $(cat "$work/pp.err")"
desk Activate string:volume-up
desk Activate string:previous
desk Activate string:next
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0"
[ "$(lines "$work/pp" state | wc -l)" = 2 ] || fail "volume-up or previous changed the player: $(lines "$work/pp" state)"
pass "other keys: next works on CTRL+n, previous and an extra shortcut do nothing, one line: $(cat "$work/pp.err")"
stop_started

# A portal that leaves the bus while the player waits for it: the player
# goes on at once, without keys, and says so once. One that leaves after
# binding: the player says so once and runs on.
answered_with vanish "33001 33002 33003" 1 1
grep -q 'portal went away; the hotkeys are off' "$work/pp.err" || fail "vanish: $(cat "$work/pp.err")"
pass "a portal that leaves during the binding: one line at once: $(cat "$work/pp.err")"
stop_started
answered_with answer "33001 33002 33003" 0 1
wait_bound
kill "$fake_pid"
wait_for "$work/pp.err" 'portal went away; the hotkeys are off' 5 || fail "the portal's end was not noticed: $(cat "$work/pp.err")"
sleep 0.5
[ "$(portal_lines "$work/pp.err")" = 1 ] || fail "more than one line when the portal went: $(cat "$work/pp.err")"
kill -0 "${started[-1]}" 2>/dev/null || fail "the player ended with the portal"
pass "a portal that leaves after binding: one line, the player runs on"
stop_started

# A portal that refuses: one line at once, and a shortcut it sends anyway
# does nothing. One that never answers: after 5 s one line, and the player
# runs without keys.
answered_with refuse "33001 33002 33003" 1 1
desk Activate string:next
desk Activate string:toggle-window
sleep 0.5
[ "$(lines "$work/pp" state | wc -l)" = 1 ] || fail "refuse: a shortcut changed the player: $(lines "$work/pp" state)"
pass "a refusing portal: one line at once: $(grep 'hotkeys are off' "$work/pp.err")"
stop_started
answered_with silent "33001 33002 33003" 1 5
pass "a silent portal: the window shows at once, after 5 s one line"
stop_started
# A portal that answers after the time-out: its answer changes nothing, and
# a shortcut it sends then does nothing.
answered_with late "33001 33002 33003" 1 5
sleep 2
desk Activate string:next
desk Activate string:toggle-window
sleep 0.5
[ "$(lines "$work/pp" state | wc -l)" = 1 ] || fail "late: a shortcut changed the player: $(lines "$work/pp" state)"
[ "$(portal_lines "$work/pp.err")" = 1 ] || fail "late: $(cat "$work/pp.err")"
pass "a portal that answers late: after 5 s one line; its late answer and shortcuts change nothing"
stop_started

# A portal without the interface, no portal at all: the keys are off; no
# session bus: ids 0; nothing said, the player runs.
for case in without none; do
  answered_with $case "33001 33002 33003" 0 1
  stop_started
done
answered_with nobus "0 0 0" 0 1
stop_started
pass "no GlobalShortcuts interface, no portal: the keys are off; no session bus: ids 0 0 0; nothing said, the player runs"

# A portal busy for its first 3 s: the window shows at once (its first
# state comes from the probe's own timer, so the GUI thread runs), and the
# keys are bound once the portal answers.
start_fake --shortcuts answer --answer-after 3000
begin=$SECONDS
start_player_probe
((SECONDS - begin <= 1)) || fail "busy portal: the window was shown only after $((SECONDS - begin)) s"
wait_state "sel=-1 song= visible=1 winstate=0" 1
[ "$(grep '^ids ' "$work/pp")" = "ids 33001 33002 33003" ] || fail "busy portal: $(grep '^ids ' "$work/pp")"
wait_bound 8
((SECONDS - begin >= 2)) || fail "the busy portal bound the keys before it answered: $(cat "$work/fake")"
desk Activate string:next
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0"
[ "$(portal_lines "$work/pp.err")" = 0 ] || fail "busy portal: $(cat "$work/pp.err")"
pass "a portal busy for 3 s: the window at once, the keys bound once it answers, Activated next works"
stop_started

# A portal that leaves and comes back: one line when it goes; the keys are
# bound again, under the same session name, and work.
start_fake --shortcuts answer
start_player_probe
wait_bound
kill "$fake_pid"
wait "$fake_pid" 2>/dev/null
wait_for "$work/pp.err" 'portal went away' 5 || fail "the portal's end was not noticed: $(cat "$work/pp.err")"
start_fake --shortcuts answer
wait_bound
lines "$work/fake" CreateSession | grep -q ' session_handle_token=qingyou_player ' ||
  fail "the new session is not named qingyou_player: $(lines "$work/fake" CreateSession)"
desk Activate string:next
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0"
[ "$(portal_lines "$work/pp.err")" = 1 ] || fail "restarted portal: $(cat "$work/pp.err")"
pass "a restarted portal binds the keys again; Activated next works; one line when it went"
