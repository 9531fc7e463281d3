#!/usr/bin/env bash
# One player per session on Wayland: a second start given a song of another
# folder hands it to the running player, which plays it and shows its
# window again if it was hidden, asking for no second window; the second
# process ends with 0 and the launcher's activation token reaches the
# compositor where it offers xdg-activation.
set -u
. "$(dirname "$0")/wayland-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
command -v playerctl >/dev/null || skip "playerctl is not installed"

other="$work/其他 songs"
mkdir -p "$other"
cp "$QY_TEST_DATA/song2.mp3" "$other/新歌.mp3"

start_wl_player "$player"
expect qingyou_player players
expect "1 0" toplevels

# second NAME ARGS...: a second start with a token of its launcher, its exit
# code in code.
second() {
  local name=$1
  shift
  XDG_ACTIVATION_TOKEN=qy-token-$name timeout 20 "$player" "$@" >"$work/$name.out" 2>"$work/$name.err"
  code=$?
}

second song "$other/新歌.mp3"
[ "$code" = 0 ] || fail "the second start ended with $code: $(cat "$work/song.err")"
expect 新歌.mp3 song_title
expect Playing song_status
expect "1 0" toplevels
[ "$(players | grep -c qingyou_player)" = 1 ] || fail "players on the bus: $(players)"
pass "a second start hands its song over: exit 0, the song plays, no second window"

# Hidden (as Alt+C hides it), the window is shown again by a start without
# paths; the compositor gets the token where it has xdg-activation.
timeout 20 "$player" --toggle-window || fail "--toggle-window failed"
expect "1 1" toplevels
second plain
[ "$code" = 0 ] && [ ! -s "$work/plain.err" ] || fail "a start without paths: exit $code, said: $(cat "$work/plain.err")"
expect "2 1" toplevels
expect 新歌.mp3 song_title
pass "a start without paths shows the hidden window again, exit 0"
if grep -q 'xdg_activation_v1' "$app/log"; then
  wait_for "$app/log" 'xdg_activation_v1@[0-9]+\.activate\("qy-token-plain"' 5 ||
    fail "the launcher's token did not reach the compositor: $(grep xdg_activation "$app/log" | tail -3)"
  pass "the launcher's activation token reached the compositor"
else
  echo "this compositor offers no xdg-activation: the token is not checked"
fi
