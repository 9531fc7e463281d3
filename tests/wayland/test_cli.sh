#!/usr/bin/env bash
# The command line: --toggle-window, --next, --previous and --play-pause
# reach the running player over the session bus, also from a shell without
# a display; with no player running, with an unknown option, with a path
# that does not exist and with no display for a plain start the program
# says so and ends with 1, 2, 1 and 1. Without a display a start hands its
# song to the running player all the same.
set -u
. "$(dirname "$0")/wayland-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
command -v playerctl >/dev/null || skip "playerctl is not installed"

# run NAME ARGS...: the program with ARGS, its exit code in code, its
# stdout and stderr in $work/NAME.out and $work/NAME.err.
run() {
  local name=$1
  shift
  timeout 20 "$player" "$@" >"$work/$name.out" 2>"$work/$name.err"
  code=$?
}
# one_line NAME: stderr is a single line naming the program
one_line() {
  [ "$(wc -l <"$work/$1.err")" = 1 ] && grep -q '^qingyou-player: ' "$work/$1.err"
}

for option in --next --previous --play-pause --toggle-window; do
  run none "$option"
  [ "$code" = 1 ] || fail "$option with no player running: exit $code"
  one_line none || fail "$option with no player running said: $(cat "$work/none.err")"
done
pass "no player running: one line ('$(cat "$work/none.err")'), exit 1"

for bad in --bogus -x "--next --previous" "--next song.mp3" "song.mp3 --bogus"; do
  # shellcheck disable=SC2086
  run bad $bad
  [ "$code" = 2 ] || fail "'$bad': exit $code, not 2"
  grep -q '^Usage: qingyou-player ' "$work/bad.err" || fail "'$bad' printed no usage: $(cat "$work/bad.err")"
  [ ! -s "$work/bad.out" ] || fail "'$bad' wrote to stdout"
done
run help --help
[ "$code" = 0 ] && grep -q -- '--toggle-window' "$work/help.out" && grep -q '^Usage: qingyou-player \[PATH\.\.\.\]$' "$work/help.out" ||
  fail "--help: exit $code, $(cat "$work/help.out")"
pass "an unknown option prints the usage and ends with 2; --help prints it and ends with 0"

run path next
[ "$code" = 1 ] && one_line path && grep -q "cannot open 'next': it does not exist" "$work/path.err" ||
  fail "a path that does not exist: exit $code, said: $(cat "$work/path.err")"
pass "a path that does not exist: one line ('$(cat "$work/path.err")'), exit 1"

# A plain start with no display at all, or an X display that is not there,
# and no player running: one line, exit 1, no abort.
(unset WAYLAND_DISPLAY DISPLAY && timeout 20 "$player") >"$work/plain.out" 2>"$work/plain.err"
code=$?
[ "$code" = 1 ] && one_line plain || fail "a plain start without a display: exit $code, said: $(cat "$work/plain.err")"
(unset WAYLAND_DISPLAY && DISPLAY=:987 timeout 20 "$player") >"$work/plain.out" 2>"$work/plain.err"
code=$?
[ "$code" = 1 ] && one_line plain || fail "a start on a missing X display: exit $code, said: $(cat "$work/plain.err")"
pass "no display: one line ('$(cat "$work/plain.err")'), exit 1"

start_wl_player "$player"
expect qingyou_player players

run next --next
[ "$code" = 0 ] || fail "--next: exit $code: $(cat "$work/next.err")"
expect song1.mp3 song_title
expect Playing song_status
run next --next
expect song2.mp3 song_title
run previous --previous
[ "$code" = 0 ] || fail "--previous: exit $code: $(cat "$work/previous.err")"
expect song1.mp3 song_title
pass "--next and --previous step through the songs, exit 0"

run pause --play-pause
[ "$code" = 0 ] || fail "--play-pause: exit $code: $(cat "$work/pause.err")"
expect Paused song_status
run pause --play-pause
expect Playing song_status
pass "--play-pause pauses and resumes"

run toggle --toggle-window
[ "$code" = 0 ] || fail "--toggle-window: exit $code: $(cat "$work/toggle.err")"
expect "1 1" toplevels
run toggle --toggle-window
expect "2 1" toplevels
pass "--toggle-window hides and shows the window"

# Without a display, as from a key binding's shell or over ssh.
(unset WAYLAND_DISPLAY DISPLAY && timeout 20 "$player" --next) >"$work/nodisplay.out" 2>"$work/nodisplay.err" ||
  fail "--next without a display: $(cat "$work/nodisplay.err")"
expect song2.mp3 song_title
pass "--next works without a display"

# Without a display a start hands its song to the running player, which
# plays it, and ends with 0.
cp "$work/music/song3.mp3" "$work/again.mp3"
(unset WAYLAND_DISPLAY DISPLAY && timeout 20 "$player" "$work/again.mp3") >"$work/nodisplay.out" 2>"$work/nodisplay.err"
code=$?
[ "$code" = 0 ] || fail "a song without a display, with a player running: exit $code, said: $(cat "$work/nodisplay.err")"
expect again.mp3 song_title
kill -0 "$player_pid" 2>/dev/null || fail "the running player ended"
pass "a song given without a display goes to the running player, exit 0"
