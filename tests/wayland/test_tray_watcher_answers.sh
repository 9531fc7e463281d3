#!/usr/bin/env bash
# The tray icon with a StatusNotifier watcher (played by fake_desktop) that
# is slow to say whether a host is registered, never says, or answers an
# error: none of these is taken for "no host". The player asks again, after
# pauses that grow, at every signal of the watcher and when the watcher's
# name changes hands, so the icon comes as soon as the watcher answers.
set -u
. "$(dirname "$0")/wayland-lib.sh"

# asked: the milliseconds since the watcher started of each question it
# was asked, on one line.
asked() { lines "$work/fake" asked | cut -d' ' -f2 | tr '\n' ' '; }

# A watcher busy for its first 30 s, as Plasma's is while its session
# starts, answers every question asked before then only then: the question
# still open gets its answer, and the icon comes.
start_fake --tray --watcher-answers after:30000
start_player_probe
wait_state "sel=-1 song= visible=1 winstate=0"
wait_for "$work/fake" '^item ' 40 || fail "a watcher busy for 30 s got no item; asked at $(asked)"
(($(lines "$work/fake" asked | wc -l) >= 2)) || fail "the busy watcher was asked only at $(asked)"
pass "a watcher busy for 30 s gets the icon once it answers; asked at $(asked)ms"
desk ItemActivate
wait_state "sel=-1 song= visible=0 winstate=0"
pass "and its Activate hides the window"
stop_started

# A watcher that answers the first three questions with an error: asked
# again after each, the pauses growing, until it answers.
start_fake --tray --watcher-answers errors:3
start_player_probe
wait_for "$work/fake" '^item ' 20 || fail "a watcher that answered 3 errors got no item; asked at $(asked)"
read -r -a at <<<"$(asked)"
((${#at[@]} >= 4)) || fail "asked only at ${at[*]}"
for i in 1 2; do
  (((at[i + 1] - at[i]) > (at[i] - at[i - 1]))) || fail "the pauses did not grow: asked at ${at[*]}"
done
pass "a watcher that answered errors is asked again after growing pauses and gets the icon; asked at ${at[*]}"
stop_started

# A watcher that never answers: asked again, also at once when it signals
# an item of another program; a new watcher in its place is asked at once
# and gets the icon.
start_fake --tray --watcher-answers never
start_player_probe
wait_lines "$work/fake" asked 1 5 || fail "the silent watcher was never asked"
sleep 1
desk OtherItem
wait_lines "$work/fake" asked 2 2 || fail "a signal of the watcher asked nothing again; asked at $(asked)"
wait_lines "$work/fake" asked 3 20 || fail "the silent watcher was not asked again; asked at $(asked)"
[ -z "$(lines "$work/fake" item)" ] || fail "an item was registered with no host known: $(cat "$work/fake")"
wait_state "sel=-1 song= visible=1 winstate=0"
pass "a watcher that never answers is asked again, at its signal too; asked at $(asked)"
kill "$fake_pid"
wait "$fake_pid" 2>/dev/null
start_fake --tray
wait_for "$work/fake" '^item ' 5 || fail "a watcher in place of the silent one got no item: $(cat "$work/pp.err")"
pass "a watcher that takes the silent one's place gets the icon at once"
[ ! -s "$work/pp.err" ] || fail "the player said: $(cat "$work/pp.err")"
pass "nothing said on stderr through it all"
