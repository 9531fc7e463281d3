#!/usr/bin/env bash
# System-wide hotkeys from another client's focus: Alt+C, Alt+X and Alt+Z
# arrive whatever the lock keys, other modifiers do nothing, a key held by
# another client gives id 0 and stays that client's.
set -uo pipefail
. "$(dirname "$0")/desktop-lib.sh"
need_probe

focus_holder

out=$work/first
start_probe first
[ "$(lines "$out" registered)" = "$(printf 'registered C 33001\nregistered X 33002\nregistered Z 33003')" ] ||
  fail "ids of the three registrations: $(lines "$out" registered)"
pass "Alt+C, Alt+X, Alt+Z registered as 33001, 33002, 33003"

# The keys go to the probe while xmessage keeps the focus, in the order
# pressed, each with a second argument of 0.
xdotool key alt+x alt+z alt+c
wait_lines "$out" feedback 3 || fail "hotkeys not delivered: $(cat "$out")"
[ "$(lines "$out" feedback)" = "$(printf 'feedback 33002 0\nfeedback 33003 0\nfeedback 33001 0')" ] ||
  fail "feedback of Alt+X, Alt+Z, Alt+C: $(lines "$out" feedback)"
[ "$(xdotool getwindowfocus)" = "$focus_window" ] || fail "the focus left xmessage"
pass "hotkeys delivered while another client has the focus"

# Keys that are not registered come before a marker; only the marker's
# feedback may appear.
xdotool key alt+shift+x x z ctrl+alt+z super+alt+c alt+c
wait_lines "$out" feedback 4 || fail "marker Alt+C not delivered: $(cat "$out")"
sleep 0.3
[ "$(lines "$out" feedback | tail -n +4)" = "feedback 33001 0" ] ||
  fail "a key without exactly Alt raised feedback: $(lines "$out" feedback | tail -n +4)"
pass "Alt+Shift+X, X, Z, Ctrl+Alt+Z and Super+Alt+C do nothing"

# With Num Lock on, then Caps Lock on as well, the same keys arrive; the key
# events prove that the locks were on (Mod2 is 16, Lock is 2).
xdotool key Num_Lock
xdotool key alt+x
wait_lines "$out" feedback 5 || fail "Alt+X with Num Lock on not delivered: $(tail -n 4 "$out")"
xdotool key Caps_Lock
xdotool key alt+z
wait_lines "$out" feedback 6 || fail "Alt+Z with Num Lock and Caps Lock on not delivered: $(tail -n 4 "$out")"
xdotool key Caps_Lock Num_Lock
[ "$(lines "$out" feedback | tail -n 2)" = "$(printf 'feedback 33002 0\nfeedback 33003 0')" ] ||
  fail "feedback with the locks on: $(lines "$out" feedback | tail -n 2)"
states=$(lines "$out" press | tail -n 2 | cut -d' ' -f2)
[ $(($(echo "$states" | head -n1) & 18)) -eq 16 ] && [ $(($(echo "$states" | tail -n1) & 18)) -eq 18 ] ||
  fail "the lock states of the presses were not as set: $states"
pass "hotkeys arrive with Num Lock and with Num Lock + Caps Lock on"

# A second client cannot take keys the first holds: all its ids are 0, and
# the keys stay with the first.
out2=$work/second
start_probe second
[ "$(lines "$out2" registered)" = "$(printf 'registered C 0\nregistered X 0\nregistered Z 0')" ] ||
  fail "a second client got held keys: $(lines "$out2" registered)"
xdotool key alt+x
wait_lines "$out" feedback 7 || fail "the first client lost Alt+X to the second"
[ -z "$(lines "$out2" feedback)" ] || fail "the second client heard a key: $(lines "$out2" feedback)"
pass "keys held by another client give id 0 and stay with it"
stop_started

# A client that holds just one lock variant of Alt+X (Caps Lock and Num Lock
# on) makes the registration fail as a whole; the id is used up all the
# same. The variants taken are given back: once the holder is gone a third
# client gets Alt+X.
focus_holder
"$probe" --hold-variant X >"$work/holder" 2>&1 &
holder=$!
started+=("$holder")
wait_for "$work/holder" '^holding$' 15 || fail "the holder could not grab: $(cat "$work/holder")"
out=$work/partial
start_probe partial --keys XZ
[ "$(lines "$out" registered)" = "$(printf 'registered X 0\nregistered Z 33002')" ] ||
  fail "registration against one held variant: $(lines "$out" registered)"
kill "$holder"
wait "$holder" 2>/dev/null
out3=$work/third
start_probe third --keys X
[ "$(lines "$out3" registered)" = "registered X 33001" ] ||
  fail "the failed registration kept some of its grabs: $(lines "$out3" registered)"
xdotool key alt+x
wait_lines "$out3" feedback 1 || fail "Alt+X did not reach the third client"
pass "a partly held key fails, gives its other grabs back, and ids go on per call"
stop_started

# Keys go with their owner: once it is destroyed its receiver hears no
# more, and another client can take the keys.
focus_holder
out=$work/ending
start_probe ending --keys X --end-owner
xdotool key alt+x
wait_for "$out" '^owner-ended$' || fail "the owner was not ended: $(cat "$out")"
out4=$work/after
start_probe after --keys X
[ "$(lines "$out4" registered)" = "registered X 33001" ] || fail "the ended owner's keys were not given back"
xdotool key alt+x
wait_lines "$out4" feedback 1 || fail "Alt+X did not reach the new holder"
[ "$(lines "$out" feedback)" = "feedback 33001 0" ] || fail "the ended owner's receiver heard more: $(lines "$out" feedback)"
pass "an owner's keys end with it and are free for others"
stop_started

# While a window of the registering program itself has the focus.
out=$work/own
start_probe own --show
own_window=$(find_window '^qy-probe-window$') || fail "the probe showed no window"
give_focus "$own_window"
xdotool key alt+z
wait_lines "$out" feedback 1 || fail "Alt+Z not delivered while the program's own window has the focus"
[ "$(lines "$out" feedback)" = "feedback 33003 0" ] || fail "own-focus feedback: $(lines "$out" feedback)"
pass "hotkeys delivered while the program's own window has the focus"
stop_started

# Without an X connection (the offscreen platform) every registration
# fails and the program goes on.
out=$work/offscreen
QT_QPA_PLATFORM=offscreen start_probe offscreen
[ "$(lines "$out" registered)" = "$(printf 'registered C 0\nregistered X 0\nregistered Z 0')" ] ||
  fail "registrations without X: $(lines "$out" registered)"
kill -0 "$probe_pid" 2>/dev/null || fail "the probe ended without X"
pass "without X every registration gives 0 and the program runs on"
stop_started

# The player's own window with the real services, in the player probe:
# Alt+X and Alt+Z step through the list and name the song while another
# client has the focus, Num Lock on or off, the window shown or hidden;
# Alt+C hides and shows it.
start_player_probe
wait_for "$work/pp" '^ids 33001 33002 33003$' || fail "the player's hotkey ids: $(head -n1 "$work/pp")"
wait_state "sel=-1 song= visible=1 winstate=0"
focus_holder
xdotool key alt+x
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0" 20
xdotool key alt+x
wait_state "sel=1 song=song2.mp3 visible=1 winstate=0" 20
xdotool key Num_Lock alt+z Num_Lock
wait_state "sel=0 song=song1.mp3 visible=1 winstate=0" 20
pass "Alt+X and Alt+Z change the selection and the song label"
xdotool key alt+c
wait_state "sel=0 song=song1.mp3 visible=0 winstate=0"
xdotool key alt+x
wait_state "sel=1 song=song2.mp3 visible=0 winstate=0" 20
xdotool key alt+c
wait_state "sel=1 song=song2.mp3 visible=1 winstate=0"
pass "Alt+C hides and shows the window; Alt+X works while it is hidden"
give_focus "$focus_window"
count=$(lines "$work/pp" state | wc -l)
xdotool key alt+shift+x x ctrl+alt+z
sleep 2
[ "$(lines "$work/pp" state | wc -l)" = "$count" ] ||
  fail "keys other than Alt+letter changed the window: $(lines "$work/pp" state | tail -n +$((count + 1)))"
pass "Alt+Shift+X, X and Ctrl+Alt+Z leave the player as it was"
stop_started

# The program itself: Alt+C hides its window and shows it again centred on
# the screen, wherever it had been moved.
start_player "$1"
focus_holder
xdotool windowmove "$player_window" 20 30
sleep 0.5
centred "$player_window" && fail "the window could not be moved away from the centre"
xdotool key alt+c
wait_mapped "$player_window" 0 || fail "Alt+C did not hide the player's window"
in_taskbar "$player_window" && fail "the hidden window is still in the taskbar"
xdotool key alt+c
wait_mapped "$player_window" 1 || fail "a second Alt+C did not show the window"
wait_centred "$player_window" || fail "the window came back off centre: $(frame "$player_window")"
pass "the program's Alt+C hides its window and shows it centred"
stop_started

# Keys held by another client: the program still starts, and those keys
# stay with that client.
out=$work/holder
start_probe holder
start_player "$1"
focus_holder
xdotool key alt+c
wait_lines "$out" feedback 1 || fail "the holder lost Alt+C to the player"
sleep 0.5
mapped "$player_window" || fail "Alt+C held by another client still hid the player"
kill -0 "$player_pid" 2>/dev/null || fail "the player ended"
pass "with the keys held elsewhere the player starts and leaves them to their holder"
start_player_probe
wait_for "$work/pp" '^ids ' || fail "the player probe gave no ids"
[ "$(grep '^ids ' "$work/pp")" = "ids 0 0 0" ] || fail "ids with the keys held elsewhere: $(grep '^ids ' "$work/pp")"
pass "the player's registrations give 0 while another client holds the keys"
